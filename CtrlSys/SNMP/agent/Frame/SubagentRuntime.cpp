#include "Frame/SubagentRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "Frame/NetSnmp.h"
#include "Frame/NetSnmpLibrary.h"
#include "Frame/StoreFile.h"

namespace lx::snmp {

namespace {

std::vector<oid> ToNetSnmp(const Oid& id) { return std::vector<oid>(id.begin(), id.end()); }

Oid FromNetSnmp(const oid* name, size_t length) { return Oid(name, name + length); }

u_char AsnType(MibValue::Kind kind) {
  switch (kind) {
    case MibValue::Kind::kInteger: return ASN_INTEGER;
    case MibValue::Kind::kGauge: return ASN_GAUGE;
    case MibValue::Kind::kString: return ASN_OCTET_STR;
    case MibValue::Kind::kIpAddress: return ASN_IPADDRESS;
  }
  return ASN_NULL;
}

std::optional<MibValue::Kind> KindOf(u_char type) {
  switch (type) {
    case ASN_INTEGER: return MibValue::Kind::kInteger;
    case ASN_GAUGE: return MibValue::Kind::kGauge;
    case ASN_OCTET_STR: return MibValue::Kind::kString;
    default: return std::nullopt;
  }
}

void SetValue(netsnmp_variable_list* vb, const MibValue& value) {
  if (value.kind == MibValue::Kind::kString) {
    snmp_set_var_typed_value(vb, ASN_OCTET_STR, value.text.data(), value.text.size());
  } else if (value.kind == MibValue::Kind::kIpAddress) {
    const auto a = static_cast<std::uint32_t>(value.number);
    const u_char octets[4] = {u_char(a >> 24), u_char(a >> 16), u_char(a >> 8), u_char(a)};
    snmp_set_var_typed_value(vb, ASN_IPADDRESS, octets, sizeof octets);
  } else {
    snmp_set_var_typed_integer(vb, AsnType(value.kind), static_cast<long>(value.number));
  }
}

int SetError(SetCheck check) {
  switch (check) {
    case SetCheck::kOk: return SNMP_ERR_NOERROR;
    case SetCheck::kNotWritable: return SNMP_ERR_NOTWRITABLE;
    case SetCheck::kNoCreation: return SNMP_ERR_NOCREATION;
    case SetCheck::kWrongType: return SNMP_ERR_WRONGTYPE;
    case SetCheck::kWrongValue: return SNMP_ERR_WRONGVALUE;
    case SetCheck::kInconsistentValue: return SNMP_ERR_INCONSISTENTVALUE;
  }
  return SNMP_ERR_GENERR;
}

// Values replaced by a SET in progress, for its undo (the library runs on one thread).
std::map<Oid, MibValue>& PendingOld() {
  static std::map<Oid, MibValue> pending;
  return pending;
}

std::string TextOf(const netsnmp_variable_list* vb) {
  return vb->val.string ? std::string(reinterpret_cast<const char*>(vb->val.string), vb->val_len) : std::string();
}

void Apply(const MibRegion::Scalar& scalar, const MibValue& value) {
  if (value.kind == MibValue::Kind::kString) scalar.writeText(value.text);
  else scalar.write(value.number);
}

void HandleGet(const MibRegion& region, netsnmp_agent_request_info* info, netsnmp_request_info* request) {
  const Oid name = FromNetSnmp(request->requestvb->name, request->requestvb->name_length);
  if (const std::optional<MibValue> value = region.Get(name)) {
    SetValue(request->requestvb, *value);
  } else {
    netsnmp_set_request_error(info, request, SNMP_NOSUCHINSTANCE);
  }
}

void HandleNext(const MibRegion& region, netsnmp_request_info* request) {
  const Oid name = FromNetSnmp(request->requestvb->name, request->requestvb->name_length);
  const auto next = region.Next(name, request->inclusive != 0);
  if (!next) return;  // nothing further here: the agent asks the next region
  const std::vector<oid> id = ToNetSnmp(next->first);
  snmp_set_var_objid(request->requestvb, id.data(), id.size());
  SetValue(request->requestvb, next->second);
}

void HandleSet(const SubagentRuntime::RegionEntry& entry, int mode, netsnmp_agent_request_info* info,
               netsnmp_request_info* request) {
  const MibRegion& region = *entry.region;
  const netsnmp_variable_list* vb = request->requestvb;
  const Oid name = FromNetSnmp(vb->name, vb->name_length);
  const MibRegion::Scalar* scalar = region.FindScalar(name);
  switch (mode) {
    case MODE_SET_RESERVE1: {
      const std::optional<MibValue::Kind> kind = KindOf(vb->type);
      const std::int64_t value = vb->val.integer ? *vb->val.integer : 0;
      SetCheck check = scalar && scalar->Writable() ? SetCheck::kWrongType : SetCheck::kNotWritable;
      if (kind == MibValue::Kind::kString) check = region.CheckTextSet(name, TextOf(vb));
      else if (kind) check = region.CheckSet(name, *kind, value);
      if (check != SetCheck::kOk) netsnmp_set_request_error(info, request, SetError(check));
      break;
    }
    case MODE_SET_ACTION:
      if (scalar && scalar->Writable()) {
        PendingOld()[name] = scalar->read();
        if (vb->type == ASN_OCTET_STR) scalar->writeText(TextOf(vb));
        else scalar->write(*vb->val.integer);
      }
      break;
    case MODE_SET_UNDO:
      if (scalar && scalar->Writable() && PendingOld().count(name)) Apply(*scalar, PendingOld()[name]);
      PendingOld().erase(name);
      break;
    case MODE_SET_COMMIT:
      PendingOld().erase(name);
      entry.owner->Store();
      break;
    case MODE_SET_FREE:
      PendingOld().erase(name);
      break;
    default:
      break;
  }
}

// A varbind of a SET as a value; empty when its type is none the region serves.
std::optional<MibValue> ValueOf(const netsnmp_variable_list* vb) {
  if (vb->type == ASN_IPADDRESS) {
    if (vb->val_len != 4 || !vb->val.string) return std::nullopt;
    const u_char* o = vb->val.string;
    return MibValue::IpAddress(std::uint32_t(o[0]) << 24 | std::uint32_t(o[1]) << 16 | std::uint32_t(o[2]) << 8 | o[3]);
  }
  const std::optional<MibValue::Kind> kind = KindOf(vb->type);
  if (!kind) return std::nullopt;
  if (*kind == MibValue::Kind::kString) return MibValue::String(TextOf(vb));
  return MibValue{*kind, vb->val.integer ? *vb->val.integer : 0, {}};
}

// The objects of the table a SET request names, checked, applied, undone and committed together.
// Answers whether `request` is one of them.
bool IsTableRequest(const MibRegion& region, const netsnmp_request_info* request) {
  return region.Table() && region.Table()->Holds(FromNetSnmp(request->requestvb->name, request->requestvb->name_length));
}

void HandleTableSet(const SubagentRuntime::RegionEntry& entry, int mode, netsnmp_agent_request_info* info,
                    netsnmp_request_info* requests) {
  RowTable& table = *entry.region->Table();
  std::vector<SetItem> items;
  std::vector<netsnmp_request_info*> sources;
  for (netsnmp_request_info* request = requests; request; request = request->next) {
    if (request->processed || !IsTableRequest(*entry.region, request)) continue;
    const netsnmp_variable_list* vb = request->requestvb;
    const std::optional<MibValue> value = ValueOf(vb);
    if (!value && mode == MODE_SET_RESERVE1) netsnmp_set_request_error(info, request, SNMP_ERR_WRONGTYPE);
    if (!value) continue;
    items.push_back({FromNetSnmp(vb->name, vb->name_length), *value});
    sources.push_back(request);
  }
  switch (mode) {
    case MODE_SET_RESERVE1:
      for (std::size_t which = 0; which < items.size(); ++which) {
        const SetCheck check = table.Check(items, which);
        if (check != SetCheck::kOk) netsnmp_set_request_error(info, sources[which], SetError(check));
      }
      break;
    case MODE_SET_ACTION: table.Apply(items); break;
    case MODE_SET_UNDO:
    case MODE_SET_FREE: table.Undo(); break;
    case MODE_SET_COMMIT:
      table.Commit();
      entry.owner->Store();
      break;
    default: break;
  }
}

int HandleRequests(netsnmp_mib_handler* handler, netsnmp_handler_registration*, netsnmp_agent_request_info* info,
                   netsnmp_request_info* requests) {
  const auto& entry = *static_cast<SubagentRuntime::RegionEntry*>(handler->myvoid);
  for (netsnmp_request_info* request = requests; request; request = request->next) {
    if (request->processed) continue;
    switch (info->mode) {
      case MODE_GET: HandleGet(*entry.region, info, request); break;
      case MODE_GETNEXT: HandleNext(*entry.region, request); break;
      default:
        if (!IsTableRequest(*entry.region, request)) HandleSet(entry, info->mode, info, request);
        break;
    }
  }
  if (entry.region->Table() && info->mode != MODE_GET && info->mode != MODE_GETNEXT) {
    HandleTableSet(entry, info->mode, info, requests);
  }
  return SNMP_ERR_NOERROR;
}

// A stored line: "<name> <decimal value>" or "<name> x<hexadecimal text>", applied through the
// scalar's own check and write.
void RestoreLine(const SubagentRuntime::RegionEntry& entry, const char* line) {
  char name[64] = {};
  char token[1024] = {};
  if (std::sscanf(line, "%63s %1023s", name, token) != 2) {
    std::printf("Stored value ignored (unreadable): %s\n", line);
    return;
  }
  const RowTable* table = entry.region->Table();
  if (table && !table->Describe().storedName.empty() && table->Describe().storedName == name) {
    const std::string text(line);
    const std::size_t rest = text.find(name) + std::strlen(name);
    if (!entry.region->Table()->Restore(text.substr(rest))) std::printf("Stored row ignored: %s\n", line);
    return;
  }
  const std::optional<std::string> text = ParseStoredText(token);
  char* end = nullptr;
  const long long number = std::strtoll(token, &end, 10);
  const bool isNumber = end != token && *end == '\0';
  for (const MibRegion::Scalar& scalar : entry.region->Scalars()) {
    if (scalar.storedName != name) continue;
    if (text && scalar.writeText && scalar.acceptsText(*text)) {
      scalar.writeText(*text);
      return;
    }
    if (isNumber && scalar.write && scalar.accepts(number)) {
      scalar.write(number);
      return;
    }
  }
  std::printf("Stored value ignored: %s\n", line);
}

// The region entry whose group is the token of the line being read.
std::map<std::string, SubagentRuntime::RegionEntry*>& EntriesByGroup() {
  static std::map<std::string, SubagentRuntime::RegionEntry*> entries;
  return entries;
}

void ParseStored(const char* token, char* line) {
  const auto found = EntriesByGroup().find(token);
  if (found != EntriesByGroup().end()) RestoreLine(*found->second, line);
}

int StoreRegion(int, int, void*, void* clientArg) {
  const auto& entry = **static_cast<SubagentRuntime::RegionEntry**>(clientArg);
  const char* type = netsnmp_ds_get_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_APPTYPE);
  for (const MibRegion::Scalar& scalar : entry.region->Scalars()) {
    if (scalar.storedName.empty()) continue;
    const MibValue value = scalar.read();
    const std::string stored = value.kind == MibValue::Kind::kString ? StoredText(value.text) : std::to_string(value.number);
    const std::string line = entry.group + " " + scalar.storedName + " " + stored;
    read_config_store(type, line.c_str());
  }
  if (const RowTable* table = entry.region->Table(); table && !table->Describe().storedName.empty()) {
    for (const std::string& row : table->StoredRows()) {
      const std::string line = entry.group + " " + table->Describe().storedName + " " + row;
      read_config_store(type, line.c_str());
    }
  }
  return SNMPERR_SUCCESS;
}

}  // namespace

