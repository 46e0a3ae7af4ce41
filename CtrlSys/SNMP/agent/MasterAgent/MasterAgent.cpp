#include "MasterAgent/MasterAgent.h"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Frame/AgentProgram.h"
#include "Frame/AgentSettings.h"
#include "Frame/MibRegion.h"
#include "Frame/NetSnmp.h"
#include "Frame/NetSnmpLibrary.h"
#include "Frame/StoreFile.h"
#include "MasterAgent/CommunityTable.h"
#include "MasterAgent/EngineBoots.h"
#include "MasterAgent/SecurityTableGuard.h"
#include "MasterAgent/MasterSettings.h"
#include "MasterAgent/SetSerialNo.h"
#include "MasterAgent/TableSizePolicy.h"
#include "Platform/Sys/ComputerName.h"

#include <net-snmp/agent/agent_callbacks.h>
#include <net-snmp/agent/mib_modules.h>

namespace lx::snmp {

namespace {

constexpr std::uint16_t kLogEchoPort = 9174;
// The standard groups the master serves itself (the rest of the tree is the subagents'), but
// snmpSetSerialNo: its own (SetSerialNo.h).
constexpr const char* kModules =
    "system_mib sysORTable snmp_mib vacm_conf vacm_vars vacm_context usmConf usmUser usmStats snmpEngine "
    "snmpMPDStats snmpTargetAddrEntry snmpTargetParamsEntry target_counters snmpNotifyTable "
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

// The trap destination's transport, watched: the library hands a notification to its
// destinations first and tells its callbacks after, whether the transport took it or not. Both
// happen on the library's thread.
int (*g_trapTransportSend)(netsnmp_transport*, const void*, int, void**, int*) = nullptr;
bool g_trapTaken = false;

int SendTrapDatagram(netsnmp_transport* transport, const void* datagram, int size, void** opaque, int* opaqueLength) {
  const int sent = g_trapTransportSend(transport, datagram, size, opaque, opaqueLength);
  g_trapTaken = sent == size;
  return sent;
}

bool OpenTrapDestination(const TrapDestination& destination) {
  netsnmp_transport* transport = netsnmp_transport_open_client("snmptrap", destination.transport.c_str());
  if (!transport) return false;
  g_trapTransportSend = transport->f_send;
  transport->f_send = SendTrapDatagram;
  netsnmp_session session;
  snmp_sess_init(&session);
  session.version = destination.v1 ? SNMP_VERSION_1 : SNMP_VERSION_2c;
  std::string community = destination.community;
  session.community = reinterpret_cast<u_char*>(community.data());
  session.community_len = community.size();
  netsnmp_session* opened = snmp_add(&session, transport, nullptr, nullptr);  // closes the transport on failure
  return opened &&
         add_trap_session(opened, destination.v1 ? SNMP_MSG_TRAP : SNMP_MSG_TRAP2, 0, static_cast<int>(session.version));
}

int LogSentTrap(int, int, void* serverArg, void* clientArg) {
  const auto& trapLog = *static_cast<TrapLog*>(clientArg);
  const std::string what = trapLog.kind + ", OID " + TrapOidOf(static_cast<netsnmp_pdu*>(serverArg)) +
                           " Target: " + trapLog.target;
  trapLog.log->Write(g_trapTaken ? "Sent " + what : "Could not send " + what);
  g_trapTaken = false;
  return SNMPERR_SUCCESS;
}

// The agent's own generic traps (its coldStart, the library's authenticationFailure) name the
// agent's sysObjectID as their enterprise (the library would name its own).
void SendGenericTrap(int trap, int specific) {
  const std::vector<oid> enterprise(kAgentSysObjectId.begin(), kAgentSysObjectId.end());
  send_enterprise_trap_vars(trap, specific, enterprise.data(), static_cast<int>(enterprise.size()), nullptr);
}

void Tick(unsigned int, void*) {}

// The master's own files in the store: the SNMP library's store of its persistent objects, the
// engine's boot count, and what the settings said of each user at the last start.
std::string LibraryStoreFile(const std::string& store) {
  return lx::snmp::LibraryStoreFile(store, kMasterServiceName);
}
std::string BootsFile(const std::string& store) { return store + kMasterServiceName + ".boots"; }
std::string FingerprintFile(const std::string& store) { return store + kMasterServiceName + ".users"; }

// Before any of them is read: an entry of another kind at one of their names is removed (a line
// each), so that the file is made anew; one that cannot be removed stops the start.
bool RemoveOtherKinds(const std::string& store, AgentLog& log, std::string& error) {
  for (const std::string& file : {LibraryStoreFile(store), BootsFile(store), FingerprintFile(store)}) {
    std::string removed;
    if (!RemoveOtherKind(file, removed, error)) return false;
    if (!removed.empty()) log.Write(removed);
  }
  return true;
}

void ConfigureLibrary(const MasterSettings& settings, const std::string& store, AgentLog& log) {
  PrepareNetSnmpLibrary(store);
  if (!settings.keepStoredTargets && !store.empty() && !DropStoredTargets(LibraryStoreFile(store))) {
    log.Write("The stored target rows could not be removed from " + store);
  }
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 0);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_MASTER, 1);
  // The subagents' socket, in a folder only this account enters, and itself its alone.
  netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, AgentXSocket(store).c_str());
  netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_DIR_PERM, 0700);
  netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCK_PERM, 0600);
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

