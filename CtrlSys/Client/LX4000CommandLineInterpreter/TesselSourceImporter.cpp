/*
 * Copies source names from another controller into a name set whenever its list changes. Execute
 * only starts a timer, and each tick runs ImportSources, which fetches the list, compares its
 * checksum with the stored one, parses the names, joins them to devices through the router's ports
 * and posts the result. A step that yields nothing ends that tick early and leaves the timer
 * running. Between ticks the only memory of the last list is the checksum file.
 */
#include "LX4000CommandLineInterpreter/TesselSourceImporter.h"

#include <fstream>
#include <sstream>

#include "LX4000CommandLineInterpreter/FtpFetch.h"
#include "Platform/Text/TextCodec.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/Db/LxDbUtils.h"

namespace lx::cli {

namespace {

constexpr const char* kChecksumFile = "tqzsum";
constexpr const char* kSourceListPath = "/route_db/RT_SRCS";
constexpr std::uint32_t kBroadcast = 0xFFFFFFFFu;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline splits at the line feed only, so the carriage return of a CR LF ending is removed
    // here; otherwise it would end up in the name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

CTesselSourceImporter::~CTesselSourceImporter() {
  // The timer's callback holds a bare pointer to this object, so it must not outlive it. Zero
  // means Execute never started one.
  if (m_timer != 0) CommandLine().Timers().Stop(m_timer);
}

std::string CTesselSourceImporter::Usage() {
  return UsageEntry("TQZIMP IPADDR NAMESET ROUTER INTERVAL",
                    {"Imports source mnemonics from and Tessel controller into LX4000 name sets.",
                     "\tIPADDR\tIP address of the Tessel controller.", "\tNAMESET\tName Set number to import into",
                     "\tROUTER\tRouter ID to match names to in the LX4000",
                     "\tINTERVAL\tNumber of seconds to wait between checks"});
}

bool CTesselSourceImporter::ParseArguments() {
  const char* refusal = "Unable to parse arguments to TQZIMP command.";
  if (!HasArgument(4)) return ParseFailure(refusal);
  const std::optional<std::uint32_t> address = ParseDottedIPv4(Argument(1));
  m_nameSet = NumberArgument(2);
  m_router = NumberArgument(3);
  m_intervalSeconds = NumberArgument(4);
  if (!address || *address == kBroadcast) return ParseFailure(std::string(refusal) + " Bad address " + Argument(1) + ".");
  if (m_nameSet == 0) return ParseFailure(std::string(refusal) + " Bad name set " + Argument(2) + ".");
  if (m_intervalSeconds < 0) return ParseFailure(std::string(refusal) + " Bad interval " + Argument(4) + ".");
  m_address = *address;
  return true;
}

bool CTesselSourceImporter::Execute() {
  m_timer = CommandLine().Timers().Start(std::chrono::seconds(m_intervalSeconds), [this] { ImportSources(); });
  return true;
}

void CTesselSourceImporter::ImportSources() {
  const std::string url = "ftp://" + FormatDottedIPv4(m_address) + kSourceListPath;
  std::string error;
  const std::optional<std::string> list = FetchByFtp(url, FtpLimits{}, &error);
  if (!list) {
    Out() << "Could not fetch " << url << ": " << error << '\n';
    return;
  }
  // The database is read and names are posted only for a changed list, so an unchanged one costs
  // just the fetch and the sum.
  if (!SourcesChanged(*list)) return;
  const std::map<std::int32_t, std::string> names = ParseSourceList(*list);
  if (names.empty()) return;
  const std::map<std::int32_t, std::int32_t> ports = LoadPortDevices();
  std::map<std::int32_t, std::string> byDevice;
  // The map is walked in ascending entry order, which the emplace below relies on: if entries 4
  // and 9 are both ports of device 40, the name of entry 4 is posted. An entry without a port on
  // this router is dropped.
  for (const auto& [entry, name] : names) {
    const auto port = ports.find(entry);
    if (port != ports.end()) byDevice.emplace(port->second, Latin1ToUtf8(name));  // the lowest entry keeps it
  }
  CommandLine().PostMnemonics(m_nameSet, byDevice, "Posting changes to LX4000\n");
}

// Entries are numbered by counting headers, not by the number inside the brackets. The lines
// "[11]", "N=CAM 1", "[00]", "[12]", "N=VTR" give 1 = "CAM 1" and 3 = "VTR": the header "[00]"
// uses up number 2 but gets no name.
std::map<std::int32_t, std::string> CTesselSourceImporter::ParseSourceList(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  std::map<std::int32_t, std::string> names;
  std::int32_t entry = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() <= 3 || line[0] != '[') continue;
    ++entry;
    // The entry has been counted by now, so skipping it keeps the later numbers in step with the
    // ports. A header on the last line has no name line to read.
    if (line[1] == '0' || i + 1 == lines.size()) continue;
    const std::string& nameLine = lines[++i];  // part of this header, never a header itself
    const std::size_t equals = nameLine.find('=');
    // Only the first equals sign splits, so "N=A=B" gives "A=B"; a line without one is the name as
    // a whole.
    names[entry] = equals == std::string::npos ? nameLine : nameLine.substr(equals + 1);
  }
  return names;
}

