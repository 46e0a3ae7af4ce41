/*
 * Holds a key output and its child outputs on one source device by answering a change on either
 * side with takes for the other. ParseArguments fills the group; Execute loads the port mapper,
 * starts the hand-over queue and registers the outputs; notifications then pass through the queue
 * to HandleChanges, which gathers the takes of a batch and sends them in one call. The cached
 * inputs of key and children are set from reported changes alone, never from takes sent, and a
 * take is left out when the cache shows its input already in place.
 */
#include "LX4000CommandLineInterpreter/FanOutTielineCommand.h"

#include <algorithm>

namespace lx::cli {

namespace {

// A group is the key port and at least two child ports.
constexpr std::int32_t kFewestPorts = 3;
// NUMPORTS, then a level and a port for each.
constexpr std::size_t kFewestArguments = 1 + 2 * 2;
// The level type of ILxLocalDB6Itf::GetDeviceLevels for the levels a device offers as a source.
constexpr std::int32_t kSourceLevels = 1;

std::string PortText(const CFanOutTielineCmdProcessor::Port& port) {
  return "level " + std::to_string(port.first) + " port " + std::to_string(port.second);
}

}  // namespace

CFanOutTielineCmdProcessor::CFanOutTielineCmdProcessor(const TokenList& tokens, std::size_t keywordIndex,
                                                       CLX4000CommandLine& commandLine, ParseMessages& parseMessages)
    : CLX4000CommandProcessor(tokens, keywordIndex, commandLine, parseMessages), m_changes(commandLine.Timers()) {}

// m_source stays null unless Execute obtained it, so a command that was only parsed has nothing to
// cancel.
CFanOutTielineCmdProcessor::~CFanOutTielineCmdProcessor() {
  m_changes.Stop();
  LxStatus status = sLxFailed;
  // Waits for a delivery to this sink under way: none comes after.
  if (m_source != nullptr) m_source->RtrPortCancelNotify(this, &status);
}

std::string CFanOutTielineCmdProcessor::Usage() {
  return UsageEntry("FANOUT_TIE NUMPORTS LEVEL1 PORT1 LEVEL2 PORT2 ...",
                    {"Cause the control system to treat a group of ports as a model of a fan-out tieline.",
                     "\tNUMPORTS\tNumber of upstream ports defined for the tieline goup.",
                     "\tLEVEL1\tPhysical level of the key upstream port in the tieline group.",
                     "\tPORT1\tPhysical port of the key upstream port in the tieline group.",
                     "\tLEVEL2\tPhysical level of the first \"child\" upstream port in the tieline group.",
                     "\tPORT2\tPhysical port of the first \"child\" upstream port in the tieline group."});
}

// Argument 1 is the count, 2 and 3 are the key, and child k has 2k+2 and 2k+3. For "3 1 10 2 20 3
// 30" seven arguments are needed: the key is level 1 port 10, and the children are level 2 port 20
// and level 3 port 30.
bool CFanOutTielineCmdProcessor::ParseArguments() {
  constexpr const char* kNotEnough = "Not enough arguments for fan out tieline command.";
  if (!HasArgument(kFewestArguments)) return ParseFailure(kNotEnough);
  const std::int64_t ports = NumberArgument(1);
  // The clamp to 1 keeps a negative count from turning into a huge unsigned number: -4 would give
  // -7, but becomes 1, passes here and is refused below with the message about the number of
  // ports.
  if (!HasArgument(static_cast<std::size_t>(std::max<std::int64_t>(2 * ports + 1, 1)))) return ParseFailure(kNotEnough);
  if (ports < kFewestPorts) {
    return ParseFailure("FANOUT_TIE: bad number of ports " + Argument(1) + " (a key port and two or more children).");
  }
  if (!ParsePort(2, "key", &m_key)) return false;
  for (std::int64_t k = 1; k < ports; ++k) {
    Port child;
    if (!ParsePort(static_cast<std::size_t>(2 * k + 2), "child", &child)) return false;
    // A key port that is also a child would answer each of its own changes with a take again.
    if (child == m_key) return ParseFailure("FANOUT_TIE: the key port " + PortText(m_key) + " is also a child port.");
    m_children.emplace(child, 0);  // a port given twice is one child
  }
  return true;
}

// Needs the argument after levelArgument to exist, which the count check in ParseArguments
// ensures. The port is written before it is checked, so after a false return it holds the refused
// values.
bool CFanOutTielineCmdProcessor::ParsePort(std::size_t levelArgument, const char* role, Port* port) {
  port->first = NumberArgument(levelArgument);
  port->second = NumberArgument(levelArgument + 1);
  if (port->first <= 0) {
    return ParseFailure(std::string("FANOUT_TIE: bad ") + role + " level " + Argument(levelArgument) + ".");
  }
  if (port->second <= 0) {
    return ParseFailure(std::string("FANOUT_TIE: bad ") + role + " port " + Argument(levelArgument + 1) + ".");
  }
  return true;
}

bool CFanOutTielineCmdProcessor::Execute() {
  m_source = CommandLine().GetRtrPortNotifySource();
  if (m_source == nullptr) return RunFailure("FANOUT_TIE: no notifications from the system.");
  if (!m_mapper.LoadFromDatabase(CommandLine().GetLocalDB())) {
    return RunFailure("FANOUT_TIE: the devices' ports could not be read from the database.");
  }
  // The mapper is loaded and the queue started before the first registration, because changes may
  // be delivered as soon as an output is registered, and handling them needs both.
  m_changes.Start([this](const std::vector<LxRtrNotifyData3>& events) { HandleChanges(events); });
  if (!Register(m_key)) return false;
  bool registered = true;
  // Register stands first in the condition so that it runs for each child even after one was
  // refused; the other way round, the first refusal would skip the rest. A refused key, in
  // contrast, ends Execute before any child is registered.
  for (const auto& [child, input] : m_children) registered = Register(child) && registered;
  return registered;
}

bool CFanOutTielineCmdProcessor::Register(const Port& port) {
  LxStatus status = sLxFailed;
  m_source->RtrPortRegisterNotify(this, {LxRtrNotifyRequest2{port.first, port.second, rncLxOutputXPT}}, &status);
  if (status == sLxSuccess) return true;
  return RunFailure("FANOUT_TIE: the notifications of " + PortText(port) + " were refused : (" +
                    std::to_string(status) + "} " + CommandLine().LongErrorText(status));
}

HRESULT CFanOutTielineCmdProcessor::RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& events,
                                                       LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  // The delivery only queues the events, so the database lookups and takes do not run inside the
  // notification call.
  m_changes.Add(events);
  *status = sLxSuccess;
  return S_OK;
}

