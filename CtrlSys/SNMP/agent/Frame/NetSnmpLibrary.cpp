#include "Frame/NetSnmpLibrary.h"

#include <cstdlib>

#include "Frame/NetSnmp.h"

namespace lx::snmp {

void PrepareNetSnmpLibrary(const std::string& storeFolder) {
  // Numeric OIDs only: no MIB files are needed or loaded.
  ::setenv("MIBS", "", 1);
  ::setenv("MIBDIRS", "/nonexistent", 1);
  snmp_enable_stderrlog();
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, storeFolder.c_str());
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_CONFIGURATION_DIR, storeFolder.c_str());
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 0);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_DONT_LOG_TCPWRAPPERS_CONNECTS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 0);
}

}  // namespace lx::snmp
