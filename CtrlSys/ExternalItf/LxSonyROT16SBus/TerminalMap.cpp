/*
 * Keeps the two-way map between an R80's virtual and physical terminals and saves it to disk.
 * Entries come from assignment frames, from a saved binary file or one at a time, and all of them
 * pass through SetLocked, which maintains both directions. After each frame AfterRecordsLocked
 * reports progress and writes the files once the physical side reaches its complete size. Public
 * methods that touch the maps take m_lock, directly or through the method they call; helpers
 * ending in "Locked" rely on the caller holding it. Lookups then translate a key in either
 * direction.
 */
#include "ExternalItf/LxSonyROT16SBus/TerminalMap.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lx::sbus {
namespace {

// One saved entry is the virtual key followed by the physical key, four bytes each.
constexpr std::size_t kRecordSize = 8;
// Four leading bytes plus kLevels triples of three bytes: 4 + 8 * 3 = 28. These constants have to
// change together.
constexpr std::size_t kAssignRecordSize = 28;
constexpr std::size_t kAssignRecordsOffset = 5;
constexpr std::size_t kLevels = 8;
constexpr std::size_t kTermsPerStep = 1024;
constexpr std::uint32_t kRecordLogEvery = 32;
constexpr std::uint32_t kFullRequestCount = 2048;
// Every distinct key fits: 65536 terminals x 8 levels x 2 types, one record each. A bigger file
// is not a map this service wrote.
constexpr std::uintmax_t kMaxMapFileSize = 65536ULL * 8 * 2 * kRecordSize;

std::uint32_t LittleEndian(const std::uint8_t* at) {
  // Assembling the value byte by byte makes the file independent of the host's byte order: 01 02
  // 00 00 reads as 513. The casts come before the shifts because a byte would otherwise be
  // promoted to a signed int, which a shift by 24 can overflow.
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void PutLittleEndian(std::uint32_t value, char* at) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i));
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

std::string TermLevel(CSonyR80TermEncode key) { return std::to_string(key.Terminal()) + "-" + std::to_string(key.Level()); }

// Replaces `path` with `content` as a whole: a reader never sees half a map.
bool WriteFileAtomically(const std::string& path, const std::string& content) {
  // The temporary file lies beside the target, so the rename normally stays within one file system
  // and can replace the old file in a single step.
  const std::string temporary = path + ".tmp";
  {
    // The inner scope closes the stream before the rename. Without it, the file would be renamed
    // while still open.
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Buffered data is pushed out here so that a full disk, for example, shows in the stream state
    // before the old file is replaced.
    file.flush();
    if (!file) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  return !error;
}

}  // namespace

std::vector<std::pair<std::uint32_t, std::uint32_t>> ParseVMapRecords(std::span<const std::uint8_t> bytes) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> records;
  records.reserve(bytes.size() / kRecordSize);
  // An incomplete entry at the end is ignored: 20 bytes give two records and leave four bytes
  // unread.
  for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    records.emplace_back(LittleEndian(bytes.data() + at), LittleEndian(bytes.data() + at + 4));
  }
  return records;
}

R80TerminalMap::R80TerminalMap(TerminalMapSettings settings, SbusLogSink log)
    : m_settings(std::move(settings)), m_log(std::move(log)) {}

std::string R80TerminalMap::BinFilePath() const {
  // No separator is added, so the folder setting has to end with one: "/data/" and station 3 give
  // "/data/LxSonyR80VMapID3.bin". The station ID keeps the files of several R80s apart.
  return m_settings.folder + "LxSonyR80VMapID" + std::to_string(m_settings.ssid) + ".bin";
}

std::string R80TerminalMap::CsvFilePath() const {
  return m_settings.folder + "LxSonyR80VMapID" + std::to_string(m_settings.ssid) + ".csv";
}

void R80TerminalMap::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_log) m_log(level, text);
}

void R80TerminalMap::Reset() {
  const std::lock_guard lock(m_lock);
  m_virtToPhys.clear();
  m_physToVirt.clear();
  m_physAssignRecords = 0;
}

bool R80TerminalMap::SetVirtualMap(CSonyR80TermEncode virtualKey, CSonyR80TermEncode physicalKey) {
  const std::lock_guard lock(m_lock);
  return SetLocked(virtualKey.Value(), physicalKey.Value());
}

