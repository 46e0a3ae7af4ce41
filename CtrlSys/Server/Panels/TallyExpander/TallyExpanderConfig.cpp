/*
 * Reads a tab-separated tally configuration into m_tallies and writes it back. ReadLine picks by
 * keyword: an input line fills one edge of an input's entry, while a rule line gives an output its
 * parsed conditions and postfix and keeps the rule's text in m_ruleTexts. Edits through the
 * setters set m_changed, without which Save writes nothing; Save then rebuilds everything after
 * the first line from FileLines. m_file holds the caller's pointer from the last LoadFile or
 * CreateFile, so that object must still exist when Save is called.
 */
#include "TallyExpanderConfig.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include "Utilities/Core/ArdoParseableFile.h"

namespace lx::panel {

namespace {

// These codes stand in a line where a salvo ID would, and tell ParseEdgeAction that the value
// follows in the next field.
constexpr std::int32_t kPreviousSourceCode = -16;
constexpr std::int32_t kPreviousSourceFromPanelCode = -15;
constexpr std::int32_t kTakeCode = -14;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
}

// Reads the next decimal number of the text (blanks before it skipped) and moves past it; false,
// with the text unchanged, when no number in the 32-bit range follows.
bool ReadNumber(std::string_view& text, std::int32_t* value) {
  // Works on a copy, so that a failure leaves the caller's position where it was.
  std::string_view rest = text;
  SkipBlanks(rest);
  // std::from_chars accepts a minus sign but no plus sign.
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (error != std::errc()) return false;
  // Counted from the start of the original text, so the blanks and the plus sign go too: " +12x"
  // loses four characters and leaves "x".
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  *value = number;
  return true;
}

// Gives 0 when no number follows, and the text then stays where it is; a missing field and a
// written 0 look alike to the caller.
std::int32_t NextNumber(std::string_view& text) {
  std::int32_t value = 0;
  ReadNumber(text, &value);
  return value;
}

// A tally line's tally number and the text after it. The number ends at the first blank or tab,
// so "70 5" is tally 70 with action 5 (a blank typed for the tab must not turn the tally number
// into the action); a field that is no number gives tally number 0.
std::pair<std::int32_t, std::string_view> SplitTallyNumber(std::string_view rest) {
  SkipBlanks(rest);
  std::size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  std::string_view field = rest.substr(0, end);
  std::int32_t number = 0;
  // The number must fill the whole field: "70" gives 70, but "7a" leaves "a" over and gives 0.
  if (!ReadNumber(field, &number) || !field.empty()) number = 0;
  std::string_view after = rest.substr(end);
  SkipBlanks(after);
  return {number, after};
}

// The text of a field up to its tab or line break.
std::string_view FirstField(std::string_view text) {
  return text.substr(0, text.find_first_of("\t\r\n"));
}

// In these three helpers a true edge selects the fields that FileLines writes as INPUT_OFF_ON, a
// false one those of INPUT_ON_OFF.
TallyAction& ActionOf(LxTallyDefinition& entry, bool edge) { return edge ? entry.onAction : entry.offAction; }
std::int32_t& FirstOf(LxTallyDefinition& entry, bool edge) { return edge ? entry.onA : entry.offA; }
std::int32_t& SecondOf(LxTallyDefinition& entry, bool edge) { return edge ? entry.onB : entry.offB; }

// An action text: a salvo ID, or a code with the values it needs.
void ParseEdgeAction(LxTallyDefinition& entry, std::string_view text, bool edge) {
  // "250" becomes a salvo with value 250; "-14", "3" and "5", separated by tabs, become a take
  // with first value 3 and second value 5.
  const std::int32_t code = NextNumber(text);
  TallyAction action = TallyAction::kSalvo;
  std::int32_t value = code;
  std::int32_t second = 0;
  if (code == kPreviousSourceCode || code == kPreviousSourceFromPanelCode) {
    action = code == kPreviousSourceCode ? TallyAction::kPreviousSource : TallyAction::kPreviousSourceFromPanel;
    value = NextNumber(text);
  } else if (code == kTakeCode) {
    action = TallyAction::kTake;
    value = NextNumber(text);
    second = NextNumber(text);
  }
  ActionOf(entry, edge) = action;
  FirstOf(entry, edge) = value;
  if (second != 0) SecondOf(entry, edge) = second;
}

// An edge is written unless it holds nothing at all: a configured action whose value is 0 stays
// what it was configured as.
bool IsConfigured(TallyAction action, std::int32_t first, std::int32_t second) {
  return action != TallyAction::kSalvo || first != 0 || second != 0;
}

// The reverse of ParseEdgeAction, and the two must change together. The second value is written
// for a take only.
std::string ActionText(TallyAction action, std::int32_t first, std::int32_t second) {
  const std::string value = std::to_string(first);
  switch (action) {
    case TallyAction::kSalvo: return value;
    case TallyAction::kPreviousSource: return std::to_string(kPreviousSourceCode) + "\t" + value;
    case TallyAction::kPreviousSourceFromPanel: return std::to_string(kPreviousSourceFromPanelCode) + "\t" + value;
    case TallyAction::kTake: return std::to_string(kTakeCode) + "\t" + value + "\t" + std::to_string(second);
  }
  // Reached only by a value outside the cases above, which is written like a salvo.
  return value;
}

std::vector<std::string> HeaderLines() {
  return {std::string("FILE_TYPE\t") + CLxTallyExpanderConfig::kFileType + "\n",
          std::string("VERSION\t") + CLxTallyExpanderConfig::kVersion + "\n"};
}

// A file the system writes begins with its comment line; an empty or foreign first line gets one
// before it.
void StartWithCommentLine(CArdoParseableFile& file) {
  std::string first;
  file.MoveToFirstLine();
  // A failed GetCurrentLine stands for the empty file. The rfind from position 0 tests for the
  // prefix alone, so any text may follow the word.
  if (!file.GetCurrentLine(first) || first.rfind("COMMENT", 0) != 0) file.InsertLine(CArdoParseableFile::kCommentLine);
}

void AppendLine(CArdoParseableFile& file, const std::string& line) {
  // Moving to the end before each insertion keeps the lines in the order in which they are passed.
  file.MoveToEnd();
  file.InsertLine(line);
}

// A rule is one line: its line breaks become blanks (taking them out would join the tokens
// around them into words the parser does not know).
std::string OnOneLine(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return text;
}

}  // namespace