// What the settings said of each user at the last start, beside the library's store: the user's
// creation line turned into a key for this engine as the library turns pass phrases into keys,
// so that the file tells no more than the stored keys do.
using UserFingerprints = std::map<std::string, std::string>;

std::string Fingerprint(const std::string& line, const u_char* engine, std::size_t engineLength) {
  u_char ku[SNMP_MAXBUF_SMALL], kul[SNMP_MAXBUF_SMALL];
  std::size_t kuLength = sizeof ku, kulLength = sizeof kul;
  if (generate_Ku(usmHMACMD5AuthProtocol, USM_AUTH_PROTO_MD5_LEN, reinterpret_cast<const u_char*>(line.data()),
                  line.size(), ku, &kuLength) != SNMPERR_SUCCESS ||
      generate_kul(usmHMACMD5AuthProtocol, USM_AUTH_PROTO_MD5_LEN, engine, engineLength, ku, kuLength, kul,
                   &kulLength) != SNMPERR_SUCCESS) {
    return "";  // matches no record: the user is made anew at each start
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < kulLength; ++i) {
    hex += kDigits[kul[i] >> 4];
    hex += kDigits[kul[i] & 15];
  }
  return hex;
}

// The record of the last start; before the first one, the default users were made from the
// settings as well (an older agent kept no record). A record that cannot be read counts as none.
UserFingerprints ReadFingerprints(const std::string& store, AgentLog& log) {
  UserFingerprints fingerprints;
  std::string error;
  const std::optional<std::string> record = ReadStoreFile(FingerprintFile(store), error);
  if (!record) {
    if (!error.empty()) log.Write("The record of the USM users cannot be read (" + error + "): they are made anew");
    for (const UsmUser& user : DefaultUsmUsers()) fingerprints[user.name] = "";
    return fingerprints;
  }
  std::istringstream in(*record);
  for (std::string name, fingerprint; in >> name >> fingerprint;) fingerprints[name] = fingerprint;
  return fingerprints;
}

bool WriteFingerprints(const std::string& store, const UserFingerprints& fingerprints) {
  std::string text;
  for (const auto& [name, fingerprint] : fingerprints) text += name + " " + fingerprint + "\n";
  // A key made from each user's pass phrases: as secret as the store's own keys.
  std::string error;
  return ReplaceStoreFile(FingerprintFile(store), text, 0600, error);
}

// The library changes a user's keys over SNMP only for a user it takes as cloned (as the users
// that managers make are); one made from the settings is given the "no clone" value, 0.0.
void AllowKeyChanges(usmUser* user) {
  static const oid kNoClone[] = {0, 0};
  if (!user || user->cloneFrom) return;
  user->cloneFrom = snmp_duplicate_objid(kNoClone, OID_LENGTH(kNoClone));
  user->cloneFromLen = user->cloneFrom ? OID_LENGTH(kNoClone) : 0;
}