bool R80TerminalMap::SetLocked(std::uint32_t virtualKey, std::uint32_t physicalKey) {
  // A later assignment replaces the earlier one for the same virtual key.
  m_virtToPhys[virtualKey] = physicalKey;
  // Physical terminal 0 stands for no assignment. It is kept in the forward map but not in the
  // reverse one, where unassigned virtual terminals would otherwise overwrite each other under the
  // same keys. When several virtual keys share a real physical key, the last one entered is the
  // one found in reverse.
  if (CSonyR80TermEncode::FromValue(physicalKey).Terminal() != 0) m_physToVirt[physicalKey] = virtualKey;
  return true;
}

// Stores the whole records of one frame and returns their number, not the running total. Each
// record describes one virtual terminal and assigns a physical terminal to each of its eight
// levels.
std::uint32_t R80TerminalMap::ParsePhysAssignDataXfr(std::span<const std::uint8_t> frame) {
  const std::lock_guard lock(m_lock);
  std::uint32_t records = 0;
  // The check also keeps the unsigned subtraction below from wrapping on a short frame. With 61
  // bytes, (61 - 5) / 28 gives two records; bytes beyond the last whole record are ignored.
  if (frame.size() >= 6) {
    records = static_cast<std::uint32_t>((frame.size() - kAssignRecordsOffset) / kAssignRecordSize);
    std::uint16_t previousTerminal = 0;
    for (std::uint32_t r = 0; r < records; ++r) {
      const std::uint8_t* record = frame.data() + kAssignRecordsOffset + r * kAssignRecordSize;
      const bool destination = record[1] != 0;
      const CSonyR80TermEncode virtualTerminal(record[2], record[3], 1, destination);
      // Only neighbouring records are compared, and a repeat is merely logged; its assignments are
      // still stored. As the comparison starts from 0, a first record for terminal 0 is logged
      // too.
      if (virtualTerminal.Terminal() == previousTerminal) Log(llmLxSystemEvents, "****Duplicate terminal ID");
      previousTerminal = virtualTerminal.Terminal();
      for (std::size_t i = 0; i < kLevels; ++i) {
        // The triples begin after the four leading bytes. The last one, i = 7, covers bytes 25 to
        // 27 and so ends exactly with the record. Index i belongs to virtual level i + 1, and the
        // record's destination flag applies to both keys.
        const std::uint8_t* triple = record + 4 + 3 * i;
        SetLocked(CSonyR80TermEncode(virtualTerminal.Terminal(), static_cast<int>(i + 1), destination).Value(),
                  CSonyR80TermEncode(triple[0], triple[1], triple[2], destination).Value());
      }
      ++m_physAssignRecords;
    }
  }
  // Runs even when the frame held no record, so a short frame can also trigger a progress line or
  // another attempt at writing the files.
  AfterRecordsLocked();
  return records;
}

// The progress lines, and the files once the map is complete.
void R80TerminalMap::AfterRecordsLocked() {
  const std::string received = "Received " + std::to_string(m_physAssignRecords) + " Total Cmd17 Responses";
  if (m_physAssignRecords % kRecordLogEvery == 0) Log(llmLxDebug, received);
  if (m_physAssignRecords >= kFullRequestCount) Log(llmLxDebug, received);
  const std::size_t physical = m_physToVirt.size();
  // The step counter stops the size line from repeating while the map stays at one size: at 1024
  // entries 0 < 1 logs once, and the next frame finds 1 < 1 false. An empty map also divides
  // evenly, but 0 < 0 keeps it silent.
  if (physical % kTermsPerStep == 0 && physical != kCompleteTerminalMap &&
      static_cast<std::size_t>(m_mapSizeSteps) < physical / kTermsPerStep) {
    LogSizesLocked();
    ++m_mapSizeSteps;
  }
  // Once the binary file is written, later frames stop here. After a failed write the flag stays
  // false, so the next frame tries again if the size is still the complete one.
  if (physical != kCompleteTerminalMap || m_binWritten) return;
  if (m_settings.useBinFile) m_binWritten = WriteBinLocked();
  // Without useBinFile the flag is never set here, so neither the CSV file nor the closing line
  // follows, whatever createCsv says.
  if (!m_binWritten) return;
  if (m_settings.createCsv && !m_csvWritten) m_csvWritten = WriteCsvLocked();
  Log(llmLxSystemEvents, ">>>Finished Creating/Writing Virtual Map");
}

