/*
 * Refuses a SET whose new rows, added to those a table already has, would exceed the table's
 * limit. ApplyTableSizePolicy injects CheckRowCreation into the registration that serves each
 * table's row-status column and hands it that table's LimitedTable entry. In the first SET phase
 * the check counts the create requests, then asks the entry's counter for the present rows, which
 * come from a library list, a container's size or a walk. Whatever it does not refuse goes on to
 * the next handler.
 */
#include "MasterAgent/TableSizePolicy.h"

#include <cstring>
#include <vector>

#include "Frame/NetSnmp.h"

// The notification-filter table keeps its rows in a container of its own; its size is the
// library's answer (no public header declares it).
extern "C" int snmpNotifyFilterTable_container_size(void);

namespace lx::snmp {

namespace {

constexpr long kCreateAndGo = 4, kCreateAndWait = 5;
// A table whose walk goes on beyond this is not counted further: it is full whatever the limit.
constexpr std::size_t kCountCeiling = 10000;

using RowCounter = std::size_t (*)(netsnmp_handler_registration*, const std::vector<oid>&);

struct LimitedTable {
  const char* name;
  std::vector<oid> statusColumn;  // the row-status column: where rows are created
  std::size_t limit;
  RowCounter rows;
};

// Strictly longer, so the bare column is not taken for an instance; testing the length first also
// keeps memcmp inside `name`.
bool Within(const oid* name, std::size_t length, const std::vector<oid>& prefix) {
  return length > prefix.size() && std::memcmp(name, prefix.data(), prefix.size() * sizeof(oid)) == 0;
}

// The rows of a table served through a find-variable function: a walk of its row-status column.
std::size_t CountByWalk(netsnmp_handler_registration* registration, const std::vector<oid>& column) {
  // Without this handler and its variable the rows cannot be counted. Returning the ceiling, far
  // above each limit in the list, makes the check refuse new rows instead of letting them through
  // uncounted.
  netsnmp_mib_handler* found = netsnmp_find_handler_by_name(registration, "old_api");
  if (!found || !found->myvoid) return kCountCeiling;
  if (registration->rootoid_len > MAX_OID_LEN) return kCountCeiling;
  // The library keeps the variable only as long as its own name: its fields are copied one by one.
  const auto* registered = static_cast<const struct variable*>(found->myvoid);
  struct variable variable {};
  variable.magic = registered->magic;
  variable.type = registered->type;
  variable.acl = registered->acl;
  variable.findVar = registered->findVar;
  // The find function gets the full registered OID as the variable's name, which is why the root's
  // length was checked against MAX_OID_LEN first.
  std::memcpy(variable.name, registration->rootoid, registration->rootoid_len * sizeof(oid));
  variable.namelen = static_cast<u_char>(registration->rootoid_len);
  oid name[MAX_OID_LEN];
  std::memcpy(name, column.data(), column.size() * sizeof(oid));
  std::size_t length = column.size();
  std::size_t rows = 0;
  // The 0 passed to findVar asks for the next instance after `name`, not an exact match. Each call
  // overwrites `name` and `length` with the instance found, which is where the following call
  // starts. Beginning at the bare column, a table with three rows succeeds three times; the fourth
  // call returns null or leaves the column, and the result is 3.
  for (; rows < kCountCeiling; ++rows) {
    std::size_t valueLength = 0;
    WriteMethod* write = nullptr;
    if (!variable.findVar(&variable, name, &length, 0, &valueLength, &write) || !Within(name, length, column)) break;
  }
  return rows;
}

// The library's own lists; the walks of these tables leave out rows that are not ready yet.
std::size_t CountUsers(netsnmp_handler_registration*, const std::vector<oid>&) {
  std::size_t rows = 0;
  for (const usmUser* user = usm_get_userList(); user; user = user->next) ++rows;
  return rows;
}

// Init must run before the loop: it rewinds the scan position that the library itself keeps and
// Next advances.
template <typename Entry, void (*Init)(), Entry* (*Next)()>
std::size_t CountVacm(netsnmp_handler_registration*, const std::vector<oid>&) {
  std::size_t rows = 0;
  Init();
  while (Next()) ++rows;
  return rows;
}

std::size_t CountNotifyFilters(netsnmp_handler_registration*, const std::vector<oid>&) {
  return static_cast<std::size_t>(snmpNotifyFilterTable_container_size());
}

const std::vector<LimitedTable>& LimitedTables() {
  // Static because the injected handlers keep pointers to these entries for as long as they are
  // registered; the vector must not be changed after that.
  static const std::vector<LimitedTable> tables = {
      {"usmUserTable", {1, 3, 6, 1, 6, 3, 15, 1, 2, 2, 1, 13}, kSecurityTableRowLimit, CountUsers},
      {"vacmSecurityToGroupTable", {1, 3, 6, 1, 6, 3, 16, 1, 2, 1, 5}, kSecurityTableRowLimit,
       CountVacm<vacm_groupEntry, vacm_scanGroupInit, vacm_scanGroupNext>},
      {"vacmAccessTable", {1, 3, 6, 1, 6, 3, 16, 1, 4, 1, 9}, kSecurityTableRowLimit,
       CountVacm<vacm_accessEntry, vacm_scanAccessInit, vacm_scanAccessNext>},
      {"vacmViewTreeFamilyTable", {1, 3, 6, 1, 6, 3, 16, 1, 5, 2, 1, 6}, kSecurityTableRowLimit,
       CountVacm<vacm_viewEntry, vacm_scanViewInit, vacm_scanViewNext>},
      {"snmpTargetAddrTable", {1, 3, 6, 1, 6, 3, 12, 1, 2, 1, 9}, kTableRowLimit, CountByWalk},
      {"snmpTargetParamsTable", {1, 3, 6, 1, 6, 3, 12, 1, 3, 1, 7}, kTableRowLimit, CountByWalk},
      {"snmpNotifyTable", {1, 3, 6, 1, 6, 3, 13, 1, 1, 1, 5}, kTableRowLimit, CountByWalk},
      {"snmpNotifyFilterProfileTable", {1, 3, 6, 1, 6, 3, 13, 1, 2, 1, 3}, kTableRowLimit, CountByWalk},
      {"snmpNotifyFilterTable", {1, 3, 6, 1, 6, 3, 13, 1, 3, 1, 6}, kTableRowLimit, CountNotifyFilters},
  };
  return tables;
}

// Only the two create values count. Other row-status values, such as 1 (active) or 6 (destroy),
// add no row and so pass even when the table is full.
bool CreatesRow(const netsnmp_request_info* request) {
  const netsnmp_variable_list* vb = request->requestvb;
  return vb->type == ASN_INTEGER && vb->val.integer &&
         (*vb->val.integer == kCreateAndGo || *vb->val.integer == kCreateAndWait);
}

int CheckRowCreation(netsnmp_mib_handler* handler, netsnmp_handler_registration* registration,
                     netsnmp_agent_request_info* info, netsnmp_request_info* requests) {
  if (info->mode == MODE_SET_RESERVE1) {
    const auto& table = *static_cast<const LimitedTable*>(handler->myvoid);
    std::size_t wanted = 0;
    for (netsnmp_request_info* request = requests; request; request = request->next) {
      // The registration may serve other columns as well, so each request is matched against this
      // table's row-status column.
      if (Within(request->requestvb->name, request->requestvb->name_length, table.statusColumn) && CreatesRow(request)) {
        ++wanted;
      }
    }
    // Counting can mean a whole walk, so it is skipped for a SET that creates nothing.
    if (wanted > 0) {
      // The limit itself may be reached: with 29 rows and a limit of 30, one new row passes (30),
      // while two in the same request are refused (31).
      if (table.rows(registration, table.statusColumn) + wanted > table.limit) {
        // The error is set on the requests themselves, and returning here without calling the next
        // handler keeps the table's own code from seeing them.
        netsnmp_request_set_error_all(requests, SNMP_ERR_RESOURCEUNAVAILABLE);
        return SNMP_ERR_NOERROR;
      }
    }
  }
  return netsnmp_call_next_handler(handler, registration, info, requests);
}

}  // namespace

std::vector<std::string> ApplyTableSizePolicy() {
  std::vector<std::string> unserved;
  for (const LimitedTable& table : LimitedTables()) {
    std::vector<oid> firstRow = table.statusColumn;
    // An instance below the column is needed to find the subtree that covers its rows; the 0 need
    // not be an existing row.
    firstRow.push_back(0);
    netsnmp_subtree* subtree = netsnmp_subtree_find(firstRow.data(), firstRow.size(), nullptr, "");
    if (!subtree || !subtree->reginfo) {
      unserved.push_back(table.name);
      continue;
    }
    netsnmp_mib_handler* check = netsnmp_create_handler("tableSizePolicy", CheckRowCreation);
    // myvoid is not const, hence the cast; CheckRowCreation reads the entry only through a const
    // reference.
    check->myvoid = const_cast<LimitedTable*>(&table);
    netsnmp_inject_handler(subtree->reginfo, check);
  }
  return unserved;
}

}  // namespace lx::snmp
