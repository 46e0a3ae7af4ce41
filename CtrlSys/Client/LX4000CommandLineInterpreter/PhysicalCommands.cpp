#include "LX4000CommandLineInterpreter/PhysicalCommands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "Platform/Paths/InstallPaths.h"
#include "Platform/Sys/AtomicFile.h"

namespace lx::cli {

namespace {

constexpr std::size_t kOutputsPerRow = 8;
constexpr std::size_t kOutputsPerRouter = 512;
constexpr const char* kSnapshotFolder = "/bin/STATUSX";
constexpr const char* kSnapshotFile = "crosspoints.xml";

std::string Attribute(const char* name, std::int32_t value) {
  return std::string(" ") + name + "=\"" + std::to_string(value) + "\"";
}

void OpenSection(std::ostringstream& xml, std::int32_t router, std::int32_t level) {
  xml << "<Router" << Attribute("ID", router) << ">\n<PhysLevel" << Attribute("ID", level) << ">\n";
}

}  // namespace

// ---- PTAKE ------------------------------------------------------------------------------------

std::string CPhysTakeCommandProcessor::Usage() {
  return UsageEntry("PTAKE SRC LEVEL DST [--B] [--SM]",
                    {"Switches physical input SRC to physical output DST on LEVEL", "\tSRC\tPhysical Input to switch",
                     "\tLEVEL\tPhysical level to switch", "\tDST\tPhysical output to switch",
                     "\t--B\t[Optional] Use Machine Control Broadcast Mode",
                     "\t--SM\t[Optional] Use Machine Control Source Master Mode"});
}

bool CPhysTakeCommandProcessor::ParseArguments() {
  if (!HasArgument(3)) return ParseFailure("Not enough arguments for physical take command.");
  m_srcPort = NumberOrUnset(1);
  m_level = NumberOrUnset(2);
  m_dstPort = NumberOrUnset(3);
  if (m_srcPort < 0) return ParseFailure("PTAKE: bad source port " + Argument(1) + ".");
  if (m_level <= 0) return ParseFailure("PTAKE: bad level " + Argument(2) + ".");
  if (m_dstPort < 0) return ParseFailure("PTAKE: bad destination port " + Argument(3) + ".");
  m_broadcast = OptionGiven("--B");
  m_sourceMaster = OptionGiven("--SM");
  return true;
}

bool CPhysTakeCommandProcessor::Execute() {
  CEECPProtocolClient* client = CommandLine().GetClient();
  if (client == nullptr) return RunFailure("PTAKE: no connection to the system.");
  LxRtrTakeData2 take{m_level, m_srcPort, m_dstPort, tmLxAutomatic, {}};
  take.oTakeFlags.cMCRouterFlag = static_cast<std::int8_t>(MachineControlFlag(m_sourceMaster, m_broadcast));
  std::vector<LxStatus> perTake;
  LxStatus overall = sLxFailed;
  const HRESULT hr = client->TakeByMode(static_cast<std::int32_t>(CommandLine().GetUserID()), {take}, &perTake, &overall);
  const std::int32_t status = RequestStatus(hr, perTake, overall);
  if (status != sLxSuccess) return TakeFailure(status);
  TakeSucceeded();
  return true;
}

// ---- level status -----------------------------------------------------------------------------

std::optional<LevelCrosspoints> CLevelStatusCommand::ReadLevel(std::int32_t level, const char* levelSuffix) {
  CEECPProtocolClient* client = CommandLine().GetClient();
  std::vector<EECPPhysLevelDims> dims;
  if (client == nullptr || client->GetPhysLevelDims(dims) != sLxSuccess || dims.empty()) {
    RunFailure("ERROR - could not retrieve physical level dimensions.");
    return std::nullopt;
  }
  const auto found = std::find_if(dims.begin(), dims.end(), [&](const EECPPhysLevelDims& d) { return d.lLevelID == level; });
  if (found == dims.end()) {
    RunFailure("Could not find level ID " + std::to_string(level) + levelSuffix);
    return std::nullopt;
  }
  const std::int64_t count = std::int64_t{found->lLastOutput} - found->lFirstOutput + 1;
  if (count < 0 || count > kMaxLevelOutputs) {
    RunFailure("ERROR - level " + std::to_string(level) + " reports " + std::to_string(count) + " outputs.");
    return std::nullopt;
  }
  std::vector<LxRtrPort2> outputs;
  for (std::int64_t port = found->lFirstOutput; port <= found->lLastOutput; ++port) {
    outputs.push_back({level, static_cast<std::int32_t>(port)});
  }
  std::vector<LxOutputXPT> xpts;
  LxStatus status = sLxFailed;
  const HRESULT hr = client->GetXPTForOutputs(outputs, &xpts, &status);
  // The client marks the outputs whose part of the answer did not come.
  const bool allAnswered = xpts.size() == outputs.size() &&
                           std::none_of(xpts.begin(), xpts.end(), [](const LxOutputXPT& x) {
                             return x.eOutputStatus == sLxUnknownSWError;
                           });
  if (FAILED(hr) || !allAnswered) {
    RunFailure("ERROR - could not retrieve physical crosspoint status.");
    return std::nullopt;
  }
  if (status != sLxSuccess) {
    RunFailure("Error retrieving status : (" + std::to_string(status) + "} " + CommandLine().LongErrorText(status));
    return std::nullopt;
  }
  LevelCrosspoints result{found->lFirstOutput, {}, {}};
  for (const LxOutputXPT& x : xpts) {
    result.inputs.push_back(x.lInput);
    result.statuses.push_back(x.eOutputStatus);
  }
  return result;
}

bool CLevelStatusCommand::AllKnown(const LevelCrosspoints& level, std::size_t first, std::size_t last,
                                   const std::string& command) {
  const auto begin = level.statuses.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = level.statuses.begin() + static_cast<std::ptrdiff_t>(last);
  const auto unknown = std::find_if(begin, end, [](LxStatus s) { return s != sLxSuccess; });
  if (unknown == end) return true;
  const auto count = std::count_if(unknown, end, [](LxStatus s) { return s != sLxSuccess; });
  return RunFailure(command + ": the input of " + std::to_string(count) + " of " + std::to_string(end - begin) +
                    " outputs is not known yet: (" + std::to_string(*unknown) + "} " +
                    CommandLine().LongErrorText(*unknown));
}

// ---- PSTATUS ----------------------------------------------------------------------------------

std::string CPhysXPTStatusCommandProcessor::Usage() {
  return UsageEntry("PSTATUS LEVEL", {"Displays current XPT status of a given level.", "\tLEVEL\tPhysical level ID"});
}

bool CPhysXPTStatusCommandProcessor::ParseArguments() {
  if (!HasArgument(1)) return ParseFailure("Not enough arguments for physical XPT status command.");
  m_level = NumberArgument(1);
  if (m_level <= 0) return ParseFailure("PSTATUS: bad level " + Argument(1) + ".");
  return true;
}

bool CPhysXPTStatusCommandProcessor::Execute() {
  const std::optional<LevelCrosspoints> level = ReadLevel(m_level, "");
  if (!level) return false;
  std::ostream& out = Out();
  out << "CROSSPOINT STATUS FOR LEVEL ID " << m_level << '\n';
  for (std::size_t row = 0; row < level->inputs.size(); row += kOutputsPerRow) {
    const std::int64_t first = level->firstOutput + static_cast<std::int64_t>(row);
    out << std::left << std::setw(12) << (std::to_string(first) + "-" + std::to_string(first + kOutputsPerRow - 1));
    for (std::size_t i = row; i < std::min(row + kOutputsPerRow, level->inputs.size()); ++i) {
      // An output whose input is not known shows a mark, never a number read as a crosspoint.
      out << ' ' << std::setw(8) << (level->statuses[i] == sLxSuccess ? std::to_string(level->inputs[i]) : "?");
    }
    out << std::right << '\n';
  }
  return AllKnown(*level, 0, level->inputs.size(), "PSTATUS");
}

// ---- STATUSX ----------------------------------------------------------------------------------

std::string CStatusXPT::Usage() {
  return UsageEntry(
      "STATUSX PHYSLVL STRT END RTR1 PHYS1 EXTND -RTR2 -PHYS2",
      {"Takes XPT status of physical level and a range of ports and generates a 'crosspoint.xml' file."
       " Range from START to END [START<END]. Snapshot needs to be saved to \"STATUSX\" in the snapshot folder."
       " Router1/2 and PhysLevel1/2 are user defined for the new crosspoint file.",
       " Extended: 1=not extened, 2=is extened. If you enter 2, -RTR2 and -PHYS2 are required. If the range"
       " you are taking does not span 2 routers, enter dummy variables.",
       "\tPhys_LEVEL\tRange_Start\tRange_End\tRouterID1\tPhysLevel1\tExtended\tRouter2\tPhysLevel2"});
}

bool CStatusXPT::ParseArguments() {
  if (!HasArgument(6)) return ParseFailure("Not enough arguments for STATUSX command.");
  m_level = NumberArgument(1);
  m_rangeStart = NumberArgument(2);
  m_rangeEnd = NumberArgument(3);
  m_router1 = NumberArgument(4);
  m_physLevel1 = NumberArgument(5);
  m_extended = NumberArgument(6);
  const char* extendedMessage =
      "You entered that the router is extended, you need to enter a second RouterID and PhysLevel";
  if (m_extended == 2) {
    if (!HasArgument(8)) return ParseFailure(extendedMessage);
    m_router2 = NumberArgument(7);
    m_physLevel2 = NumberArgument(8);
  } else if (m_extended != 0 && m_extended != 1) {
    return ParseFailure(extendedMessage);
  }
  if (m_extended == 0) return ParseFailure("STATUSX: bad extended flag " + Argument(6) + " (1 or 2).");
  if (m_level <= 0 || m_router1 <= 0 || m_physLevel1 <= 0) {
    return ParseFailure("STATUSX: the level, router and physical level must be above 0.");
  }
  if (m_rangeStart <= 0 || m_rangeEnd < m_rangeStart) {
    return ParseFailure("STATUSX: bad range " + Argument(2) + " to " + Argument(3) + ".");
  }
  return true;
}

bool CStatusXPT::Execute() {
  const std::string folder = InstallRoot() + kSnapshotFolder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::optional<LevelCrosspoints> level = ReadLevel(m_level, "\t");
  if (!level) return false;
  const auto outputs = static_cast<std::int32_t>(level->inputs.size());
  if (outputs == 0) return RunFailure("STATUSX: level " + std::to_string(m_level) + " has no outputs.");
  if (m_rangeEnd > outputs) {
    m_rangeEnd = outputs;
    Out() << "RangeEnd was past the number of outputs, resized to the end of outputs...\n";
  }
  if (m_rangeStart > outputs) {
    m_rangeStart = outputs;
    Out() << "RangeStart was past the number of outputs, resized to number of outputs...\n";
  }
  if (!AllKnown(*level, static_cast<std::size_t>(m_rangeStart - 1), static_cast<std::size_t>(m_rangeEnd), "STATUSX")) {
    return false;
  }
  const std::vector<std::int32_t> range(level->inputs.begin() + (m_rangeStart - 1), level->inputs.begin() + m_rangeEnd);
  const std::string xml = CrosspointSnapshotXml(range, m_router1, m_physLevel1, m_extended == 2, m_router2, m_physLevel2);
  const std::string path = folder + "/" + kSnapshotFile;
  if (ReplaceFileContent(path, xml) != AtomicWriteResult::kWritten) return RunFailure("STATUSX: could not write " + path + ".");
  return true;
}

std::string CrosspointSnapshotXml(const std::vector<std::int32_t>& inputs, std::int32_t router1,
                                  std::int32_t physLevel1, bool split, std::int32_t router2,
                                  std::int32_t physLevel2) {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\"?>\n<CrosspointSnapshot>\n";
  OpenSection(xml, router1, physLevel1);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (split && i == kOutputsPerRouter) {
      xml << "</PhysLevel>\n</Router>\n";
      OpenSection(xml, router2, physLevel2);
    }
    xml << "<Output" << Attribute("OutputPortNumber", static_cast<std::int32_t>(i + 1))
        << Attribute("InputPortNumber", inputs[i]) << Attribute("InputLPRStatus", 1) << Attribute("InputLPRUser", 0)
        << Attribute("OutputLPRStatus", 3) << Attribute("OutputLPRUser", 0) << "> </Output>\n";
  }
  xml << "</PhysLevel>\n</Router>\n</CrosspointSnapshot>\n";
  return xml.str();
}

}  // namespace lx::cli