bool R80TerminalMap::ReadR80VMapFile() {
  const std::lock_guard lock(m_lock);
  constexpr const char* kWho = "CSonyR80Object::ReadR80VMapFile";
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(BinFilePath(), error);
  // A missing or empty file is an ordinary case and returns false without a log line.
  if (error || size == 0) return false;
  Log(llmLxSystemEvents, "R80 VMap file size " + std::to_string(size));
  // The limit is 65536 * 8 * 2 * 8 = 8388608 bytes and is checked before the allocation, so a
  // wrong file cannot demand a huge buffer.
  if (size > kMaxMapFileSize) {
    Log(llmLxErrors, std::string(kWho) + " -- R80VMap file too large to be a map");
    return false;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    Log(llmLxErrors, std::string(kWho) + " -- can't allocate memory to read R80VMap file");
    return false;
  }
  std::ifstream file(BinFilePath(), std::ios::binary);
  // Fewer bytes than the size measured above count as a failure. Up to this point the maps are
  // untouched, so a false return leaves them as they were.
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    Log(llmLxErrors, std::string(kWho) + " -- Try-Catch Block Error  d");
    return false;
  }
  // Entries are merged into the present maps, which are not cleared first.
  for (const auto& [virtualKey, physicalKey] : ParseVMapRecords(bytes)) SetLocked(virtualKey, physicalKey);
  Log(llmLxSystemEvents, "R80VMap Created from file");
  // The CSV copy is made here regardless of createCsv, and its failure does not change the result.
  WriteCsvLocked();
  return true;
}

bool R80TerminalMap::CreateR80VMapBinFile() {
  const std::lock_guard lock(m_lock);
  // A direct request ignores useBinFile and leaves m_binWritten alone, so AfterRecordsLocked may
  // still write the file later.
  return WriteBinLocked();
}

bool R80TerminalMap::CreateR80VMapCsvFile() {
  const std::lock_guard lock(m_lock);
  return WriteCsvLocked();
}

bool R80TerminalMap::WriteBinLocked() {
  Log(llmLxSystemEvents, "CSonyR80Object::CreateR80VMapBinFile:Creating R80 VMap file");
  // Only the forward map is saved, because SetLocked rebuilds the reverse one on loading. Two
  // entries make 16 bytes; an empty map makes an empty file, which ReadR80VMapFile declines to
  // load.
  std::string content(m_virtToPhys.size() * kRecordSize, '\0');
  std::size_t at = 0;
  for (const auto& [virtualKey, physicalKey] : m_virtToPhys) {
    PutLittleEndian(virtualKey, content.data() + at);
    PutLittleEndian(physicalKey, content.data() + at + 4);
    at += kRecordSize;
  }
  if (!WriteFileAtomically(BinFilePath(), content)) {
    Log(llmLxErrors, " --!!!Failure to creat R80 VMap BIN File");
    return false;
  }
  Log(llmLxSystemEvents, " --Write of R80 VMap BIN Complete");
  return true;
}

