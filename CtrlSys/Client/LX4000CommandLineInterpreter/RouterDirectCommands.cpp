#include "LX4000CommandLineInterpreter/RouterDirectCommands.h"

#include "Platform/Sys/TickCount.h"

namespace lx::cli {

namespace {

constexpr std::uint32_t kRouterTimeoutMs = 2000;

std::string LxepStatusText(std::uint32_t code) {
  CEnetConnLxepStatus status;
  status.m_status = static_cast<std::int32_t>(code);
  std::string text;
  GetStatusText(status, text);
  return text;
}

std::string DescribeTake(const lxeprtr::TakeRecord& take) {
  return "{ " + std::to_string(take.level) + " : " + std::to_string(take.input) + " : " +
         std::to_string(take.output) + " }";
}

}  // namespace

bool CRouterTakeCommand::SendTakes(CEnetConnLxepRtr& router, const std::vector<lxeprtr::TakeRecord>& takes) {
  std::vector<std::uint32_t> results;
  std::uint32_t marker = 0;
  CEnetConnLxepStatus status;
  const bool answered = router.PerformTake(takes, results, marker, status, kRouterTimeoutMs);
  std::string reason;
  GetStatusText(status, reason);
  bool allDone = true;
  for (std::size_t i = 0; i < takes.size(); ++i) {
    if (i < results.size() && results[i] == 0) {
      CommandLine().CountTake();
      continue;
    }
    allDone = false;
    if (i < results.size()) {
      CommandLine().AddError("Error executing take : " + DescribeTake(takes[i]) + " : " + LxepStatusText(results[i]) + ".");
    } else {
      CommandLine().AddError("Error executing take : " + DescribeTake(takes[i]) + " : {" + std::to_string(status.m_status) +
                             "} {" + std::to_string(status.m_errorId) + "} " + (answered ? "no answer" : reason) + ".");
    }
  }
  return allDone;
}

// ---- RTAKE ------------------------------------------------------------------------------------

std::string CRtrTakeCmdProcessor::Usage() {
  return UsageEntry("RTAKE SRC LEVEL DST",
                    {"Switches physical input SRC to physical output DST on LEVEL", "\tSRC\tPhysical Input to switch",
                     "\tLEVEL\tPhysical level to switch", "\tDST\tPhysical output to switch"});
}

bool CRtrTakeCmdProcessor::ParseArguments() {
  if (!HasArgument(3)) return ParseFailure("Not enough arguments for router take command.");
  m_srcPort = NumberOrUnset(1);
  m_level = NumberOrUnset(2);
  m_dstPort = NumberOrUnset(3);
  if (m_srcPort < 0) return ParseFailure("RTAKE: bad source port " + Argument(1) + ".");
  if (m_level <= 0) return ParseFailure("RTAKE: bad level " + Argument(2) + ".");
  if (m_dstPort < 0) return ParseFailure("RTAKE: bad destination port " + Argument(3) + ".");
  return true;
}

bool CRtrTakeCmdProcessor::Execute() {
  CEnetConnLxepRtr* router = CommandLine().GetRouterConnection();
  if (router == nullptr) return RunFailure("RTAKE: no router connection.");
  const lxeprtr::TakeRecord take{static_cast<std::uint32_t>(m_level), 0, static_cast<std::uint32_t>(m_srcPort),
                                 static_cast<std::uint32_t>(m_dstPort)};
  if (!SendTakes(*router, {take})) return false;
  Out() << "TAKE SUCCEEDED\n";
  return true;
}

// ---- RANGETAKE --------------------------------------------------------------------------------

std::string CRtrRangeTakeCmd::Usage() {
  return UsageEntry("RANGETAKE SRC DST LEVEL COUNT NUMBER [--R]",
                    {"Switches physical input SRC to physical output DST on LEVEL",
                     "\tSRC\tStarting Physical Input to switch", "\tDST\tStarting Physical output to switch",
                     "\tLEVEL\tPhysical level to switch", "\tCOUNT\tNumber of switches to send",
                     "\tNUMBER\tNumber of switches to send per message", "\t--R\t[Optional] Reverse the take range"});
}

bool CRtrRangeTakeCmd::ParseArguments() {
  if (!HasArgument(4)) return ParseFailure("Not enough arguments for router range take command.");
  m_firstSrc = NumberArgument(1);
  m_firstDst = NumberArgument(2);
  m_level = NumberArgument(3);
  m_count = NumberArgument(4);
  if (HasArgument(5)) m_perMessage = NumberArgument(5);
  if (m_firstSrc < 0) return ParseFailure("RANGETAKE: bad source port " + Argument(1) + ".");
  if (m_firstDst < 0) return ParseFailure("RANGETAKE: bad destination port " + Argument(2) + ".");
  if (m_level < 0) return ParseFailure("RANGETAKE: bad level " + Argument(3) + ".");
  if (m_count <= 0 || m_count > kMaxCount) {
    return ParseFailure("RANGETAKE: bad count " + Argument(4) + " (1 to " + std::to_string(kMaxCount) + ").");
  }
  m_reverse = OptionGiven("--R");
  return true;
}

bool CRtrRangeTakeCmd::Execute() {
  CEnetConnLxepRtr* router = CommandLine().GetRouterConnection();
  if (router == nullptr) return RunFailure("RANGETAKE: no router connection.");
  const std::uint32_t start = GetTickCount();
  bool allDone = true;
  std::vector<lxeprtr::TakeRecord> list;
  for (std::int32_t i = 0; i < m_count; ++i) {
    const std::int64_t dst = m_reverse ? std::int64_t{m_firstDst} + m_count - 1 - i : std::int64_t{m_firstDst} + i;
    list.push_back({static_cast<std::uint32_t>(m_level), 0, static_cast<std::uint32_t>(std::int64_t{m_firstSrc} + i),
                    static_cast<std::uint32_t>(dst)});
    if (static_cast<std::int32_t>(list.size()) == m_perMessage || i == m_count - 1) {
      allDone = SendTakes(*router, list) && allDone;
      list.clear();
    }
  }
  Out() << "Elapsed time for routes ( " << m_count << ", " << m_perMessage << " ) = " << (GetTickCount() - start) << '\n';
  return allDone;
}

}  // namespace lx::cli
