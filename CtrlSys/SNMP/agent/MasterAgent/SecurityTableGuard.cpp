#include "MasterAgent/SecurityTableGuard.h"

#include <optional>
#include <string>

#include "Frame/NetSnmp.h"
#include "MasterAgent/MasterSettings.h"

#include <net-snmp/agent/agent_callbacks.h>
#include <net-snmp/library/vacm.h>

namespace lx::snmp {

namespace {

constexpr oid kUsmUserEntry[] = {1, 3, 6, 1, 6, 3, 15, 1, 2, 2, 1};
// vacmMIBObjects: the contexts, groups, access rights and views.
constexpr oid kVacmObjects[] = {1, 3, 6, 1, 6, 3, 16, 1};
constexpr oid kOwnAuthKeyChange = 7;
constexpr oid kOwnPrivKeyChange = 10;

// The row an instance of usmUserTable names (entry.column.engineIdLength.engineId...
// .nameLength.name...): engine ID and user name, as bytes.
struct UsmRow {
  std::string engine, user;
};

// Reads `count` index bytes from `at` (at most `length`): false when the instance ends first or a
// sub-identifier is no byte.
bool IndexBytes(const oid* name, std::size_t length, std::size_t at, oid count, std::string& bytes) {
  if (count > length - at) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (name[i] > 0xFF) return false;
    bytes += static_cast<char>(name[i]);
  }
  return true;
}

// Whether `name` is an instance of a column of usmUserTable; `row` is then the row it names, or
// nothing when its index is not one.
bool UsmUserTableInstance(const oid* name, std::size_t length, oid& column, std::optional<UsmRow>& row) {
  constexpr std::size_t kColumnAt = OID_LENGTH(kUsmUserEntry);
  if (!name || length <= kColumnAt || snmp_oid_compare(name, kColumnAt, kUsmUserEntry, kColumnAt) != 0) return false;
  column = name[kColumnAt];
  row.reset();
  UsmRow parsed;
  const std::size_t engineLengthAt = kColumnAt + 1;
  if (engineLengthAt >= length || !IndexBytes(name, length, engineLengthAt + 1, name[engineLengthAt], parsed.engine)) {
    return true;
  }
  const std::size_t userLengthAt = engineLengthAt + 1 + parsed.engine.size();
  if (userLengthAt >= length || name[userLengthAt] != length - userLengthAt - 1 ||
      !IndexBytes(name, length, userLengthAt + 1, name[userLengthAt], parsed.user)) {
    return true;
  }
  row = std::move(parsed);
  return true;
}

bool IsAdministrator(const netsnmp_pdu& pdu) {
  if (!pdu.securityName) return false;
  const vacm_groupEntry* group = vacm_getGroupEntry(pdu.securityModel, pdu.securityName);
  return group && IsAdministratorsGroup(group->groupName);
}

// The requester's own row: its user name at the engine it spoke to.
bool IsRequestersRow(const netsnmp_pdu& pdu, const UsmRow& row) {
  if (pdu.securityModel != SNMP_SEC_MODEL_USM || !pdu.securityName || !pdu.securityEngineID) return false;
  return row.user == std::string(pdu.securityName, pdu.securityNameLen) &&
         row.engine == std::string(reinterpret_cast<const char*>(pdu.securityEngineID), pdu.securityEngineIDLen);
}

bool IsVacmInstance(const oid* name, std::size_t length) {
  constexpr std::size_t kPrefix = OID_LENGTH(kVacmObjects);
  return name && length > kPrefix && snmp_oid_compare(name, kPrefix, kVacmObjects, kPrefix) == 0;
}

// Whether the rules above let `pdu` set the instance `name`; objects of other tables are left to
// the views.
bool MaySet(const netsnmp_pdu& pdu, const oid* name, std::size_t length) {
  if (IsVacmInstance(name, length)) return IsAdministrator(pdu);
  oid column = 0;
  std::optional<UsmRow> row;
  if (!UsmUserTableInstance(name, length, column, row)) return true;
  const bool own = row && IsRequestersRow(pdu, *row);
  const bool ownColumn = column == kOwnAuthKeyChange || column == kOwnPrivKeyChange;
  return own || (!ownColumn && IsAdministrator(pdu));
}

// Called for each object the library checks against a view; it may only add a refusal.
int CheckSecurityTableSet(int, int, void* serverArgument, void*) {
  auto* check = static_cast<view_parameters*>(serverArgument);
  if (!check || !check->pdu || check->pdu->command != SNMP_MSG_SET || check->check_subtree) return 0;
  if (!MaySet(*check->pdu, check->name, check->namelen)) check->errorcode = VACM_NOTINVIEW;
  return 0;
}

}  // namespace

bool StartSecurityTableGuard() {
  return snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_ACM_CHECK, CheckSecurityTableSet, nullptr) ==
         SNMPERR_SUCCESS;
}

void StopSecurityTableGuard() {
  snmp_unregister_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_ACM_CHECK, CheckSecurityTableSet, nullptr, 1);
}

}  // namespace lx::snmp
