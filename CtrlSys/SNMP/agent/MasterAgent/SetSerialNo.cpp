/*
 * Keeps a single number in g_value and connects it to the library in three ways: a config handler
 * reads its stored line, a store callback writes it, and a scalar handler answers GET and SET. The
 * constructor draws a random number before it registers the config handler, so a valid stored line
 * read later replaces it. Register attaches the scalar, and the destructor detaches only that,
 * leaving the store callback able to write g_value.
 */
#include "MasterAgent/SetSerialNo.h"

#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include <net-snmp/agent/agent_read_config.h>

namespace lx::snmp {

namespace {

const oid kSetSerialNo[] = {1, 3, 6, 1, 6, 3, 1, 1, 6, 1};
constexpr const char* kStoredToken = "setserialno";
constexpr long kHighest = 2147483647;

// Process-wide, as the library is: the store is written once more at the library's shutdown,
// after the object is withdrawn.
long g_value = 0;

// Compares with the top before adding, so the sum cannot overflow where long has 32 bits.
long After(long value) { return value == kHighest ? 0 : value + 1; }

void ParseStored(const char*, char* line) {
  long stored = 0;
  const char* end = line + std::strlen(line);
  while (end > line && (end[-1] == ' ' || end[-1] == '\r')) --end;
  const auto [next, error] = std::from_chars(line, end, stored);
  // The whole trimmed line must be one number in range, otherwise the random start stays. A stored
  // 41 gives 42, and 2147483647 gives 0.
  if (error == std::errc() && next == end && stored >= 0 && stored <= kHighest) g_value = After(stored);
}

int Store(int, int, void*, void*) {
  const std::string line = std::string(kStoredToken) + " " + std::to_string(g_value);
  snmpd_store_config(line.c_str());
  return SNMPERR_SUCCESS;
}

int Handle(netsnmp_mib_handler*, netsnmp_handler_registration*, netsnmp_agent_request_info* info,
           netsnmp_request_info* requests) {
  for (netsnmp_request_info* request = requests; request; request = request->next) {
    netsnmp_variable_list* value = request->requestvb;
    switch (info->mode) {
      case MODE_GET:
        snmp_set_var_typed_value(value, ASN_INTEGER, &g_value, sizeof g_value);
        break;
      case MODE_SET_RESERVE1:
        if (value->type != ASN_INTEGER) {
          netsnmp_set_request_error(info, request, SNMP_ERR_WRONGTYPE);
        } else if (*value->val.integer != g_value) {
          // Refusing in the reserve phase means that the count in MODE_SET_COMMIT is not reached
          // with a stale value.
          netsnmp_set_request_error(info, request, SNMP_ERR_INCONSISTENTVALUE);
        }
        break;
      case MODE_SET_COMMIT:
        g_value = After(g_value);
        break;
      default:
        break;
    }
  }
  return SNMP_ERR_NOERROR;
}

}  // namespace

SetSerialNo::SetSerialNo() {
  std::random_device random;
  g_value = std::uniform_int_distribution<long>(0, kHighest)(random);
  snmpd_register_config_handler(kStoredToken, ParseStored, nullptr, "integer");
  snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_STORE_DATA, Store, nullptr);
}

SetSerialNo::~SetSerialNo() {
  if (m_registration) netsnmp_unregister_handler(m_registration);
}

bool SetSerialNo::Register() {
  netsnmp_handler_registration* registration = netsnmp_create_handler_registration(
      "snmpSetSerialNo", Handle, kSetSerialNo, OID_LENGTH(kSetSerialNo), HANDLER_CAN_RWRITE);
  // A failed registration frees what it was given.
  if (!registration || netsnmp_register_scalar(registration) != MIB_REGISTERED_OK) return false;
  // Set only after success, so the destructor never unregisters a registration that was already
  // freed.
  m_registration = registration;
  return true;
}

}  // namespace lx::snmp
