/*
 * Turns control database rows into one SonyR80Params for each usable R80. ReadSonyDBParams drives
 * the work: it selects this host's application rows, takes address and station ID from the setup
 * text, lets the application text override the station ID, then adds level slots, options and
 * level numbers. The parsers are plain substring searches without shared state and hand their
 * results back through output pointers or return values. The own-level lookup is passed in as a
 * callback, so ParseAppParams itself makes no database call. The setup text has to be parsed
 * first, because that lookup needs the R80's address.
 */
#include "ExternalItf/LxSonyROT16SBus/SonyParams.h"

#include <arpa/inet.h>

#include <cctype>
#include <climits>

#include "Platform/Sys/ComputerName.h"
#include "Utilities/Db/LxDbUtils.h"

namespace lx::sbus {
namespace {

constexpr const char* kLevelListKey = "LS={";
// A level comes back once for each RouterControl row of its router, so the same ID can appear in
// several rows.
constexpr const char* kPhysLevelNumberQuery =
    "SELECT PhysLevel.PhysLevel_ID, PhysLevel_Number from PhysLevel JOIN Router ON PhysLevel_Router = Router_ID "
    "JOIN RouterControl on RouterControl_Router = Router_ID JOIN ControlPoint on RouterControl_ControlPoint = ControlPoint_ID ";
// The R80's own routers: their levels and their control points' setup texts, whose address is
// compared with the R80's in full (a pattern on the text would also take 10.0.0.10 for 10.0.0.1).
constexpr const char* kR80RouterLevelsQuery =
    "SELECT PhysLevel.PhysLevel_ID, PhysLevel_Number, ControlPoint_SetupParams from PhysLevel JOIN Router ON PhysLevel_Router = Router_ID "
    "JOIN RouterControl on RouterControl_Router = Router_ID JOIN ControlPoint on RouterControl_ControlPoint = ControlPoint_ID "
    "WHERE Router_Name LIKE '%SonyR80%'";

// The decimal number at `at` as atoi reads it (blanks, a sign, digits; 0 without digits), held
// within the 32-bit range.
std::int64_t ReadNumber(const std::string& text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::int64_t value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    // Holding the value at 2147483648, one above INT32_MAX, keeps long digit runs from overflowing
    // 64 bits and still lets "-2147483648" come out exactly. The return line trims the positive
    // case to 2147483647.
    value = std::min<std::int64_t>(value * 10 + (text[at] - '0'), std::int64_t{INT32_MAX} + 1);
  }
  return negative ? -value : std::min<std::int64_t>(value, INT32_MAX);
}

// The number after the first "SSID=" (else "SSID:"), when either is there.
std::optional<std::uint32_t> FindStationId(const std::string& text) {
  std::size_t at = text.find("SSID=");
  if (at == std::string::npos) at = text.find("SSID:");
  if (at == std::string::npos) return std::nullopt;
  // Both markers are five characters long, hence the shared offset. A marker without digits yields
  // 0 and still counts as found, and a negative number wraps: "SSID=-1" becomes 4294967295.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(ReadNumber(text, at + 5)));
}

// The address after the first "E,", up to the next comma, at most 15 characters.
std::optional<std::string> FindAddress(const std::string& setup) {
  const std::size_t at = setup.find("E,");
  if (at == std::string::npos) return std::nullopt;
  const std::size_t start = at + 2;
  const std::size_t end = setup.find(',', start);
  return setup.substr(start, std::min((end == std::string::npos ? setup.size() : end) - start, kMaxR80IpText));
}

void Log(const SbusLogSink& log, LxLocalLogMode level, const std::string& text) {
  if (log) log(level, text);
}

// The level list after "LS={" up to "}" or the end: slots in order, 0 an empty slot.
void ReadLevelList(const std::string& app, std::size_t at, const std::optional<std::set<std::int32_t>>& ownLevels,
                   SonyR80Params* record) {
  // "LS={12,0,15}" gives slot 0 level 12, slot 1 empty and slot 2 level 15. In "LS={12,0,12}"
  // slots 0 and 2 both lead to level 12, while physLevelToSlot keeps slot 0, because emplace does
  // not replace an entry.
  std::int32_t slot = 0;
  while (at < app.size() && app[at] != '}') {
    // Anything but a digit separates numbers and uses up no slot, so "12,,15" fills slots 0 and 1.
    // Only a written 0 leaves a slot empty.
    if (!std::isdigit(static_cast<unsigned char>(app[at]))) {
      ++at;
      continue;
    }
    std::int64_t level = 0;
    for (; at < app.size() && std::isdigit(static_cast<unsigned char>(app[at])); ++at) {
      level = std::min<std::int64_t>(level * 10 + (app[at] - '0'), INT32_MAX);
    }
    const auto id = static_cast<std::int32_t>(level);
    if (id == 0) {
      record->slotToPhysLevel.emplace(slot++, 0);
      continue;
    }
    // A level of the R80's own routers is entered as 0. Without a readable set, every listed level
    // is entered as 1.
    record->physLevelEnabled.emplace(id, ownLevels && ownLevels->contains(id) ? 0 : 1);
    record->physLevelToSlot.emplace(id, slot);
    record->slotToPhysLevel.emplace(slot++, id);
  }
}

// Options are found anywhere in the application text, and some depend on others: "BF" and "CSV"
// count only beside "VM", and "VNM" only when "N=" is present, since its absence returns early.
// "VNM" does not contain "VM", so it does not switch on the virtual map by itself.
void ReadOptions(const std::string& address, const std::string& app, SonyR80Params* record, const SbusLogSink& log) {
  const auto say = [&](const std::string& text) { Log(log, llmLxWarnings, address + text); };
  if (app.find("VM") != std::string::npos) {
    record->virtualMap = true;
    say(" :Sony Virtual Map Copy - Enabled.");
    if (app.find("BF") != std::string::npos) {
      record->useBinFile = true;
      say(" :Sony Virtual Map use local binary file - Enabled.");
    }
    if (app.find("CSV") != std::string::npos) {
      record->createCsv = true;
      say(" :Sony Virtual Map create CSV file copy - Enabled.");
    }
  }
  const std::size_t names = app.find("N=");
  if (names == std::string::npos) {
    record->sendNames = false;
    record->numNames = 0;
    say(" :NO MNEMONICS will be sent!! ");
    return;
  }
  // A count of zero or less changes neither field, so both keep the values the record came with.
  // ReadNumber's upper limit makes the cast below lossless.
  if (const std::int64_t count = ReadNumber(app, names + 2); count > 0) {
    record->sendNames = true;
    record->numNames = static_cast<std::uint32_t>(count);
    say(" :MNEMONICS set " + std::to_string(count) + " will be sent.");
  }
  if (app.find("VNM") != std::string::npos) {
    record->namesByVirtualMap = true;
    say(" :Send Names (MNEMONICS) using Virtual Mapping - Enabled.");
  }
}


std::optional<std::set<std::int32_t>> ReadR80OwnLevels(const std::string& address) {
  const auto levels = ReadR80RouterLevels(address);
  // A failed read stays distinct from an empty set, which means that the R80 has no routers of its
  // own.
  if (!levels) return std::nullopt;
  std::set<std::int32_t> ids;
  for (const auto& [id, number] : *levels) ids.insert(id);
  return ids;
}

std::map<std::int32_t, std::int32_t> ReadPhysLevelNumbers() {
  std::map<std::int32_t, std::int32_t> numbers;
  LxIntTable rows;
  if (CLxDbUtils::ReadIntTable(nullptr, kPhysLevelNumberQuery, 2, &rows) == sLxSuccess) {
    // Repeated rows for one level collapse here to the first. A failed query leaves the map empty
    // and does not reject the record.
    for (const auto& row : rows) numbers.emplace(row[0], row[1]);
  }
  return numbers;
}

}  // namespace