CLxTallyExpanderConfig::CLxTallyExpanderConfig(CArdoParseableFile* file) {
  // A null file also ends here, since it yields no lines and so neither header is recognised.
  if (!LoadFile(file)) throw std::runtime_error("not a tally expander configuration file (FILE_TYPE or VERSION)");
}

void CLxTallyExpanderConfig::Clear() {
  m_tallies.clear();
  m_ruleTexts.clear();
  m_fileTypeRecognised = false;
  m_versionRecognised = false;
}

bool CLxTallyExpanderConfig::LoadFile(CArdoParseableFile* file) {
  m_file = file;
  std::vector<std::string> lines;
  if (file) {
    file->Load();
    file->MoveToFirstLine();
    for (std::string line; file->GetNextLine(line);) lines.push_back(line);
    file->MoveToFirstLine();
  }
  return LoadLines(lines);
}

bool CLxTallyExpanderConfig::LoadLines(const std::vector<std::string>& lines) {
  Clear();
  for (const std::string& line : lines) ReadLine(line);
  // The header lines may stand anywhere, and the tallies are read even when the result is false.
  return m_fileTypeRecognised && m_versionRecognised;
}

void CLxTallyExpanderConfig::ReadLine(const std::string& line) {
  const std::string_view text(line);
  const std::size_t tab = text.find('\t');
  const std::string_view keyword = text.substr(0, tab);
  // Without a tab the whole line serves as the rest, so a header keyword standing alone is
  // compared with itself and not recognised.
  const std::string_view rest = tab == std::string_view::npos ? text : text.substr(tab + 1);
  if (keyword == "FILE_TYPE") {
    if (FirstField(rest) == kFileType) m_fileTypeRecognised = true;
  } else if (keyword == "VERSION") {
    if (FirstField(rest) == kVersion) m_versionRecognised = true;
  } else if (keyword == "CONTROL_POINT") {
    std::string_view field = rest;
    // ReadNumber writes only on success, so a field without a number leaves the control point as
    // it was.
    ReadNumber(field, &m_controlPoint);
  } else if (keyword == "INPUT_OFF_ON" || keyword == "INPUT_ON_OFF") {
    ReadInputLine(std::string(rest), keyword == "INPUT_OFF_ON" ? kOffToOn : kOnToOff);
  } else if (keyword == "OUTPUT_RULE") {
    ReadOutputLine(std::string(rest));
  }
}