void RemoveStoredUser(usmUser* user) {
  usm_remove_user(user);
  usm_free_user(user);
}

// The users of the settings, in the store for this engine. A user the settings named at the last
// start and name no more is removed; a user whose settings changed since then is made anew from
// them; the others keep their stored keys (a manager may have changed them over SNMP), and users
// that managers made over SNMP stay.
void SyncUsmUsers(const MasterSettings& settings, const std::string& store, AgentLog& log) {
  u_char engine[SNMP_MAXBUF_SMALL];
  const std::size_t engineLength = snmpv3_get_engineID(engine, sizeof engine);
  std::vector<std::string> problems;
  const std::vector<UsmUserLine> wanted = UsmUserLines(settings, problems);
  for (const std::string& problem : problems) log.Write(problem);
  const UserFingerprints previous = ReadFingerprints(store, log);
  UserFingerprints current;
  for (const UsmUserLine& user : wanted) current[user.name] = Fingerprint(user.line, engine, engineLength);
  bool changed = false;
  for (const auto& [name, fingerprint] : previous) {
    if (current.contains(name)) continue;
    if (usmUser* stored = usm_get_user(engine, engineLength, name.c_str())) {
      RemoveStoredUser(stored);
      log.Write("Removed USM user entry for " + name);
      changed = true;
    }
  }
  for (const UsmUserLine& user : wanted) {
    usmUser* stored = usm_get_user(engine, engineLength, user.name.c_str());
    const auto before = previous.find(user.name);
    if (stored && before != previous.end() && !before->second.empty() && before->second == current[user.name]) {
      log.Write("Found USM user entry for " + user.name);
      changed |= !stored->cloneFrom;
      AllowKeyChanges(stored);
      continue;
    }
    if (stored) RemoveStoredUser(stored);
    std::string line = user.line;
    usm_parse_create_usmUser("createUser", line.data());
    changed = true;
    if (usmUser* made = usm_get_user(engine, engineLength, user.name.c_str())) {
      AllowKeyChanges(made);
      log.Write(std::string(stored ? "Replaced" : "Added") + " USM user entry for " + user.name);
    } else {
      log.Write("USM user " + user.name + " could not be added");
    }
  }
  // The store on disk follows at once, so that a removed user or an old key is gone even if the
  // agent does not stop cleanly; the record follows the store.
  if (changed) snmp_store(kMasterServiceName);
  // Written at every start, so that a record an older agent left readable by all is no more.
  if (!store.empty() && !WriteFingerprints(store, current)) {
    log.Write("The record of the USM users cannot be written to " + FingerprintFile(store) +
              ": they are made anew at the next start");
  }
}

// What the master serves beside the library's own modules.
struct OwnObjects {
  CommunityTable communities;
  SetSerialNo setSerialNo;
};

// Once the library has started.
void ServeOwnObjects(const MasterSettings& settings, const std::string& store, OwnObjects& own, AgentLog& log) {
  SyncUsmUsers(settings, store, log);
  if (!own.communities.Register(UsableCommunities(settings))) log.Write("The community table cannot be served");
  if (!own.setSerialNo.Register()) log.Write("snmpSetSerialNo cannot be served");
  for (const std::string& table : ApplyTableSizePolicy()) log.Write("No row limit for " + table + ": it is not served");
}

// The library's engine takes this start's boot count, counted and stored by the agent itself;
// false, with the reason in `error`, when it cannot.
bool CountBoot(const std::string& store, std::string& error) {
  const std::optional<std::uint32_t> boots = CountEngineBoot(BootsFile(store), LibraryStoreFile(store), error);
  if (!boots) return false;
  // The library's own line adds one to the count it reads.
  std::string previous = std::to_string(*boots - 1);
  engineBoots_conf("engineBoots", previous.data());
  u_char engine[SNMP_MAXBUF_SMALL];
  const std::size_t engineLength = snmpv3_get_engineID(engine, sizeof engine);
  set_enginetime(engine, engineLength, snmpv3_local_snmpEngineBoots(), snmpv3_local_snmpEngineTime(), TRUE);
  if (snmpv3_local_snmpEngineBoots() != *boots) {
    error = "The engine does not take its boot count";
    return false;
  }
  // The library's store follows at once: should the count's own file be lost, the count goes on
  // from there.
  snmp_store(kMasterServiceName);
  return true;
}

