#include "MasterAgent/MasterAgent.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Frame/AgentProgram.h"
#include "Frame/AgentSettings.h"
#include "Frame/MibRegion.h"
#include "Frame/NetSnmp.h"
#include "Frame/NetSnmpLibrary.h"
#include "MasterAgent/CommunityTable.h"
#include "MasterAgent/MasterSettings.h"
#include "MasterAgent/TableSizePolicy.h"
#include "Platform/Sys/ComputerName.h"

#include <net-snmp/agent/agent_callbacks.h>
#include <net-snmp/agent/mib_modules.h>

namespace lx::snmp {

namespace {

constexpr std::uint16_t kLogEchoPort = 9174;
// The standard groups the master serves itself (the rest of the tree is the subagents').
constexpr const char* kModules =
    "system_mib sysORTable snmp_mib vacm_conf vacm_vars vacm_context usmConf usmUser usmStats snmpEngine "
    "snmpMPDStats setSerialNo snmpTargetAddrEntry snmpTargetParamsEntry target_counters snmpNotifyTable "
    "snmpNotifyFilterProfileTable snmpNotifyFilterTable";

struct TrapLog {
  AgentLog* log;
  std::string kind;    // "v1 trap" or "V2 trap"
  std::string target;  // address/port
};

std::string TrapOidOf(const netsnmp_pdu* pdu) {
  static const oid kTrapOidName[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
  for (const netsnmp_variable_list* vb = pdu->variables; vb; vb = vb->next_variable) {
    if (snmp_oid_compare(vb->name, vb->name_length, kTrapOidName, OID_LENGTH(kTrapOidName)) == 0 &&
        vb->type == ASN_OBJECT_ID) {
      return ToText(Oid(vb->val.objid, vb->val.objid + vb->val_len / sizeof(oid)));
    }
  }
  return "";
}

int LogSentTrap(int, int, void* serverArg, void* clientArg) {
  const auto& trapLog = *static_cast<TrapLog*>(clientArg);
  trapLog.log->Write("Sent " + trapLog.kind + ", OID " + TrapOidOf(static_cast<netsnmp_pdu*>(serverArg)) +
                     " Target: " + trapLog.target);
  return SNMPERR_SUCCESS;
}

void Tick(unsigned int, void*) {}

void ConfigureLibrary(const MasterSettings& settings, AgentLog& log) {
  const std::string store = StoreFolder();
  PrepareNetSnmpLibrary(store);
  if (!settings.keepStoredTargets && !store.empty() && !DropStoredTargets(store + kMasterServiceName + ".conf")) {
    log.Write("The stored target rows could not be removed from " + store);
  }
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 0);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_MASTER, 1);
  netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, AgentXListenSpec().c_str());
  const std::string ports = "udp:0.0.0.0:" + std::to_string(settings.listeningPort);
  netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_PORTS, ports.c_str());
  std::vector<std::string> problems;
  std::vector<std::string> lines = MasterConfigLines(settings, problems);
  // One engine per host and port, the same after every restart, so that managers keep their
  // keys for it (the library's own default would be remade at each start).
  lines.push_back("engineID " + GetComputerName() + ":" + std::to_string(settings.listeningPort));
  for (std::string& line : lines) netsnmp_config_remember(line.data());
  for (const std::string& problem : problems) log.Write(problem);
}

// Users the store does not hold yet for this engine are made from the settings; a stored user
// keeps its keys (a manager may have changed them over SNMP).
void AddMissingUsmUsers(const MasterSettings& settings, AgentLog& log) {
  u_char engine[SNMP_MAXBUF_SMALL];
  const std::size_t engineLength = snmpv3_get_engineID(engine, sizeof engine);
  std::vector<std::string> problems;
  for (UsmUserLine& user : UsmUserLines(settings, problems)) {
    if (usm_get_user(engine, engineLength, user.name.c_str())) {
      std::printf("Found USM user entry for %s\n", user.name.c_str());
      continue;
    }
    usm_parse_create_usmUser("createUser", user.line.data());
    if (usm_get_user(engine, engineLength, user.name.c_str())) {
      std::printf("Added USM user entry for %s\n", user.name.c_str());
    } else {
      log.Write("USM user " + user.name + " could not be added");
    }
  }
  std::fflush(stdout);
  for (const std::string& problem : problems) log.Write(problem);
}

// What the master serves beside the library's own modules, once the library has started.
void ServeOwnTables(const MasterSettings& settings, CommunityTable& communities, AgentLog& log) {
  AddMissingUsmUsers(settings, log);
  if (!communities.Register(UsableCommunities(settings))) log.Write("The community table cannot be served");
  for (const std::string& table : ApplyTableSizePolicy()) log.Write("No row limit for " + table + ": it is not served");
}

}  // namespace

void RunMasterAgent(const std::atomic<bool>& running) {
  AgentLog log("LxMasterSNMP.log", "LxMaster SNMP", kLogEchoPort);
  log.Write("Starting up the Quorvex SNMP Master Agent\n");
  std::vector<std::string> problems;
  const MasterSettings settings = ReadMasterSettings(problems);
  for (const std::string& problem : problems) log.Write(problem);
  ConfigureLibrary(settings, log);

  if (init_agent(kMasterServiceName) != 0) return;
  std::string modules = kModules;  // the library cuts the list in place
  add_to_init_list(modules.data());
  init_mib_modules();
  init_snmp(kMasterServiceName);
  auto communities = std::make_unique<CommunityTable>();
  ServeOwnTables(settings, *communities, log);
  if (init_master_agent() != 0) {
    log.Write("The SNMP port " + std::to_string(settings.listeningPort) + " cannot be opened; stopping");
    communities.reset();
    snmp_shutdown(kMasterServiceName);
    return;
  }
  TrapLog trapLog{&log, settings.trapVersion == "v1" ? "v1 trap" : "V2 trap",
                  settings.trapAddress + "/" + std::to_string(settings.trapPort)};
  snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_SEND_TRAP2, LogSentTrap, &trapLog);
  send_easy_trap(SNMP_TRAP_COLDSTART, 0);
  // Wakes the loop so that a stop request is seen within 200 ms.
  struct timeval tick{0, 200000};
  snmp_alarm_register_hr(tick, SA_REPEAT, Tick, nullptr);
  while (running) agent_check_and_process(1);
  snmp_unregister_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_SEND_TRAP2, LogSentTrap, &trapLog, 1);
  communities.reset();
  snmp_shutdown(kMasterServiceName);
  shutdown_master_agent();
  shutdown_agent();
}

}  // namespace lx::snmp
