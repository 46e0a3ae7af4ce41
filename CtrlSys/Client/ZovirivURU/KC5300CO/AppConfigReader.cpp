/*
 * Turns the text of a client configuration file into entries of a Configuration, one line at a
 * time. ConfigFileLines splits and converts the bytes; ParseLine then looks up a line's first word
 * in kKeywords and passes the rest, wrapped in a Line, to the handler named there. Handlers write
 * straight into the Configuration, so entries from lines before a bad one stay, and some also
 * register categories or devices with the source name filter. Begin has to come before each
 * further file, since the multi-destination keywords are refused until FILE_TYPE and then VERSION
 * have been accepted.
 */
#include "AppConfigReader.h"

#include <algorithm>
#include <optional>

#include "Platform/Text/TextCodec.h"

namespace lx::kc5300 {

namespace {

// Salvo indexes run from 1 to 128 inclusive and, unlike display indexes, keep the file's numbering
// as the map key: 128 is stored under 128, while 0 and 129 are dropped without a message.
constexpr std::int32_t kFirstSalvoIndex = 1;
constexpr std::int32_t kLastSalvoIndex = 128;
// An ID that CategoryIndexEntry accepts without asking the database for a name and does not add to
// the source filter.
constexpr std::int32_t kUserCategory = -2;

// Display indexes are 1-based in the file and 0-based in the tables.
std::int32_t DisplayIndex(std::int32_t inFile) { return inFile > 0 ? inFile - 1 : inFile; }

bool IsSalvoIndex(std::int32_t index) { return index >= kFirstSalvoIndex && index <= kLastSalvoIndex; }

// Case matters: "TRUE" gives true, while "true", "1" or an empty word gives false, with no
// message.
bool Boolean(const std::string& word) { return word == "TRUE"; }

struct NamedButton {
  const char* word;
  Button button;
};
constexpr NamedButton kButtonWords[] = {
    {"SRC_LOCK", Button::SrcLock},         {"SRC_PROTECT", Button::SrcProtect},
    {"DST_LOCK", Button::DstLock},         {"DST_PROTECT", Button::DstProtect},
    {"PRESET_RELEASE", Button::PresetRelease}, {"HOLD", Button::Hold},
    {"SAVE_PRESETS", Button::SavePresets}, {"CLEAR_PRESETS", Button::ClearPresets},
    {"LEVEL_MAP", Button::LevelMap},       {"CHOP", Button::Chop},
    {"REVERSE", Button::McReverse},        {"BROADCAST", Button::McBroadcast},
};

struct NamedPage {
  const char* word;
  Page page;
};
constexpr NamedPage kPageWords[] = {
    {"X-Y", Page::XY}, {"MULTI_DEST", Page::MultiDest}, {"SALVO", Page::Salvo}, {"USER_CATEGORY_CONFIG", Page::UserCategory}};

struct NamedTakeMode {
  const char* word;
  LxTakeMode mode;
};
constexpr NamedTakeMode kTakeModeWords[] = {
    {"AUTOMATIC", tmLxAutomatic}, {"SEMIAUTOMATIC", tmLxSemiautomatic}, {"MANUAL", tmLxManual}};

struct NamedFunction {
  const char* word;
  LxUserButtonFunction function;
};
constexpr NamedFunction kFunctionWords[] = {{"CLEAR", ubfLxClear},
                                            {"DEF_STATE", ubfLxDefaultState},
                                            {"FREE_SRC", ubfLxFreeSource},
                                            {"PREV_SRC", ubfLxPreviousSource},
                                            {"QUICK_SRC", ubfLxQuickSource}};

// Compares whole words, case included, and gives a pointer into the constant table, or nullptr.
// Callers pass "" for a missing word, which matches no entry.
template <class Table>
auto FindWord(const Table& table, const std::string& word) -> decltype(&table[0]) {
  for (const auto& entry : table) {
    if (word == entry.word) return &entry;
  }
  return nullptr;
}

}  // namespace

// An empty file gives no lines, an empty line stays as an empty string, and a last line without a
// line end still counts.
std::vector<std::string> ConfigFileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) {
    // getline removes just the line feed, so the carriage return of a CR LF pair has to go here or
    // it would stay part of the returned line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Latin1ToUtf8(line));
  }
  return lines;
}