void CLxTallyExpanderConfig::ReadInputLine(const std::string& rest, bool edge) {
  const auto [number, action] = SplitTallyNumber(rest);
  // The first line of a number decides whether it is an input or an output. The second edge of an
  // input finds the entry made by the first and fills in its own half; an input line for a known
  // output is ignored.
  auto [entry, inserted] = m_tallies.try_emplace(number);
  if (inserted) entry->second.isInput = true;
  if (entry->second.isInput) ParseEdgeAction(entry->second, action, edge);
}

void CLxTallyExpanderConfig::ReadOutputLine(const std::string& rest) {
  const auto [number, expression] = SplitTallyNumber(rest);
  auto [entry, inserted] = m_tallies.try_emplace(number);
  // An input of the same number wins, and no rule text is stored for it.
  if (entry->second.isInput) return;
  // A later rule of the same number replaces the earlier one as a whole, its conditions too.
  LxTallyDefinition& output = entry->second;
  output.conditions.clear();
  const std::string text(expression);
  // A rule the parser refuses drives nothing (a part of it could light the output wrongly); its
  // text is kept, so that saving the file loses nothing.
  if (!CExpressionParser::Parse(output.conditions, output.postfix, text)) {
    output.conditions.clear();
    output.postfix.clear();
  }
  m_ruleTexts[number] = text;
}

// The pointer leads into m_tallies and must not be kept across AddTally or RemoveTally for that
// number, or across a reload, all of which erase the entry.
const LxTallyDefinition* CLxTallyExpanderConfig::FindTally(std::int32_t number) const {
  const auto found = m_tallies.find(number);
  return found == m_tallies.end() ? nullptr : &found->second;
}

bool CLxTallyExpanderConfig::IsInput(std::int32_t number) const { return FindInput(number) != nullptr; }

bool CLxTallyExpanderConfig::IsOutput(std::int32_t number) const {
  const LxTallyDefinition* entry = FindTally(number);
  return entry && !entry->isInput;
}

const LxTallyDefinition* CLxTallyExpanderConfig::FindInput(std::int32_t number) const {
  const LxTallyDefinition* entry = FindTally(number);
  return entry && entry->isInput ? entry : nullptr;
}

LxTallyDefinition* CLxTallyExpanderConfig::FindInput(std::int32_t number) {
  // Reuses the const lookup; the cast only restores the write access that this overload has
  // anyway.
  return const_cast<LxTallyDefinition*>(std::as_const(*this).FindInput(number));
}

// An output or an unknown number gives 0 for both, the same as an input with no values; IsInput
// tells them apart.
void CLxTallyExpanderConfig::GetInputValues(std::int32_t number, std::int32_t* offToOn, std::int32_t* onToOff) const {
  const LxTallyDefinition* entry = FindInput(number);
  *offToOn = entry ? entry->onA : 0;
  *onToOff = entry ? entry->offA : 0;
}

// Reads the second values of an input, the ones SetInputSecondValues stores; for an output both
// results are 0.
void CLxTallyExpanderConfig::GetOutputValues(std::int32_t number, std::int32_t* offToOn, std::int32_t* onToOff) const {
  const LxTallyDefinition* entry = FindInput(number);
  *offToOn = entry ? entry->onB : 0;
  *onToOff = entry ? entry->offB : 0;
}

// False for an output or an unknown number, even when asked about kSalvo.
bool CLxTallyExpanderConfig::HasAction(std::int32_t number, bool edge, TallyAction action) const {
  const LxTallyDefinition* entry = FindInput(number);
  return entry && (edge ? entry->onAction : entry->offAction) == action;
}

const TallyConditionList& CLxTallyExpanderConfig::GetOutputConditions(std::int32_t number) const {
  // A reference cannot stand for "none", so callers check IsOutput first or expect the exception.
  if (!IsOutput(number)) throw std::out_of_range("tally " + std::to_string(number) + " is not an output");
  return FindTally(number)->conditions;
}

// Hands out the parsed postfix form, which is empty for a refused rule; the text as written comes
// from GetOutputRuleSource.
const TallyPostfix& CLxTallyExpanderConfig::GetOutputRuleText(std::int32_t number) const {
  if (!IsOutput(number)) throw std::out_of_range("tally " + std::to_string(number) + " is not an output");
  return FindTally(number)->postfix;
}

std::string CLxTallyExpanderConfig::GetOutputRuleSource(std::int32_t number) const {
  const auto found = m_ruleTexts.find(number);
  return found != m_ruleTexts.end() && IsOutput(number) ? found->second : std::string();
}