std::optional<std::map<std::int32_t, std::int32_t>> ReadR80RouterLevels(const std::string& address) {
  LxDataset rows;
  std::map<std::int32_t, std::int32_t> levels;
  const LxStatus status = CLxDbUtils::ReadDataset(nullptr, kR80RouterLevelsQuery, &rows);
  // No matching router is a valid answer and gives an empty map; only a real read failure gives
  // nothing.
  if (status == sLxEmptyRecordSet) return levels;
  if (status != sLxSuccess) return std::nullopt;
  for (const auto& row : rows) {
    // A setup text without "E," yields no address and therefore never equals the one asked for.
    // Both sides go through FindAddress, so they are cut to the same length before the comparison.
    if (row.size() >= 3 && FindAddress(row[2].m_strValue) == address) levels.emplace(row[0].m_lValue, row[1].m_lValue);
  }
  return levels;
}

std::uint32_t R80AddressOf(const std::string& text) {
  in_addr address{};
  // inet_pton takes only the full four-part form, so "10.0.0" or a text with a leading blank ends
  // as kNoR80Address.
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1 ? address.s_addr : kNoR80Address;
}

bool ParseControlPointParams(const std::string& setup, std::uint32_t* ssid, std::string* address, const SbusLogSink& log) {
  // Each output is written as soon as its own part is found, so after a false return one of them
  // may already have changed.
  const std::optional<std::uint32_t> station = FindStationId(setup);
  if (station) {
    *ssid = *station;
  } else {
    Log(log, llmLxErrors, "Cannot find Secondary Station ID");
  }
  const std::optional<std::string> ip = FindAddress(setup);
  if (ip) {
    *address = *ip;
  } else {
    Log(log, llmLxErrors, "Cannot find R80 IP Address");
  }
  if (station && ip) {
    Log(log, llmLxSystemEvents, "Found R80 IP: " + *ip + " with SSID: " + std::to_string(*station));
  } else if (ip) {
    Log(log, llmLxErrors, "Cannot find SSID for R80:" + *ip);
  } else if (station) {
    Log(log, llmLxErrors, "Cannot find R80 IP Address for SSID:" + std::to_string(*station));
  } else {
    Log(log, llmLxErrors, "Cannot find R80 IP Address or SSID - control point params = " + setup);
  }
  return station && ip;
}

