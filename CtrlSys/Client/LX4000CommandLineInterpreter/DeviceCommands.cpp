#include "LX4000CommandLineInterpreter/DeviceCommands.h"

#include <iomanip>
#include <set>

#include "Utilities/DeviceLogic/LxDeviceLogicProcessor.h"
#include "LX4000CommandLineInterpreter/TakeOutcome.h"
#include "Utilities/Routing/PresetMapper.h"

namespace lx::cli {

namespace {

constexpr const char* kDeviceTable = "Device";
constexpr const char* kLevelTable = "VirtualLevel";
constexpr int kStatusColumn = 15;
// How long a take queued by the controller may wait for its routers' word, made or refused: a
// router's answer, or the time-out after which the router server gives up on it.
constexpr std::chrono::milliseconds kTakeOutcomeWait{5000};
// How long the words of a refused request are awaited: they were sent before its answer.
constexpr std::chrono::milliseconds kRefusalWordWait{1000};

LxTakeFlags TakeFlags(bool sourceMaster, bool broadcast) {
  LxTakeFlags flags{};
  flags.cMCRouterFlag = static_cast<std::int8_t>(MachineControlFlag(sourceMaster, broadcast));
  return flags;
}

LxLockProtRel Operation(char letter) {
  if (letter == 'L') return lprLxLock;
  if (letter == 'P') return lprLxProtect;
  return lprLxForceRel;
}

}  // namespace

// ---- TAKE -------------------------------------------------------------------------------------

std::string CTakeCommandProcessor::Usage() {
  return UsageEntry("TAKE SRC DST [[--SL] [SRC LEVEL]] [[--DL] [DST LEVEL]] [--B] [--SM]",
                    {"Switches SRC to DST on one or all levels.", "\tSRC\tSource Name or ID",
                     "\tDST\tDestination Name or ID",
                     "\t--SL\t[Optional] Take a single source level - must accompany [--DL]",
                     "\t\tSRC LEVEL\tSource Virtual Level Name or ID",
                     "\t--DL\t[Optional] Take a single destination level - must \n\t\taccompany [--SL]",
                     "\t\tDST LEVEL\tDestination Virtual Level Name or ID",
                     "\t--B\t[Optional] Use Machine Control Broadcast Mode",
                     "\t--SM\t[Optional] Use Machine Control Source Master Mode"});
}

bool CTakeCommandProcessor::ParseArguments() {
  if (!HasArgument(2)) return ParseFailure("Not enough arguments for take command.");
  m_srcDevice = IdOrName(1, kDeviceTable);
  if (m_srcDevice <= 0) return ParseFailure("TAKE: bad source " + Argument(1) + ".");
  m_dstDevice = IdOrName(2, kDeviceTable);
  if (m_dstDevice <= 0) return ParseFailure("TAKE: bad destination " + Argument(2) + ".");
  if (!ParseOptions()) return false;
  if ((m_srcLevel == 0) != (m_dstLevel == 0) || m_srcLevel < 0 || m_dstLevel < 0) {
    return ParseFailure("TAKE: --SL and --DL must be given together, each with a level.");
  }
  return true;
}

// A level given twice: the last one counts.
bool CTakeCommandProcessor::ParseOptions() {
  for (const auto& [name, value] : Options()) {
    if (name != "--SL" && name != "--DL") continue;
    std::int32_t& level = name == "--SL" ? m_srcLevel : m_dstLevel;
    level = IdOrName(value, kLevelTable);
    if (level <= 0) return ParseFailure("TAKE: bad level " + value + " after " + name + ".");
  }
  m_broadcast = OptionGiven("--B");
  m_sourceMaster = OptionGiven("--SM");
  return true;
}

// The destination levels the take switches: the one given, or those the device logic pairs
// with the source's levels, as the controller works them out from the same database.
std::set<std::int32_t> CTakeCommandProcessor::LevelsTaken() {
  if (m_dstLevel > 0) return {m_dstLevel};
  std::set<std::int32_t> levels;
  ILxLocalDB6Itf* db = CommandLine().GetLocalDB();
  CPresetMapper mapper;
  if (db == nullptr || !mapper.LoadFromDatabase(db)) return levels;
  std::vector<LxDevTakeData2> takes;
  CLxDeviceLogicProcessor(db, &mapper).BuildTakeList(m_srcDevice, m_dstDevice, takes);
  for (const LxDevTakeData2& take : takes) levels.insert(take.lDstVLID);
  return levels;
}

// " on level VIDEO", or " on levels VIDEO, AUD1": where a take's outcome belongs.
std::string CTakeCommandProcessor::OnLevels(const std::set<std::int32_t>& levels) {
  std::string names;
  for (const std::int32_t level : levels) names += (names.empty() ? "" : ", ") + CommandLine().LevelName(level);
  return (levels.size() == 1 ? " on level " : " on levels ") + names;
}

// A refused request names the levels it failed on. A take on several levels is told by the
// router's words which: each level a word refused, with that word (a save that failed on one
// level, say), and the request's status for the levels without a word; the words of a request
// the controller carried out are on their way already.
bool CTakeCommandProcessor::ReportRefusal(CTakeOutcome& outcome, const std::set<std::int32_t>& levels,
                                          std::int32_t status) {
  if (levels.size() == 1) return RunFailure(TakeErrorText(CommandLine(), status) + OnLevels(levels));
  std::set<std::int32_t> unheard;
  bool told = false;
  for (const auto& [level, word] : outcome.Wait(kRefusalWordWait)) {
    if (!word) {
      unheard.insert(level);
    } else if (*word != sLxSuccess) {
      CommandLine().AddError(TakeErrorText(CommandLine(), *word) + OnLevels({level}));
      told = true;
    }
  }
  if (!unheard.empty()) return RunFailure(TakeErrorText(CommandLine(), status) + OnLevels(unheard));
  return told ? false : TakeFailure(status);
}

// The controller's "queued" is not the router's "made": each level taken must be heard of as
// made; a refusal names the router's reason, and a level with no word in time is no success.
bool CTakeCommandProcessor::ConfirmMade(CTakeOutcome& outcome) {
  bool made = true;
  for (const auto& [level, status] : outcome.Wait(kTakeOutcomeWait)) {
    if (status == sLxSuccess) continue;
    made = false;
    const std::string where = OnLevels({level});
    if (status) {
      CommandLine().AddError(TakeErrorText(CommandLine(), *status) + where);
    } else {
      CommandLine().AddError("TAKE: no word from the router" + where + " within " +
                             std::to_string(kTakeOutcomeWait.count() / 1000) + " s: not known to be made");
    }
  }
  return made;
}

bool CTakeCommandProcessor::Execute() {
  CEECPProtocolClient* client = CommandLine().GetClient();
  ILxDevNotifySource2Itf* source = CommandLine().GetDevNotifySource();
  if (client == nullptr || source == nullptr) return RunFailure("TAKE: no connection to the system.");
  const std::set<std::int32_t> levels = LevelsTaken();
  if (levels.empty()) return RunFailure("TAKE: " + CommandLine().DeviceName(m_srcDevice) + " has no level to take to " +
                                        CommandLine().DeviceName(m_dstDevice) + ".");
  CTakeOutcome outcome(*source, m_dstDevice, m_srcDevice, levels);
  if (const LxStatus registered = outcome.Register(); registered != sLxSuccess) {
    return RunFailure("TAKE: the destination's changes cannot be followed : (" + std::to_string(registered) + "} " +
                      CommandLine().LongErrorText(registered));
  }
  const auto user = static_cast<std::int32_t>(CommandLine().GetUserID());
  const LxTakeFlags flags = TakeFlags(m_sourceMaster, m_broadcast);
  std::int32_t status = sLxSuccess;
  if (m_srcLevel > 0) {
    std::vector<LxStatus> perTake;
    LxStatus overall = sLxFailed;
    const HRESULT hr = client->TakeByMode(user, m_dstDevice, lxbTrue,
                                          {LxDevTakeData2{m_dstLevel, m_srcDevice, m_srcLevel, tmLxAutomatic, flags}},
                                          &perTake, &overall);
    status = RequestStatus(hr, perTake, overall);
  } else {
    status = client->DeviceSimpleTake(user, tmLxAutomatic, flags, m_dstDevice, m_srcDevice);
  }
  if (status != sLxSuccess) return ReportRefusal(outcome, levels, status);
  if (!ConfirmMade(outcome)) return false;
  TakeSucceeded();
  return true;
}

// ---- STATUS -----------------------------------------------------------------------------------

std::string CXPTStatusCommandProcessor::Usage() {
  return UsageEntry("STATUS DST", {"Displays current XPT status of a given destination.", "\tDST\tDestination Name or ID"});
}

bool CXPTStatusCommandProcessor::ParseArguments() {
  if (!HasArgument(1)) return ParseFailure("Not enough arguments for XPT status command.");
  m_dstDevice = IdOrName(1, kDeviceTable);
  return m_dstDevice > 0 || ParseFailure("STATUS: bad destination " + Argument(1) + ".");
}

bool CXPTStatusCommandProcessor::Execute() {
  CEECPProtocolClient* client = CommandLine().GetClient();
  if (client == nullptr) return RunFailure("STATUS: no connection to the system.");
  // Every level of the destination, not its primary one only.
  std::vector<EECPSimpleStatus> levels{EECPSimpleStatus{.lDevID = m_dstDevice, .bDestination = false}};
  if (!client->DeviceSimpleStatus(levels)) return RunFailure("Error getting XPT status.");
  if (levels.empty())
    return RunFailure("STATUS: the controller knows no destination " + CommandLine().DeviceName(m_dstDevice) + ".");
  std::ostream& out = Out();
  out << "STATUS OF DESTINATION " << CommandLine().DeviceName(m_dstDevice) << ":\n";
  out << std::setw(kStatusColumn) << "DST LEVEL" << std::setw(kStatusColumn) << "SRC LEVEL"
      << std::setw(kStatusColumn) << "SOURCE" << '\n';
  for (const EECPSimpleStatus& level : levels) {
    out << std::setw(kStatusColumn) << CommandLine().LevelName(level.lVLID) << std::setw(kStatusColumn)
        << CommandLine().LevelName(level.lSrcVLID) << std::setw(kStatusColumn)
        << CommandLine().DeviceName(level.lSrcDevID) << '\n';
  }
  return true;
}

// ---- LPR --------------------------------------------------------------------------------------

std::string CLPRCommandProcessor::Usage() {
  return UsageEntry("LPR DST LEVEL USER-ID [L]|[P]|[R]",
                    {"\tDST\tDestination Name or ID to Lock/Protect/Release", "\tLEVEL\tVirtual Level Name or ID.",
                     "\tUSER-ID\tUser ID to associate with the lock/protect/release.",
                     "\t[L]|[P]|[R]\t[L]ock, [P]rotect, or [R]elease"});
}

bool CLPRCommandProcessor::ParseArguments() {
  if (!HasArgument(4)) return ParseFailure("Not enough arguments for LX4000 L/P/R command.");
  m_dstDevice = IdOrName(1, kDeviceTable);
  m_level = IdOrName(2, kLevelTable);
  m_userId = NumberArgument(3);
  m_operation = Argument(4).empty() ? 'R' : UpperAscii(Argument(4)).front();
  if (m_dstDevice <= 0) return ParseFailure("LPR: bad destination " + Argument(1) + ".");
  if (m_level <= 0) return ParseFailure("LPR: bad level " + Argument(2) + ".");
  return m_userId >= 0 || ParseFailure("LPR: bad user " + Argument(3) + ".");
}

bool CLPRCommandProcessor::Execute() {
  CEECPProtocolClient* client = CommandLine().GetClient();
  if (client == nullptr) return RunFailure("LPR: no connection to the system.");
  std::vector<LxStatus> perEntry;
  LxStatus overall = sLxFailed;
  const HRESULT hr = client->SetLockProtect(
      m_userId, {LxLPRSetData{m_dstDevice, m_level, Operation(m_operation), ddLxDestination}}, &perEntry, &overall);
  // A refused lock must not pass for done.
  const std::int32_t status = RouterSideStatus(RequestStatus(hr, perEntry, overall));
  if (status == sLxSuccess) return true;
  return RunFailure("Error executing L/P/R : (" + std::to_string(status) + "} " + CommandLine().LongErrorText(status) +
                    " on " + CommandLine().DeviceName(m_dstDevice) + " level " + CommandLine().LevelName(m_level));
}

// ---- WAIT -------------------------------------------------------------------------------------

std::string CWaitCommandProcessor::Usage() {
  return UsageEntry("WAIT DURATION",
                    {"Pauses execution for a specific length of time.", "\tDURATION\tNumber of milliseconds to wait."}, 1);
}

bool CWaitCommandProcessor::ParseArguments() {
  m_durationMs = NumberArgument(1);
  if (m_durationMs <= 0) return ParseFailure("WAIT: bad duration " + (HasArgument(1) ? Argument(1) : "(none)") + ".");
  return true;
}

bool CWaitCommandProcessor::Execute() {
  CommandLine().WaitServingTimers(CommandTimers::Clock::now() + std::chrono::milliseconds(m_durationMs));
  return true;
}

}  // namespace lx::cli