void CLxTallyExpanderConfig::AddTally(std::int32_t number, bool isInput) {
  // Erased first, so that an existing tally of this number loses its old actions, conditions and
  // rule text.
  m_tallies.erase(number);
  m_ruleTexts.erase(number);
  m_tallies[number].isInput = isInput;
  // The subscript alone creates an empty text for the new output.
  if (!isInput) m_ruleTexts[number];
  m_changed = true;
}

void CLxTallyExpanderConfig::RemoveTally(std::int32_t number) {
  m_tallies.erase(number);
  m_ruleTexts.erase(number);
  m_changed = true;
}

void CLxTallyExpanderConfig::SetInputValues(std::int32_t number, std::int32_t offToOn, std::int32_t onToOff) {
  LxTallyDefinition* entry = FindInput(number);
  // A number that is no input is ignored without setting m_changed, so such a call does not cause
  // a write; the other input setters do the same.
  if (!entry) return;
  entry->onA = offToOn;
  entry->offA = onToOff;
  m_changed = true;
}

void CLxTallyExpanderConfig::SetInputSecondValues(std::int32_t number, std::int32_t offToOn, std::int32_t onToOff) {
  LxTallyDefinition* entry = FindInput(number);
  if (!entry) return;
  entry->onB = offToOn;
  entry->offB = onToOff;
  m_changed = true;
}

void CLxTallyExpanderConfig::SetAction(std::int32_t number, bool edge, TallyAction action) {
  LxTallyDefinition* entry = FindInput(number);
  if (!entry) return;
  ActionOf(*entry, edge) = action;
  m_changed = true;
}

void CLxTallyExpanderConfig::SetOutputRuleText(std::int32_t number, const std::string& text) {
  if (!IsOutput(number)) return;
  // Replaces only the text that goes to the file. The conditions and the postfix stay those of the
  // last rule read until the lines are loaded again.
  m_ruleTexts[number] = text;
  m_changed = true;
}

void CLxTallyExpanderConfig::SetControlPoint(std::int32_t controlPoint) {
  m_controlPoint = controlPoint;
  m_changed = true;
}

std::vector<std::string> CLxTallyExpanderConfig::FileLines() const {
  std::vector<std::string> lines = HeaderLines();
  lines.push_back("CONTROL_POINT\t" + std::to_string(m_controlPoint) + "\n");
  for (const auto& [number, entry] : m_tallies) {
    const std::string tally = "\t" + std::to_string(number) + "\t";
    if (!entry.isInput) {
      lines.push_back("OUTPUT_RULE" + tally + OnOneLine(GetOutputRuleSource(number)) + "\n");
      continue;
    }
    // Each edge gets its own line, and an edge that holds nothing gets none. An input 5 with only
    // onA set to 120 gives the single line INPUT_OFF_ON, 5, 120.
    if (IsConfigured(entry.offAction, entry.offA, entry.offB)) {
      lines.push_back("INPUT_ON_OFF" + tally + ActionText(entry.offAction, entry.offA, entry.offB) + "\n");
    }
    if (IsConfigured(entry.onAction, entry.onA, entry.onB)) {
      lines.push_back("INPUT_OFF_ON" + tally + ActionText(entry.onAction, entry.onA, entry.onB) + "\n");
    }
  }
  return lines;
}

bool CLxTallyExpanderConfig::Save() {
  // Nothing to write counts as success, even without a file.
  if (!m_changed) return true;
  if (!m_file) return false;
  StartWithCommentLine(*m_file);
  while (m_file->GetLineCount() > 1 && m_file->DeleteLine(1)) {
  }
  for (const std::string& line : FileLines()) AppendLine(*m_file, line);
  m_file->MoveToFirstLine();
  if (!m_file->Save()) return false;
  // Cleared only after the file was written, so that a failed save can be tried again.
  m_changed = false;
  return true;
}

bool CLxTallyExpanderConfig::CreateFile(CArdoParseableFile* file, bool writeHeader) {
  m_file = file;
  if (file && writeHeader) {
    StartWithCommentLine(*file);
    for (const std::string& line : HeaderLines()) AppendLine(*file, line);
    file->Save();
  }
  // Reads the file back, so the headers just written are what makes the result true; an empty file
  // without them gives false.
  return LoadFile(file);
}

bool ReadTallyLines(const std::vector<std::string>& lines, LxTallyConfig* config) {
  CLxTallyExpanderConfig read;
  // The result is not looked at: lines without the two headers are accepted here.
  read.LoadLines(lines);
  // The rules' expressions point at their conditions, which move along with their owners.
  *config = std::move(read.Tallies());
  return true;
}

}  // namespace lx::panel
