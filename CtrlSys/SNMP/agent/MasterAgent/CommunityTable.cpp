/*
 * Builds a table data set in memory, fills it with one row per community and hands it to the
 * library, which then answers requests from those rows. Registration runs once the engine ID can
 * be read, since each row carries it. The object keeps both the table and its registration so that
 * its destructor can take them down.
 */
#include "MasterAgent/CommunityTable.h"

#include "Frame/NetSnmp.h"

namespace lx::snmp {

namespace {

const oid kCommunityTable[] = {1, 3, 6, 1, 6, 3, 18, 1, 1};
constexpr long kNonVolatile = 3, kActive = 1;

// Column numbers of the standard community table; column 1 is the index, which is set on the row
// separately.
enum Column : unsigned {
  kName = 2,
  kSecurityName = 3,
  kContextEngineId = 4,
  kContextName = 5,
  kTransportTag = 6,
  kStorageType = 7,
  kStatus = 8,
};

void SetText(netsnmp_table_row* row, unsigned column, const std::string& text) {
  netsnmp_set_row_column(row, column, ASN_OCTET_STR, text.data(), text.size());
}

// Passing the address of a parameter works because the library copies the value into the row.
void SetInteger(netsnmp_table_row* row, unsigned column, long value) {
  netsnmp_set_row_column(row, column, ASN_INTEGER, &value, sizeof value);
}

}  // namespace

CommunityTable::~CommunityTable() {
  // The handler goes first, as it answers from the table that is freed next.
  if (m_registration) netsnmp_unregister_handler(m_registration);
  if (m_table) netsnmp_delete_table_data_set(m_table);
}

bool CommunityTable::Register(const std::vector<std::string>& communities) {
  netsnmp_table_data_set* table = m_table = netsnmp_create_table_data_set("snmpCommunityTable");
  if (!table) return false;
  // The trailing 0 ends the variadic list of index types.
  netsnmp_table_set_add_indexes(table, ASN_OCTET_STR, 0);
  // Declares the columns with no default value and as not writable; each row fills them in below.
  for (unsigned column : {kName, kSecurityName, kContextEngineId, kContextName, kTransportTag}) {
    netsnmp_table_set_add_default_row(table, column, ASN_OCTET_STR, 0, nullptr, 0);
  }
  netsnmp_table_set_add_default_row(table, kStorageType, ASN_INTEGER, 0, nullptr, 0);
  netsnmp_table_set_add_default_row(table, kStatus, ASN_INTEGER, 0, nullptr, 0);

  u_char engine[SNMP_MAXBUF_SMALL];
  const std::size_t engineLength = snmpv3_get_engineID(engine, sizeof engine);
  // Built with an explicit length because an engine ID is binary and may hold zero bytes.
  const std::string engineId(reinterpret_cast<const char*>(engine), engineLength);
  for (const std::string& community : communities) {
    netsnmp_table_row* row = netsnmp_create_table_data_row();
    netsnmp_table_row_add_index(row, ASN_OCTET_STR, community.data(), community.size());
    SetText(row, kName, community);
    SetText(row, kSecurityName, community);  // the security name is the community text
    SetText(row, kContextEngineId, engineId);
    SetText(row, kContextName, "");
    SetText(row, kTransportTag, "access");
    SetInteger(row, kStorageType, kNonVolatile);
    SetInteger(row, kStatus, kActive);
    netsnmp_table_dataset_add_row(table, row);
  }
  netsnmp_handler_registration* registration = netsnmp_create_handler_registration(
      "snmpCommunityTable", nullptr, kCommunityTable, OID_LENGTH(kCommunityTable), HANDLER_CAN_RONLY);
  // A failed registration frees what it was given.
  if (!registration || netsnmp_register_table_data_set(registration, table, nullptr) != SNMPERR_SUCCESS) return false;
  // Kept only after success, so the destructor never unregisters a handler that was not
  // registered.
  m_registration = registration;
  return true;
}

}  // namespace lx::snmp