bool R80TerminalMap::WriteCsvLocked() {
  Log(llmLxSystemEvents, "CSonyR80Object::CreateR80VMapCSV_File:Creating R80 VMap CSV file");
  std::ostringstream text;
  text << "#PhysicalToVirtualTerminalMap\n"
       << "#Phys Encode (key), Vir Encode,Term Type Dest=1 Src=0,PTerm-Lvl,VTerm-Lvl\n";
  for (const auto& [physicalValue, virtualValue] : m_physToVirt) {
    const auto physical = CSonyR80TermEncode::FromValue(physicalValue);
    const auto virtualKey = CSonyR80TermEncode::FromValue(virtualValue);
    text << Hex(physicalValue) << ',' << Hex(virtualValue) << ',' << physical.Type() << ',' << TermLevel(physical) << ','
         << TermLevel(virtualKey) << '\n';
  }
  text << "#VirtualToPhysicalTerminalMap\n"
       << "#Vir Encode (key), Phys Encode,Term Type Dest=1 Src=0,VTerm-Lvl,PTerm-Lvl\n";
  // Virtual keys without a physical terminal appear only in this section, since the reverse map
  // has no entry for them. The type column is taken from the physical key in both sections.
  for (const auto& [virtualValue, physicalValue] : m_virtToPhys) {
    const auto physical = CSonyR80TermEncode::FromValue(physicalValue);
    const auto virtualKey = CSonyR80TermEncode::FromValue(virtualValue);
    text << Hex(virtualValue) << ',' << Hex(physicalValue) << ',' << physical.Type() << ',' << TermLevel(virtualKey) << ','
         << TermLevel(physical) << '\n';
  }
  if (!WriteFileAtomically(CsvFilePath(), text.str())) {
    Log(llmLxErrors, " --!!!Failure to create R80 VMap CSV File");
    return false;
  }
  Log(llmLxSystemEvents, " --Write of R80 VMap CSV Complete");
  return true;
}

std::int32_t R80TerminalMap::LogVirtualMapSizes() {
  const std::lock_guard lock(m_lock);
  return LogSizesLocked();
}

std::int32_t R80TerminalMap::LogSizesLocked() {
  Log(llmLxSystemEvents, "****Virtual, Physical Map sizes are :  P:" + std::to_string(m_physToVirt.size()) +
                             "  V:" + std::to_string(m_virtToPhys.size()));
  // The result is the size of the virtual map alone, although the line logs both.
  return static_cast<std::int32_t>(m_virtToPhys.size());
}

// True means a usable partner was found. `value` may be null when only the answer matters, and it
// is left unchanged when the key is missing.
bool R80TerminalMap::GetKeyValueTermIDPair(TermLookup direction, CSonyR80TermEncode key, CSonyR80TermEncode* value) {
  const std::lock_guard lock(m_lock);
  const auto describe = [&key] {
    return "TermType: " + std::to_string(key.Type()) + ", Level: " + std::to_string(key.Level()) +
           ", TermID: " + std::to_string(key.Terminal()) + " ";
  };
  if (direction == TermLookup::kVirtualToPhysical) {
    if (const auto found = m_virtToPhys.find(key.Value()); found != m_virtToPhys.end()) {
      // The stored value is handed out before the terminal is checked, so for an unassigned key
      // the caller gets false together with a changed `value`.
      if (value != nullptr) value->SetValue(found->second);
      if (CSonyR80TermEncode::FromValue(found->second).Terminal() != 0) return true;
    }
    Log(llmLxSystemEvents, ">>>No Physical Value of Virtual Key " + describe());
    return false;
  }
  if (direction == TermLookup::kPhysicalToVirtual) {
    if (const auto found = m_physToVirt.find(key.Value()); found != m_physToVirt.end()) {
      if (value != nullptr) value->SetValue(found->second);
      return true;
    }
    Log(llmLxSystemEvents, ">>>No Virtual Value of Phys Key " + describe());
    return false;
  }
  Log(llmLxErrors, "!!!Invalid eEncode direction in getR80KeyValueTermIDPair! ");
  return false;
}

std::uint16_t R80TerminalMap::NameTerminal(bool destination, std::uint16_t port) {
  CSonyR80TermEncode found;
  // Names are looked up through level 1 only. When there is no reverse entry, or it leads to
  // virtual terminal 0, the physical port number itself is used. The lookup takes m_lock, so this
  // method does not.
  if (GetKeyValueTermIDPair(TermLookup::kPhysicalToVirtual, {port, 1, destination}, &found) && found.Terminal() != 0) {
    return found.Terminal();
  }
  return port;
}

std::size_t R80TerminalMap::PhysicalCount() const {
  // Reading the size also needs the lock, because a frame may be adding entries on another thread.
  const std::lock_guard lock(m_lock);
  return m_physToVirt.size();
}

std::size_t R80TerminalMap::VirtualCount() const {
  const std::lock_guard lock(m_lock);
  return m_virtToPhys.size();
}

std::uint32_t R80TerminalMap::RecordCount() const {
  const std::lock_guard lock(m_lock);
  return m_physAssignRecords;
}

}  // namespace lx::sbus
