// The community table the master serves (read-only): one row per usable community of its
// settings, indexed by the community text, in the default context of this engine, with
// transport tag "access". Managers read which communities exist; they are made and changed only
// through the settings.
#pragma once

#include <string>
#include <vector>

#include "Frame/NetSnmp.h"

namespace lx::snmp {

class CommunityTable {
 public:
  CommunityTable() = default;
  // Withdraws the table (before the library shuts down).
  ~CommunityTable();
  CommunityTable(const CommunityTable&) = delete;
  CommunityTable& operator=(const CommunityTable&) = delete;

  // After the library started (the engine ID is known). False when the table cannot be served.
  bool Register(const std::vector<std::string>& communities);

 private:
  netsnmp_table_data_set* m_table = nullptr;
  netsnmp_handler_registration* m_registration = nullptr;
};

}  // namespace lx::snmp