bool ParseAppParams(const std::string& address, const std::string& app, std::uint32_t* ssid, SonyR80Params* record,
                    const R80OwnLevels& ownLevels, const SbusLogSink& log) {
  record->virtualMap = record->namesByVirtualMap = record->useBinFile = record->createCsv = false;
  // The control point's ID stays in place when this text names none. The replacement happens
  // before the level list is looked for, so it holds even when the call returns false.
  if (const std::optional<std::uint32_t> station = FindStationId(app)) *ssid = *station;
  const std::size_t list = app.find(kLevelListKey);
  if (list == std::string::npos) return false;
  // The offset 4 is the length of "LS={" and must follow any change to kLevelListKey. An empty
  // callback is treated like a failed read.
  ReadLevelList(app, list + 4, ownLevels ? ownLevels() : std::nullopt, record);
  // A list without a level, such as "LS={0,0}", is still a success, but the options are not read
  // and the virtual map flags stay false.
  if (record->physLevelToSlot.empty()) {
    Log(log, llmLxWarnings, address + " :No levels found: NO LOCAL ROUTERS under LX4000 available for SONY control!! ");
    return true;
  }
  ReadOptions(address, app, record, log);
  return true;
}

bool ReadSonyDBParams(std::vector<SonyR80Params>* records, const SbusLogSink& log) {
  records->clear();
  // The applications whose control point belongs to this computer's host row.
  const std::string query =
      "select ap.App_ID, ap.App_ControlPoint, ap.App_Params, ap.App_LocalLogMode, cp.ControlPoint_SetupParams "
      "from App ap join ControlPoint cp on ap.App_ControlPoint = cp.ControlPoint_ID "
      "join Host h on h.Host_ID = cp.ControlPoint_Host where ap.App_Name like 'SonyROT16' and h.Host_Name = " +
      CLxDbUtils::QuoteLiteral(GetComputerName());
  LxDataset rows;
  if (CLxDbUtils::ReadDataset(nullptr, query, &rows) != sLxSuccess || rows.empty()) {
    Log(log, llmLxErrors, "Unable to find Sony params in DB");
    return false;
  }
  for (const auto& row : rows) {
    if (row.size() < 5) continue;
    SonyR80Params record;
    record.appId = row[0].m_lValue;
    record.controlPointId = row[1].m_lValue;
    std::uint32_t ssid = 0;
    if (!ParseControlPointParams(row[4].m_strValue, &ssid, &record.r80Ip, log)) {
      Log(log, llmLxErrors, "Unable to parse Control point params");
      continue;
    }
    // A text that is no address does not drop the row; r80Addr then holds kNoR80Address.
    record.r80Addr = R80AddressOf(record.r80Ip);
    const std::string address = record.r80Ip;
    if (!ParseAppParams(address, row[2].m_strValue, &ssid, &record, [&address] { return ReadR80OwnLevels(address); }, log)) {
      Log(log, llmLxErrors, "Unable to parse app params-cannot find level");
      continue;
    }
    // Stored only now because ParseAppParams may have replaced the control point's station ID.
    record.ssid = ssid;
    record.physLevelNumbers = ReadPhysLevelNumbers();
    records->push_back(std::move(record));
  }
  return !records->empty();
}

}  // namespace lx::sbus