std::int32_t CTesselSourceImporter::Checksum(const std::string& text) {
  std::uint32_t sum = 0;
  // The sum is unsigned so that overflow wraps in a defined way. The cast to signed char fixes the
  // sign on every platform: the bytes 0x41 and 0xE9 add 65 and -23, giving 42.
  for (char c : text) sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  return static_cast<std::int32_t>(sum);
}

bool CTesselSourceImporter::SourcesChanged(const std::string& text) {
  Out() << "Examining Tessel sources for changes\n";
  std::int32_t stored = 0;
  {
    // The inner block closes the reader before the same file is truncated for writing. A missing
    // or empty file leaves the stored sum at 0.
    std::ifstream in(kChecksumFile);
    std::string first;
    if (in >> first) stored = ReadNumber(first);
  }
  const std::int32_t sum = Checksum(text);
  if (sum == stored) return false;
  std::ofstream(kChecksumFile, std::ios::trunc) << sum;
  return true;
}

std::map<std::int32_t, std::int32_t> CTesselSourceImporter::LoadPortDevices() {
  const std::string sql =
      "SELECT L.PhysLevel_ID, L.PhysLevel_Number, C.PhysConn_PhysLevelPort, C.PhysConn_VirtualLevel, "
      "C.PhysConn_PhysLevelPortDir, C.PhysConn_Device FROM PhysConn C, Device D, LevelSetDetail S, PhysLevel L "
      "WHERE C.PhysConn_PhysLevelPortDir = 1 AND D.Device_ID = C.PhysConn_Device "
      "AND S.LevelSetDetail_LevelSet = D.Device_LevelSet AND S.LevelSetDetail_VirtualLevel = C.PhysConn_VirtualLevel "
      "AND L.PhysLevel_ID = S.LevelSetDetail_PhysLevel AND L.PhysLevel_Router = " +
      std::to_string(m_router) + " ORDER BY L.PhysLevel_ID, C.PhysConn_PhysLevelPort";
  LxIntTable rows;
  std::map<std::int32_t, std::int32_t> ports;
  if (CLxDbUtils::ReadIntTable(nullptr, sql, 6, &rows) != sLxSuccess) {
    CommandLine().AddError("Unable to retrieve port information.");
    return ports;
  }
  // The rows come sorted by physical level and emplace ignores a port already present, so the
  // lowest level wins: port 7 with device 40 on level 3 and device 41 on level 5 maps to 40.
  for (const std::vector<std::int32_t>& row : rows) ports.emplace(row[2], row[5]);
  return ports;
}

}  // namespace lx::cli
