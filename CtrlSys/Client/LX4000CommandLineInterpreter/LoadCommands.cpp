#include "LX4000CommandLineInterpreter/LoadCommands.h"

#include <fstream>

#include "LX4000CommandLineInterpreter/RouterDirectCommands.h"

namespace lx::cli {

namespace {

constexpr const char* kCompareFile = "dev_id_compare.txt";

}  // namespace

// ---- SPIT -------------------------------------------------------------------------------------

CSpitCommandProcessor::~CSpitCommandProcessor() { Stop(); }

void CSpitCommandProcessor::Stop() {
  if (m_timer != 0) CommandLine().Timers().Stop(std::exchange(m_timer, 0));
}

std::string CSpitCommandProcessor::Usage() {
  return UsageEntry("SPIT DURATION [TAKES PER MESSAGE]",
                    {"Causes the LX4000 to execute random takes for a given duration.",
                     "\tDURATION\tNumber of seconds to run.  0 = Infinite",
                     "\t[TAKES PER MESSAGE]\tOptional, the number of switches to package into each message sent."},
                    1);
}

bool CSpitCommandProcessor::ParseArguments() {
  if (HasArgument(1) && NumberArgument(1) != 0) m_durationSeconds = NumberArgument(1);
  if (HasArgument(2) && NumberArgument(2) != 0) m_perMessage = NumberArgument(2);
  if (m_durationSeconds < 0) return ParseFailure("SPIT: bad duration " + Argument(1) + ".");
  if (m_perMessage > CRtrRangeTakeCmd::kMaxCount) {
    return ParseFailure("SPIT: bad takes per message " + Argument(2) + " (at most " +
                        std::to_string(CRtrRangeTakeCmd::kMaxCount) + ").");
  }
  return true;
}

bool CSpitCommandProcessor::Execute() {
  m_timer = CommandLine().Timers().Start(kPeriod, [this] { SendRandomTakes(); });
  const auto now = CommandTimers::Clock::now();
  if (m_durationSeconds != 0) m_end = now + std::chrono::seconds(m_durationSeconds);
  m_random.seed(static_cast<std::uint32_t>(now.time_since_epoch().count()));
  CEECPProtocolClient* client = CommandLine().GetClient();
  std::vector<EECPPhysLevelDims> levels;
  if (client != nullptr) client->GetPhysLevelDims(levels);
  // Only levels with inputs and outputs can be switched.
  for (const EECPPhysLevelDims& level : levels) {
    if (level.lFirstInput <= level.lLastInput && level.lFirstOutput <= level.lLastOutput) m_levels.push_back(level);
  }
  return true;
}

void CSpitCommandProcessor::SendRandomTakes() {
  CEECPProtocolClient* client = CommandLine().GetClient();
  if (client != nullptr && !m_levels.empty() && m_perMessage > 0) {
    std::vector<LxRtrTakeData2> takes;
    for (std::int32_t i = 0; i < m_perMessage; ++i) {
      const EECPPhysLevelDims& level = m_levels[m_random() % m_levels.size()];
      const auto pick = [this](std::int32_t first, std::int32_t last) {
        return first + static_cast<std::int32_t>(m_random() % (static_cast<std::uint32_t>(last - first) + 1));
      };
      const std::int32_t source = pick(level.lFirstInput, level.lLastInput);
      takes.push_back({level.lLevelID, source, pick(level.lFirstOutput, level.lLastOutput), tmLxAutomatic, {}});
    }
    std::vector<LxStatus> statuses;
    LxStatus overall = sLxFailed;
    client->TakeByMode(static_cast<std::int32_t>(CommandLine().GetUserID()), takes, &statuses, &overall);
    statuses.resize(takes.size(), overall == sLxSuccess ? sLxFailed : overall);
    for (std::size_t i = 0; i < takes.size(); ++i) {
      if (statuses[i] != sLxSuccess) {
        CommandLine().AddError("Error executing take : (" + std::to_string(statuses[i]) + "} " +
                               CommandLine().LongErrorText(statuses[i]));
        continue;
      }
      CommandLine().CountTake();
      Out() << "Executed take : SRC(" << takes[i].lSrcPort << ") to DST(" << takes[i].lDstPort << ") on LEVEL("
            << takes[i].lPhysLevelID << ").\n";
    }
  }
  if (m_end && CommandTimers::Clock::now() >= *m_end) Stop();
}

// ---- LX4KVTLXPTCMP ----------------------------------------------------------------------------

CLX4000VirtualXPTsCompare::~CLX4000VirtualXPTsCompare() {
  if (m_timer != 0) CommandLine().Timers().Stop(m_timer);
}

std::string CLX4000VirtualXPTsCompare::Usage() {
  return UsageEntry("LX4KVTLXPTCMP NAMESET INTERVAL",
                    {"Imports source mnemonics from a file and alters mnemonic of LX4000 name sets.",
                     "\tNAMESET\tName Set number to import into (n >= 513)",
                     "\tINTERVAL\tNumber of seconds to wait between checks"});
}

bool CLX4000VirtualXPTsCompare::ParseArguments() {
  if (!HasArgument(2)) return ParseFailure("Unable to parse arguments to LX4K VIRTUAL XPTS command.");
  m_nameSet = NumberArgument(1);
  m_intervalSeconds = NumberArgument(2);
  if (m_intervalSeconds < 0) return ParseFailure("LX4KVTLXPTCMP: bad interval " + Argument(2) + ".");
  return true;
}

bool CLX4000VirtualXPTsCompare::Execute() {
  m_timer = CommandLine().Timers().Start(std::chrono::seconds(m_intervalSeconds), [this] { CompareAndPost(); });
  return true;
}

std::map<std::int32_t, std::string> CLX4000VirtualXPTsCompare::WantedNames() {
  std::map<std::int32_t, std::string> wanted;
  std::ifstream in(kCompareFile);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() <= 1) break;  // the list ends at its first empty line
    if (line.front() == '\t') continue;
    const std::int32_t device = ReadNumber(line.substr(0, line.find('\t')));
    const std::size_t lastTab = line.rfind('\t');
    const std::int32_t key = ReadNumber(lastTab == std::string::npos ? line : line.substr(lastTab + 1));
    CEECPProtocolClient* client = CommandLine().GetClient();
    std::vector<EECPSimpleStatus> status{EECPSimpleStatus{.lDevID = device, .bDestination = true}};
    // A destination the controller does not know has no entry, and no name to post.
    if (client == nullptr || !client->DeviceSimpleStatus(status) || status.empty()) {
      CommandLine().AddError(client == nullptr ? "Unable to retrieve port information."
                                               : "Error getting XPT status from within LX4000VirtualXPTsCompare().");
      Out() << "Could not find mnemonics for nameset.\n";
      continue;
    }
    wanted.emplace(key, CommandLine().DeviceName(status.front().lSrcDevID));
  }
  return wanted;
}

void CLX4000VirtualXPTsCompare::CompareAndPost() {
  std::map<std::int32_t, std::string> changes;
  for (const auto& [key, name] : WantedNames()) {
    const auto posted = m_posted.find(key);
    if (posted == m_posted.end() || posted->second != name) changes[key] = name;
  }
  if (changes.empty()) {
    Out() << "No changes necessary\n\n";
    return;
  }
  for (const auto& [key, name] : changes) m_posted[key] = name;
  CommandLine().PostMnemonics(m_nameSet, changes, "Posting changes to LX4000\n\n");
}

}  // namespace lx::cli