SubagentRuntime::SubagentRuntime(SubagentIdentity identity) : m_identity(std::move(identity)) {}

SubagentRuntime::~SubagentRuntime() { Shutdown(); }

void SubagentRuntime::Shutdown() {
  if (!m_started) return;
  m_started = false;
  snmp_unregister_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, &SubagentRuntime::OnMasterJoined, this, 1);
  // The capabilities leave with the connection to the master.
  snmp_shutdown(m_identity.serviceName.c_str());
  EntriesByGroup().clear();
}

void SubagentRuntime::AddRegion(MibRegion& region, const std::string& group) {
  m_regions.push_back(std::make_unique<RegionEntry>(RegionEntry{&region, group, this}));
}

bool SubagentRuntime::Start(const std::string& storeFolder, const std::string& masterSpec) {
  const char* name = m_identity.serviceName.c_str();
  // The library opens its store by name, and would wait on a FIFO there for ever.
  std::string removed, error;
  if (!storeFolder.empty() && !RemoveOtherKind(LibraryStoreFile(storeFolder, name), removed, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  if (!removed.empty()) std::printf("%s\n", removed.c_str());
  PrepareNetSnmpLibrary(storeFolder);
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
  netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, masterSpec.c_str());
  // The library would warn of every attempt that finds no master; WatchMaster tells one that
  // stays missing.
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_NO_CONNECTION_WARNINGS, 1);
  m_masterSpec = masterSpec;
  m_startedAt = std::chrono::steady_clock::now();
  snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, &SubagentRuntime::OnMasterJoined, this);
  if (init_agent(name) != 0) return false;
  for (const auto& entry : m_regions) {
    netsnmp_mib_handler* handler = netsnmp_create_handler(entry->group.c_str(), HandleRequests);
    handler->myvoid = entry.get();
    const std::vector<oid> root = ToNetSnmp(entry->region->Root());
    netsnmp_handler_registration* registration =
        netsnmp_handler_registration_create(entry->group.c_str(), handler, root.data(), root.size(), HANDLER_CAN_RWRITE);
    registration->priority = kRegistrationPriority;
    if (netsnmp_register_handler(registration) != MIB_REGISTERED_OK) return false;
    EntriesByGroup()[entry->group] = entry.get();
    register_config_handler(name, entry->group.c_str(), ParseStored, nullptr, nullptr);
    // The library frees a callback's argument with free() when it shuts down.
    auto** argument = static_cast<RegionEntry**>(std::malloc(sizeof(RegionEntry*)));
    if (!argument) return false;
    *argument = entry.get();
    snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_STORE_DATA, StoreRegion, argument);
  }
  // Read as configuration, so that it also holds for the attempts after a failed first one.
  std::string pingInterval = "agentxPingInterval " + std::to_string(kReconnectSeconds);
  netsnmp_config_remember(pingInterval.data());
  init_snmp(name);
  m_started = true;
  // No coldStart: the master sends the agent's one at its own start; a subagent joining (or
  // joining again) is no restart of the agent, and managers count restarts by that trap.
  const std::vector<oid> caps = ToNetSnmp(m_identity.capabilities);
  register_sysORTable(const_cast<oid*>(caps.data()), caps.size(), m_identity.description.c_str());
  struct timeval tick{0, 100000};
  snmp_alarm_register_hr(tick, SA_REPEAT, &SubagentRuntime::OnTick, this);
  return true;
}