HRESULT CFanOutTielineCmdProcessor::RtrPortNotifyDisconnect(LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  *status = sLxSuccess;
  return S_OK;
}

// Events update the cached inputs in their order while the takes wait for the end of the batch.
// Each event is thus compared with what earlier ones reported, not with takes still to be sent.
void CFanOutTielineCmdProcessor::HandleChanges(const std::vector<LxRtrNotifyData3>& events) {
  std::vector<LxRtrTakeData2> takes;
  for (const LxRtrNotifyData3& e : events) {
    if (e.eCriteria != rncLxOutputXPT) continue;
    if (m_children.contains({e.lPhysLvlID, e.lOutput})) {
      OnChildChange(e, takes);
    } else if (Port{e.lPhysLvlID, e.lOutput} == m_key) {
      OnKeyChange(e, takes);
    }
  }
  if (!takes.empty()) SendTakes(takes);
}

// The key output gets the child's source device on the key's level, unless it carries it.
void CFanOutTielineCmdProcessor::OnChildChange(const LxRtrNotifyData3& event, std::vector<LxRtrTakeData2>& takes) {
  // Cached before the lookups, so that the child's input is right for the next key change even
  // when no source device is found.
  m_children[{event.lPhysLvlID, event.lOutput}] = event.lInput;
  const std::int32_t device = SourceDevice(event);
  std::vector<tagLEVELINFO> levels;
  if (!SourceLevels(device, &levels)) {
    Out() << "Could not find device definition for source routed to dis-embedder.\n" << std::flush;
    return;
  }
  // If the device has input 40 on the key's level and 41 on the child's, a child reporting 41
  // brings a take of 40 to the key, unless the key already carries 40. The other children are not
  // touched here: they follow once the key's own change is reported.
  for (const tagLEVELINFO& level : levels) {
    std::int32_t physLevel = 0, input = 0;
    if (!m_mapper.GetPhysicalPort(device, level.fLevelID, kLxPortSource, &physLevel, &input)) continue;
    if (physLevel == m_key.first && input != m_keyInput) {
      takes.push_back({m_key.first, input, m_key.second, tmLxAutomatic, {}});
      return;
    }
  }
}

