#include "Frame/NetSnmpLibrary.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Frame/NetSnmp.h"

namespace lx::snmp {

namespace {

constexpr const char* kNoConfigurationFolder = "/nonexistent";
constexpr const char* kCertificateIndexFolder = "cert_indexes";

}  // namespace

std::string LibraryStoreFile(const std::string& storeFolder, const std::string& agent) {
  return storeFolder + agent + ".conf";
}

void PrepareNetSnmpLibrary(const std::string& storeFolder) {
  // Numeric OIDs only: no MIB files are needed or loaded.
  ::setenv("MIBS", "", 1);
  ::setenv("MIBDIRS", "/nonexistent", 1);
  snmp_enable_stderrlog();
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, storeFolder.c_str());
  // The library would make its certificates' index folder in the store itself, and tell every
  // console so.
  if (!storeFolder.empty()) {
    std::error_code error;
    if (std::filesystem::create_directory(storeFolder + kCertificateIndexFolder, error)) {
      std::filesystem::permissions(storeFolder + kCertificateIndexFolder, std::filesystem::perms::owner_all, error);
    }
  }
  // The agents' configuration comes from their settings, never from files; were the store also
  // the configuration folder, the library would read every stored line twice at each start.
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_CONFIGURATION_DIR, kNoConfigurationFolder);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 0);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_DONT_LOG_TCPWRAPPERS_CONNECTS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 0);
}

}  // namespace lx::snmp