void SubagentRuntime::Run(const std::atomic<bool>& running) {
  while (running) agent_check_and_process(1);
}

void SubagentRuntime::OnTick(unsigned int, void* self) {
  auto* runtime = static_cast<SubagentRuntime*>(self);
  runtime->WatchMaster();
  runtime->SendQueued();
}

// The library calls it each time the subagent's session with the master opens.
int SubagentRuntime::OnMasterJoined(int, int, void*, void* self) {
  auto* runtime = static_cast<SubagentRuntime*>(self);
  if (runtime->m_masterMissingTold && !runtime->m_masterJoined) {
    std::printf("%s: registered with the master agent\n", runtime->m_identity.serviceName.c_str());
    std::fflush(stdout);
  }
  runtime->m_masterJoined = true;
  return SNMPERR_SUCCESS;
}

void SubagentRuntime::WatchMaster() {
  if (m_masterJoined || m_masterMissingTold) return;
  if (std::chrono::steady_clock::now() - m_startedAt < kMasterMissingTold) return;
  m_masterMissingTold = true;
  std::printf("%s: no master agent at %s; trying again every %d s\n", m_identity.serviceName.c_str(),
              m_masterSpec.c_str(), kReconnectSeconds);
  std::fflush(stdout);
}

void SubagentRuntime::Notify(Notification notification) {
  std::lock_guard lock(m_queueMutex);
  if (m_queue.size() >= kNotificationLimit) {
    const std::uint64_t dropped = ++m_dropped;
    if (dropped == 1 || dropped % 100 == 0) {
      std::printf("SubagentRuntime::Notify: queue full, %llu notifications dropped\n",
                  static_cast<unsigned long long>(dropped));
    }
    return;
  }
  m_queue.push_back(std::move(notification));
}

void SubagentRuntime::SendQueued() {
  std::deque<Notification> batch;
  {
    std::lock_guard lock(m_queueMutex);
    batch.swap(m_queue);
  }
  static const oid kTrapOidName[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
  for (const Notification& notification : batch) {
    netsnmp_variable_list* vars = nullptr;
    const std::vector<oid> trap = ToNetSnmp(notification.trap);
    snmp_varlist_add_variable(&vars, kTrapOidName, OID_LENGTH(kTrapOidName), ASN_OBJECT_ID,
                              reinterpret_cast<const u_char*>(trap.data()), trap.size() * sizeof(oid));
    for (const auto& [name, value] : notification.bindings) {
      const std::vector<oid> id = ToNetSnmp(name);
      netsnmp_variable_list* vb = snmp_varlist_add_variable(&vars, id.data(), id.size(), ASN_NULL, nullptr, 0);
      if (vb) SetValue(vb, value);
    }
    send_v2trap(vars);
    snmp_free_varbind(vars);
  }
}

void SubagentRuntime::Store() { snmp_store(m_identity.serviceName.c_str()); }

}  // namespace lx::snmp