// The rest of a line after its keyword, read word by word.
class CConfigFileReader::Line {
 public:
  // Keeps a reference to ParseLine's stream, so a Line must not outlive the ParseLine call that
  // made it.
  Line(std::istringstream& in, const char* keyword) : m_in(in), m_keyword(keyword) {}

  // Skips blanks before testing: eof is set only once a read runs into the end, so trailing spaces
  // or tabs would otherwise look like one more value.
  bool AtEnd() {
    m_in >> std::ws;
    return m_in.eof();
  }
  std::optional<std::string> Word() {
    std::string word;
    if (!(m_in >> word)) return std::nullopt;
    return word;
  }
  // A decimal 32-bit integer: nullopt at the end of the line or when the word is no such number.
  std::optional<std::int32_t> Int() {
    std::string word;
    if (!(m_in >> word)) return std::nullopt;
    std::size_t used = 0;
    try {
      const long long value = std::stoll(word, &used, 10);
      // stoll stops at the first character that does not fit, so the count of used characters has
      // to match the word: "12x" uses 2 of 3 and is refused. The wider type leaves room to see
      // that 2147483648 is one past the 32-bit range.
      if (used != word.size() || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
      return static_cast<std::int32_t>(value);
    } catch (const std::exception&) {
      // stoll throws when the word starts with no number or holds one too big even for long long;
      // both read as no value.
      return std::nullopt;
    }
  }
  std::optional<double> Real() {
    std::string word;
    if (!(m_in >> word)) return std::nullopt;
    std::size_t used = 0;
    try {
      const double value = std::stod(word, &used);
      // The whole word has to be used: "1.0" passes and "1.0b" does not.
      return used == word.size() ? std::optional<double>(value) : std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  // From the first non-blank character to the next tab or the end, trailing white space removed.
  std::string TextField() {
    m_in >> std::ws;
    std::string text;
    // Stops at a tab, not at a space, so a salvo name of several words comes back whole.
    std::getline(m_in, text, '\t');
    // With nothing but white space, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased and the result is empty.
    text.erase(text.find_last_not_of(" \t\r\v\f") + 1);
    return text;
  }
  const char* Keyword() const { return m_keyword; }
  std::string Invalid() const { return std::string("Invalid value in ") + m_keyword + " tag"; }

 private:
  std::istringstream& m_in;
  const char* m_keyword;
};

using R = CConfigFileReader;
// The columns are the word, its handler, whether it acts only in the remote file, the message for
// a line without values, and whether a local file shows that message too. The header fixes the
// size at 24; with fewer entries the rest would have a null text, which ParseLine's search would
// compare with a string. Handlers that dereference Word() untested rely on a non-null message
// here.
const R::Keyword R::kKeywords[24] = {
    {"MULTI_DEST_INDEX_ENTRY", &R::MultiDestIndexEntry, false, "Empty MULTI_DEST_INDEX_ENTRY tag", true},
    {"MULTI_DEST_LIMIT", &R::MultiDestLimit, false, "Empty MULTI_DEST_LIMIT tag", true},
    {"VERSION", &R::Version, false, "Empty VERSION tag", true},
    {"FILE_TYPE", &R::FileType, false, "Empty FILE_TYPE tag", true},
    {"XY_TAKE_MODE", &R::XYTakeMode, false, "Empty XY_TAKE_MODE tag", true},
    {"MULTI_DEST_TAKE_MODE", &R::MultiDestTakeMode, false, "Empty MULTI_DEST_TAKE_MODE tag", true},
    {"SYSTEM_SALVO_INDEX_ENTRY", &R::SystemSalvoIndexEntry, true, "Empty System Salvo tag", false},
    {"LOCAL_SALVO_INDEX_ENTRY", &R::LocalSalvoIndexEntry, true, "Empty Local Salvo tag", false},
    {"RELEASE_MODE", &R::ReleaseMode, true, "Empty RELEASE_MODE tag", true},
    {"BUTTON_ACCESS_ENTRY", &R::ButtonAccessEntry, true, "Empty BUTTON_ACCESS_ENTRY tag", true},
    {"CATEGORY_INDEX_ENTRY", &R::CategoryIndexEntry, true, "Empty CATEGORY_INDEX_ENTRY tag", false},
    {"MAGIC_CATEGORY_INDEX_ENTRY", &R::MagicCategoryIndexEntry, true, nullptr, false},
    {"DEFAULT_DST", &R::DefaultDst, true, "Empty DEFAULT_DST tag", true},
    {"HOLD_PRESET_DEFAULT", &R::HoldPresetDefault, true, "Empty HOLD_PRESET_DEFAULT tag", true},
    {"PANEL_ACCESS_ENTRY", &R::PanelAccessEntry, true, "Empty PANEL_ACCESS_ENTRY tag", true},
    {"SAVE_PRESET_DEFAULT", &R::SavePresetDefault, true, "Empty SAVE_PRESET_DEFAULT tag", true},
    {"MC_SRC_IS_MASTER_DEFAULT", &R::McSrcIsMasterDefault, true, "Empty MC_SRC_IS_MASTER_DEFAULT tag", true},
    {"FILTER_SOURCES", &R::FilterSources, true, "Empty FILTER_SOURCES tag", true},
    {"USER_INDEX_ENTRY", &R::UserIndexEntry, true, "Empty USER_INDEX_ENTRY tag", true},
    {"XY_DEVICES_DIM", &R::XYDevicesDim, false, "Empty XY_DEVICES_DIM tag", true},
    {"XY_CATEGORIES_DIM", &R::XYCategoriesDim, false, "Empty XY_CATEGORIES_DIM tag", true},
    {"XY_TALLYSTATUS_DIM", &R::XYTallyStatusDim, false, "Empty XY_TALLYSTATUS_DIM tag", true},
    {"USER_CATEGORY_ENTRY", &R::UserCategoryEntry, false, "Empty USER_CATEGORY_ENTRY tag", true},
    {"DEVICE_BUTTON_POS", &R::DeviceButtonPos, true, "Empty DEVICE_BUTTON_POS tag", true},
};

// Holds config and filter by reference and localDb as a plain pointer, so they have to outlive the
// reader. localDb may be null; the handlers that use it test for that first.
CConfigFileReader::CConfigFileReader(Configuration& config, CSourceNameFilter& filter, ILxLocalDB6Itf* localDb,
                                     ConfigFile kind, WarningPresenter warn)
    : m_config(config), m_filter(filter), m_localDb(localDb), m_kind(kind), m_warn(std::move(warn)) {}

// Clears just the header state. Entries already in the Configuration stay, so a second file read
// through the same reader adds to them or replaces them.
void CConfigFileReader::Begin() {
  m_fileTypeSeen = false;
  m_versionAccepted = false;
  m_headerComplete = false;
}

void CConfigFileReader::Show(const std::string& message) const {
  m_warn(Remote() ? "Remote Config File Error" : "Local Config File Error", message);
}

void CConfigFileReader::ParseLine(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  // A blank line holds no word and is skipped without a message.
  if (!(in >> word)) return;
  const auto* keyword = std::find_if(std::begin(kKeywords), std::end(kKeywords),
                                     [&](const Keyword& k) { return word == k.text; });
  if (keyword == std::end(kKeywords)) return;  // COMMENT, SALVO_LIMIT and anything unknown
  Line line(in, keyword->text);
  // Tested before remoteOnly, so an empty remote-only keyword in a local file can still be shown
  // if its table entry says so. With a null message the handler runs even without values, as
  // MAGIC_CATEGORY_INDEX_ENTRY needs.
  if (keyword->emptyMessage != nullptr && line.AtEnd()) {
    if (Remote() || keyword->emptyShownInLocal) Show(keyword->emptyMessage);
    return;
  }
  if (keyword->remoteOnly && !Remote()) return;  // read and dropped
  (this->*keyword->handler)(line);
}

// Called by the two multi-destination slot handlers; the other keywords are read whether or not
// the header is complete.
bool CConfigFileReader::RequireHeader(const char* keyword) {
  if (m_headerComplete) return true;
  Show(std::string("Found tag ") + keyword + ", expected VERSION");
  return false;
}

// ---- header ----

void CConfigFileReader::FileType(Line& line) {
  if (line.Word() == std::optional<std::string>(kFileType)) {
    m_fileTypeSeen = true;
  } else {
    Show("Invalid File Type");
  }
}

void CConfigFileReader::Version(Line& line) {
  // FILE_TYPE has to come first: a VERSION line before it is refused and not remembered, so the
  // header stays incomplete until another VERSION follows.
  if (!m_fileTypeSeen) {
    Show("Found tag VERSION, expected FILE_TYPE");
    return;
  }
  const std::optional<double> version = line.Real();
  if (!version) {
    Show(line.Invalid());
    return;
  }
  // Anything below 2 is accepted: the 1.0 that LocalFileContent writes passes, and 2.0 itself does
  // not.
  if (*version < 2.0) {
    m_versionAccepted = true;
  } else {
    Show("Version is greater than or equal to 2.");
  }
  m_headerComplete = m_fileTypeSeen && m_versionAccepted;
}

// ---- multi-destination slots ----

void CConfigFileReader::MultiDestIndexEntry(Line& line) {
  if (!RequireHeader(line.Keyword())) return;
  const std::optional<std::int32_t> index = line.Int();
  if (!index) return Show(line.Invalid());
  if (line.AtEnd()) return Show("Missing device ID in MULTI_DEST_INDEX_ENTRY tag");
  const std::optional<std::int32_t> device = line.Int();
  if (!device) return Show(line.Invalid());
  if (line.AtEnd()) return Show("Missing modifiable flag in MULTI_DEST_INDEX_ENTRY tag");
  line.Word();  // a word no reader uses
  // A flag missing after the skipped word reads as "" and so as not modifiable.
  const bool modifiable = Boolean(line.Word().value_or(""));
  // Index 3 with device 17 and a last word FALSE lands under key 2 as device 17, not modifiable; a
  // repeated index overwrites. The file kind picks the remote or the local table, and
  // MergeMultiDestTables joins the two.
  MultiDest()[DisplayIndex(*index)] = MultiDestEntry{*device, modifiable};
}

void CConfigFileReader::MultiDestLimit(Line& line) {
  if (!RequireHeader(line.Keyword())) return;
  const std::optional<std::int32_t> limit = line.Int();
  if (!limit) return Show(line.Invalid());
  (Remote() ? m_config.remoteLimit : m_config.localLimit) = *limit;
}

// ---- take and release modes ----

bool CConfigFileReader::TakeMode(Line& line, LxTakeMode& mode) {
  const auto* found = FindWord(kTakeModeWords, line.Word().value_or(""));
  // On an unknown word the mode keeps its earlier value, since it is written only after a match.
  if (found == nullptr) {
    Show("Bad Take Mode Type");
    return false;
  }
  mode = found->mode;
  return true;
}

void CConfigFileReader::XYTakeMode(Line& line) { TakeMode(line, m_config.xyTakeMode); }
void CConfigFileReader::MultiDestTakeMode(Line& line) { TakeMode(line, m_config.multiDestTakeMode); }

void CConfigFileReader::ReleaseMode(Line& line) {
  // FORCE gives the forced release; any other word gives the normal one, without a message.
  m_config.releaseMode = line.Word() == std::optional<std::string>("FORCE") ? lprLxForceRel : lprLxRelease;
}

// ---- salvos ----

void CConfigFileReader::SystemSalvoIndexEntry(Line& line) {
  const std::optional<std::int32_t> index = line.Int();
  const std::optional<std::int32_t> id = line.Int();
  if (!index || !id) return Show(line.Invalid());
  // "No DB" stands in when there is no database to ask; with one, the name starts empty and is the
  // database's to fill.
  std::string name = "No DB";
  if (m_localDb) {
    name.clear();
    m_localDb->GetSystemSalvoNameByID(*id, &name);
  }
  // Assignment replaces whatever is at the index, so a system salvo wins over a local one read
  // earlier.
  if (IsSalvoIndex(*index)) m_config.salvos[*index] = SalvoEntry{*id, name, false};
}

void CConfigFileReader::LocalSalvoIndexEntry(Line& line) {
  const std::optional<std::int32_t> index = line.Int();
  if (!index) return Show(line.Invalid());
  const std::string name = line.TextField();
  if (name.empty()) return Show("Missing salvo name in LOCAL_SALVO_INDEX_ENTRY tag");
  // try_emplace keeps an entry that is already there, so a system salvo holds its index whichever
  // line comes first. The line gives only a name, so the ID is stored as -1.
  if (IsSalvoIndex(*index)) m_config.salvos.try_emplace(*index, SalvoEntry{-1, name, true});
}

// ---- buttons, pages and categories ----

void CConfigFileReader::ButtonAccessEntry(Line& line) {
  // This handler only switches buttons on, and it ignores an unknown word.
  if (const auto* found = FindWord(kButtonWords, line.Word().value_or(""))) {
    m_config.buttons[static_cast<std::size_t>(found->button)] = true;
  }
}

void CConfigFileReader::PanelAccessEntry(Line& line) {
  const auto* found = FindWord(kPageWords, line.Word().value_or(""));
  if (found == nullptr) return;
  const bool isDefault = Boolean(line.Word().value_or(""));
  const std::size_t page = static_cast<std::size_t>(found->page);
  m_config.pages[page].shown = true;
  // TRUE clears the earlier choice first, so the last TRUE wins and one page is the default. FALSE
  // clears just this page's flag.
  if (isDefault) m_config.pageDefaults.fill(false);
  m_config.pageDefaults[page] = isDefault;
}

void CConfigFileReader::CategoryIndexEntry(Line& line) {
  const std::optional<std::int32_t> index = line.Int();
  if (!index) return Show(line.Invalid());
  if (line.AtEnd()) return Show("Missing category type in CATEGORY_INDEX_ENTRY tag");
  // Word cannot come back without a value here: AtEnd has just found more text on the line.
  const std::string type = *line.Word();
  if (line.AtEnd()) return Show("Missing category ID in CATEGORY_INDEX_ENTRY tag");
  const std::optional<std::int32_t> category = line.Int();
  if (!category) return Show(line.Invalid());
  // The name is fetched only to see whether the category exists. Without a database it stays
  // empty, so then just the user category gets through.
  if (*category != kUserCategory) {
    std::string name;
    if (m_localDb) m_localDb->GetCategoryName(*category, &name);
    if (name.empty()) return;  // no such category
  }
  // The entry is made on first use, and a later line can fill its other side: at index 1, SRC with
  // 4 and then DST with 7 give key 0 the source 4 and the destination 7. Any type other than SRC,
  // DST or BOTH changes neither side.
  CategoryEntry& entry = m_config.categories[DisplayIndex(*index)];
  const auto assign = [&](std::int32_t& slot) {
    slot = *category;
    if (*category != kUserCategory) m_filter.AddCategory(*category);
  };
  if (type == "SRC" || type == "BOTH") assign(entry.source);
  if (type == "DST" || type == "BOTH") assign(entry.destination);
}

void CConfigFileReader::MagicCategoryIndexEntry(Line&) {
  if (!m_localDb) return;
  std::int32_t count = 0;
  if (FAILED(m_localDb->GetCategoryCount(&count))) return;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t id = -1;
    m_localDb->GetCategoryIDByIndex(i, &id);
    // Display position i takes the database's category i on both sides, but positions already set
    // by CATEGORY_INDEX_ENTRY lines read earlier are kept.
    m_config.categories.try_emplace(i, CategoryEntry{id, id});
  }
}

void CConfigFileReader::UserIndexEntry(Line& line) {
  const std::optional<std::int32_t> index = line.Int();
  if (!index) return Show(line.Invalid());
  const auto* function = FindWord(kFunctionWords, line.Word().value_or(""));
  // An unknown function word drops the line without a message, before its device is read.
  if (function == nullptr) return;
  // The device is required whatever the function, so even CLEAR without one is shown as invalid.
  const std::optional<std::int32_t> device = line.Int();
  if (!device) return Show(line.Invalid());
  // The index is used as written, with no shift to 0-based, and the last line for an index wins.
  m_config.userButtons[*index] = UserButtonInfo{*index, function->function, *device};
  // For the other functions the device is stored but not added to the filter.
  if (function->function == ubfLxQuickSource) m_filter.AddDevice(*device);
}

void CConfigFileReader::UserCategoryEntry(Line& line) {
  const std::optional<std::int32_t> button = line.Int();
  if (!button) return Show(line.Invalid());
  if (line.AtEnd()) return Show("Missing device ID in USER_CATEGORY_ENTRY tag");
  const std::optional<std::int32_t> device = line.Int();
  if (!device) return Show(line.Invalid());
  // Negative numbers or a missing database drop the pair without a message.
  if (*button < 0 || *device < 0 || !m_localDb) return;
  std::string name;
  // The name itself is not used; the call checks that the database can answer for the device.
  if (FAILED(m_localDb->GetDeviceName(*device, &name))) return;
  // Pairs are appended in file order, duplicates included. The button number is kept as written,
  // which matches LocalFileContent writing it back unshifted.
  m_config.userCategory.push_back(UserCategoryInfo{*button, *device});
}

// ---- single values ----

void CConfigFileReader::DefaultDst(Line& line) {
  if (const auto device = line.Int()) {
    m_config.defaultDestination = *device;
  } else {
    Show(line.Invalid());
  }
}

// This handler and the four below dereference Word() untested: their table entries have a message
// for empty lines, so ParseLine has already returned when no value is left.
void CConfigFileReader::HoldPresetDefault(Line& line) { m_config.holdPresetDefault = Boolean(*line.Word()); }
void CConfigFileReader::SavePresetDefault(Line& line) { m_config.savePresetDefault = Boolean(*line.Word()); }
void CConfigFileReader::McSrcIsMasterDefault(Line& line) { m_config.mcSrcIsMasterDefault = Boolean(*line.Word()); }
void CConfigFileReader::FilterSources(Line& line) { m_config.filterSources = Boolean(*line.Word()); }
void CConfigFileReader::DeviceButtonPos(Line& line) { m_config.relativeDeviceButtons = *line.Word() == "RELATIVE"; }

// Each side is taken only inside the bound: a panel makes a widget per button of its grid.
void CConfigFileReader::GridDimensions(Line& line, GridSize& grid, const char* keyword) {
  const auto outOfBounds = [&] {
    Show(std::string(keyword) + ": rows and columns go from 1 to " + std::to_string(kMaxGridSide));
  };
  const std::optional<std::int32_t> rows = line.Int();
  if (!rows) return Show(line.Invalid());
  if (*rows < 1 || *rows > kMaxGridSide) return outOfBounds();
  // Stored before the columns are read, so a good row count stays even when the column count is
  // missing or refused: 8 followed by 40 sets 8 rows and keeps the old columns.
  grid.rows = *rows;
  if (line.AtEnd()) return Show(std::string("Missing device rows in ") + keyword + " tag");
  const std::optional<std::int32_t> columns = line.Int();
  if (!columns) return Show(line.Invalid());
  if (*columns < 1 || *columns > kMaxGridSide) return outOfBounds();
  grid.columns = *columns;
}

void CConfigFileReader::XYDevicesDim(Line& line) { GridDimensions(line, m_config.devicePanel, "XY_DEVICES_DIM"); }
void CConfigFileReader::XYCategoriesDim(Line& line) {
  GridDimensions(line, m_config.categoryPanel, "XY_CATEGORIES_DIM");
}

// The tally status panel makes a row of widgets per level: the count has the grid's bound.
void CConfigFileReader::XYTallyStatusDim(Line& line) {
  const std::optional<std::int32_t> levels = line.Int();
  if (!levels) return Show(line.Invalid());
  if (*levels < 1 || *levels > kMaxGridSide) {
    return Show("XY_TALLYSTATUS_DIM: the level count goes from 1 to " + std::to_string(kMaxGridSide));
  }
  m_config.tallyStatusLevels = *levels;
}

}  // namespace lx::kc5300