// The source device's levels and the child outputs are walked together, in their orders: a
// level on a child's level gives that child its take (unless it carries that input already)
// and moves on to the next child.
void CFanOutTielineCmdProcessor::OnKeyChange(const LxRtrNotifyData3& event, std::vector<LxRtrTakeData2>& takes) {
  m_keyInput = event.lInput;
  const std::int32_t device = SourceDevice(event);
  std::vector<tagLEVELINFO> levels;
  if (!SourceLevels(device, &levels)) return;
  auto child = m_children.begin();
  // With children on levels 2 and 3 and a source whose levels map to physical levels 1, 2 and 3,
  // level 1 is passed over, level 2 serves the first child and level 3 the second. Each source
  // level serves one child at most, and the walk ends when either side runs out.
  for (auto level = levels.begin(); level != levels.end() && child != m_children.end(); ++level) {
    std::int32_t physLevel = 0, input = 0;
    if (!m_mapper.GetPhysicalPort(device, level->fLevelID, kLxPortSource, &physLevel, &input)) continue;
    const auto& [output, carried] = *child;
    if (physLevel != output.first) continue;
    // A child with no reported change is cached as 0, so any other input found for it is sent. A
    // child that needs no take is still passed, as its level has been matched.
    if (input != carried) takes.push_back({output.first, input, output.second, tmLxAutomatic, {}});
    ++child;
  }
}

// Returns 0 when the change names no device and none is found for its input.
std::int32_t CFanOutTielineCmdProcessor::SourceDevice(const LxRtrNotifyData3& event) {
  if (event.oSrc.lDevID != 0) return event.oSrc.lDevID;
  std::int32_t device = 0, virtualLevel = 0;
  if (!CPresetMapper::GetDeviceForPort(kLxPortSource, event.lPhysLvlID, event.lInput, &device, &virtualLevel)) return 0;
  return device;
}

// False covers a missing database as well as a failed read. An empty list from a read that
// succeeded is no failure and simply leads to no takes.
bool CFanOutTielineCmdProcessor::SourceLevels(std::int32_t device, std::vector<tagLEVELINFO>* levels) {
  ILxLocalDB6Itf* db = CommandLine().GetLocalDB();
  std::int32_t count = 0;
  return db != nullptr && SUCCEEDED(db->GetDeviceLevels(device, kSourceLevels, &count, levels));
}

void CFanOutTielineCmdProcessor::SendTakes(const std::vector<LxRtrTakeData2>& takes) {
  CEECPProtocolClient* client = CommandLine().GetClient();
  if (client == nullptr) return;
  std::vector<LxStatus> statuses;
  // Starts as failed because it also fills in for statuses the call does not give: with three
  // takes and one status returned, the other two are reported with the overall status.
  LxStatus overall = sLxFailed;
  client->TakeByMode(static_cast<std::int32_t>(CommandLine().GetUserID()), takes, &statuses, &overall);
  // Counts the call once, however many takes it carries.
  CommandLine().CountTake();
  for (const LxRtrTakeData2& t : takes) {
    Out() << "Sent fan-out take: SRC " << t.lSrcPort << " to DST " << t.lDstPort << " on LEVEL " << t.lPhysLevelID
          << '\n';
  }
  // A refused take is not retried (the next change sends again), but it is told.
  statuses.resize(takes.size(), overall);
  for (std::size_t i = 0; i < takes.size(); ++i) {
    if (statuses[i] == sLxSuccess) continue;
    Out() << "Fan-out take refused: SRC " << takes[i].lSrcPort << " to DST " << takes[i].lDstPort << " on LEVEL "
          << takes[i].lPhysLevelID << " : (" << statuses[i] << "} " << CommandLine().LongErrorText(statuses[i]) << '\n';
  }
  Out() << std::flush;
}

}  // namespace lx::cli
