/*
 * Hooks into the library's per-object access check and can turn a granted SET into VACM_NOTINVIEW.
 * The callback decodes the row's user from the OID, compares it with the requester's security
 * name, and looks up the requester's group only when that does not settle it.
 */
#include "MasterAgent/KeyChangeGuard.h"

#include <optional>
#include <string>

#include "Frame/NetSnmp.h"
#include "MasterAgent/MasterSettings.h"

#include <net-snmp/agent/agent_callbacks.h>
#include <net-snmp/library/vacm.h>

namespace lx::snmp {

namespace {

constexpr oid kUsmUserEntry[] = {1, 3, 6, 1, 6, 3, 15, 1, 2, 2, 1};
constexpr oid kAuthKeyChange = 6;
constexpr oid kPrivKeyChange = 9;

// The user name of the row when `name` is an instance of either key-change column
// (entry.column.engineIdLength.engineId....nameLength.name...).
std::optional<std::string> KeyChangeRowUser(const oid* name, std::size_t length) {
  constexpr std::size_t kColumnAt = OID_LENGTH(kUsmUserEntry);
  // Longer than 12, so that both the column (index 11) and the engine ID length (index 12) can be
  // read.
  if (!name || length <= kColumnAt + 1 || snmp_oid_compare(name, kColumnAt, kUsmUserEntry, kColumnAt) != 0) {
    return std::nullopt;
  }
  if (name[kColumnAt] != kAuthKeyChange && name[kColumnAt] != kPrivKeyChange) return std::nullopt;
  // With a 5-byte engine ID the name length sits at 11 + 2 + 5 = 18; for "bob" the whole OID must
  // then have 22 parts.
  const std::size_t nameLengthAt = kColumnAt + 2 + name[kColumnAt + 1];
  if (nameLengthAt >= length || nameLengthAt + 1 + name[nameLengthAt] != length) return std::string();  // no row
  std::string user;
  for (std::size_t i = nameLengthAt + 1; i < length; ++i) user += static_cast<char>(name[i] & 0xFF);
  return user;
}

bool IsAdministrator(const netsnmp_pdu& pdu) {
  if (!pdu.securityName) return false;
  const vacm_groupEntry* group = vacm_getGroupEntry(pdu.securityModel, pdu.securityName);
  return group && IsAdministratorsGroup(group->groupName);
}

// Called for each object the library checks against a view; it may only add a refusal.
int CheckKeyChange(int, int, void* serverArgument, void*) {
  auto* check = static_cast<view_parameters*>(serverArgument);
  if (!check || !check->pdu || check->pdu->command != SNMP_MSG_SET || check->check_subtree) return 0;
  const std::optional<std::string> row = KeyChangeRowUser(check->name, check->namelen);
  if (!row) return 0;
  const netsnmp_pdu& pdu = *check->pdu;
  const std::string requester = pdu.securityName ? std::string(pdu.securityName, pdu.securityNameLen) : "";
  // The empty test comes first: a malformed index gives "", which would otherwise equal the "" of
  // a request without a security name.
  if ((row->empty() || *row != requester) && !IsAdministrator(pdu)) check->errorcode = VACM_NOTINVIEW;
  return 0;
}

}  // namespace

bool StartKeyChangeGuard() {
  return snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_ACM_CHECK, CheckKeyChange, nullptr) ==
         SNMPERR_SUCCESS;
}

void StopKeyChangeGuard() {
  snmp_unregister_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_ACM_CHECK, CheckKeyChange, nullptr, 1);
}

}  // namespace lx::snmp