// The master's own objects, the SNMP port and the trap destination, then requests until `running`
// drops; the reason when the port cannot be opened.
std::optional<std::string> ServeRequests(const MasterSettings& settings, const std::string& store, OwnObjects& own,
                                         AgentLog& log, const std::atomic<bool>& running) {
  ServeOwnObjects(settings, store, own, log);
  if (init_master_agent() != 0) return "The SNMP port " + std::to_string(settings.listeningPort) + " cannot be opened";
  TrapLog trapLog{&log, settings.trapVersion == "v1" ? "v1 trap" : "V2 trap",
                  settings.trapAddress + "/" + std::to_string(settings.trapPort)};
  std::vector<std::string> trapProblems;
  if (const auto destination = TrapDestinationOf(settings, trapProblems)) {
    if (OpenTrapDestination(*destination)) {
      snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_SEND_TRAP2, LogSentTrap, &trapLog);
    } else {
      log.Write("The trap destination " + destination->transport + " cannot be opened: no traps are sent");
    }
  }
  for (const std::string& problem : trapProblems) log.Write(problem);
  SendGenericTrap(SNMP_TRAP_COLDSTART, 0);
  // Wakes the loop so that a stop request is seen within 200 ms.
  struct timeval tick{0, 200000};
  snmp_alarm_register_hr(tick, SA_REPEAT, Tick, nullptr);
  while (running) agent_check_and_process(1);
  snmp_unregister_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_SEND_TRAP2, LogSentTrap, &trapLog, 1);
  return std::nullopt;
}

// Once the library has read its store: the boot count and the check of security-table writes,
// then the requests; the reason when the agent cannot serve.
std::optional<std::string> ServeStartedLibrary(const MasterSettings& settings, const std::string& store,
                                               OwnObjects& own, AgentLog& log, const std::atomic<bool>& running) {
  if (std::string error; !CountBoot(store, error)) return error;
  if (!StartSecurityTableGuard()) return "The check of security-table writes cannot be set up";
  std::optional<std::string> failure = ServeRequests(settings, store, own, log, running);
  StopSecurityTableGuard();
  return failure;
}

}  // namespace

}  // namespace lx::snmp

// The library sends its generic traps (authenticationFailure) through this function, which it
// calls through the dynamic linker: the program's own definition takes the library's place, so
// that they name the agent's enterprise too.
extern "C" void send_easy_trap(int trap, int specific) { lx::snmp::SendGenericTrap(trap, specific); }

namespace lx::snmp {

bool RunMasterAgent(const std::atomic<bool>& running) {
  AgentLog log("LxMasterSNMP.log", "LxMaster SNMP", kLogEchoPort);
  log.Write("Starting up the Quorvex SNMP Master Agent\n");
  std::vector<std::string> problems;
  const MasterSettings settings = ReadMasterSettings(problems);
  // Settings that cannot be used are also told to the journal.
  for (const std::string& problem : problems) {
    log.Write(problem);
    std::fprintf(stderr, "%s\n", problem.c_str());
  }
  const std::string store = StoreFolder();
  std::string error;
  if (!PrepareAgentXFolder(store, error)) {
    return CannotServe(error + ": no subagent could reach the master safely", &log);
  }
  if (!RemoveOtherKinds(store, log, error)) return CannotServe(error, &log);
  ConfigureLibrary(settings, store, log);

  if (init_agent(kMasterServiceName) != 0) return CannotServe("The SNMP library could not start", &log);
  std::string modules = kModules;  // the library cuts the list in place
  add_to_init_list(modules.data());
  init_mib_modules();
  auto own = std::make_unique<OwnObjects>();  // before the library reads its store
  init_snmp(kMasterServiceName);
  const std::optional<std::string> failure = ServeStartedLibrary(settings, store, *own, log, running);
  own.reset();  // withdrawn before the library shuts down
  snmp_shutdown(kMasterServiceName);
  if (failure) return CannotServe(*failure, &log);
  shutdown_master_agent();
  shutdown_agent();
  return true;
}

}  // namespace lx::snmp
