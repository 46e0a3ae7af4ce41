#include "LX4000CommandLineInterpreter/SystemRangeTake.h"

#include <algorithm>

#include "LX4000CommandLineInterpreter/RouterDirectCommands.h"
#include "Utilities/EECP/EECPBuffer.h"
#include "Utilities/EECP/EECPMessages.h"

namespace lx::cli {

std::string CLX4000RangeTakeCmdProcessor::Usage() {
  return UsageEntry("4K_RANGETAKE SRC DST LEVEL COUNT [TAKES PER MESSAGE]",
                    {"Switches physical input SRC to physical output DST on LEVEL",
                     "\tSRC\tStarting Physical Input to switch", "\tDST\tStarting Physical output to switch",
                     "\tLEVEL\tPhysical level to switch", "\tCOUNT\tNumber of switches to send",
                     "\t[TAKES PER MESSAGE]\tOptional, the number of switches to package into each message sent."});
}

bool CLX4000RangeTakeCmdProcessor::ParseArguments() {
  if (!HasArgument(4)) return ParseFailure("Not enough arguments for LX4000 range take command.");
  m_firstSrc = NumberOrUnset(1);
  m_firstDst = NumberOrUnset(2);
  m_level = NumberOrUnset(3);
  m_count = NumberOrUnset(4);
  if (NumberArgument(5) != 0) m_perMessage = NumberArgument(5);
  if (m_firstSrc < 0) return ParseFailure("4K_RANGETAKE: bad source port " + Argument(1) + ".");
  if (m_firstDst < 0) return ParseFailure("4K_RANGETAKE: bad destination port " + Argument(2) + ".");
  if (m_level < 1) return ParseFailure("4K_RANGETAKE: bad level " + Argument(3) + ".");
  if (m_count <= 0 || m_count > CRtrRangeTakeCmd::kMaxCount) {
    return ParseFailure("4K_RANGETAKE: bad count " + Argument(4) + " (1 to " +
                        std::to_string(CRtrRangeTakeCmd::kMaxCount) + ").");
  }
  // A size below 1 sends the whole series as one list.
  const std::int32_t perMessage = m_perMessage < 1 ? m_count : std::min(m_perMessage, m_count);
  const std::size_t most = lx::eecp::MostItemsInOneFrame(lx::eecp::RtrTakeRequest{}, lx::eecp::RtrTakeItem{});
  if (static_cast<std::size_t>(perMessage) > most) {
    return ParseFailure("4K_RANGETAKE: " + std::to_string(perMessage) + " takes in one message are more than a " +
                        "client-protocol frame of " + std::to_string(lx::eecp::kMaxFrameLength) + " bytes holds (" +
                        std::to_string(most) + " at most).");
  }
  return true;
}

bool CLX4000RangeTakeCmdProcessor::Execute() {
  CEECPProtocolClient* client = CommandLine().GetClient();
  if (client == nullptr) return RunFailure("4K_RANGETAKE: no connection to the system.");
  bool allDone = true;
  std::vector<LxRtrTakeData2> list;
  for (std::int32_t i = 0; i < m_count; ++i) {
    list.push_back({m_level, m_firstSrc + i, m_firstDst + i, tmLxAutomatic, {}});
    if (static_cast<std::int32_t>(list.size()) == m_perMessage || i == m_count - 1) {
      allDone = SendList(*client, list) && allDone;
      list.clear();
    }
  }
  return allDone;
}

bool CLX4000RangeTakeCmdProcessor::SendList(CEECPProtocolClient& client, const std::vector<LxRtrTakeData2>& takes) {
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  client.TakeByMode(static_cast<std::int32_t>(CommandLine().GetUserID()), takes, &statuses, &overall);
  // A take the answer does not confirm counts as failed with the overall status.
  statuses.resize(takes.size(), overall == sLxSuccess ? sLxFailed : overall);
  bool allDone = true;
  for (std::size_t i = 0; i < takes.size(); ++i) {
    if (statuses[i] != sLxSuccess) {
      allDone = false;
      CommandLine().AddError("Error executing take : (" + std::to_string(statuses[i]) + "} " +
                             CommandLine().LongErrorText(statuses[i]));
      continue;
    }
    Out() << "Successfully sent take SRC=" << takes[i].lSrcPort << " DST=" << takes[i].lDstPort
          << " LEVEL=" << takes[i].lPhysLevelID << '\n';
    CommandLine().CountTake();
  }
  return allDone;
}

}  // namespace lx::cli
