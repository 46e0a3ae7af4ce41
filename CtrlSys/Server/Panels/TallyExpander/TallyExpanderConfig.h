// CLxTallyExpanderConfig: the tally configuration of a tally expander or of a panel, read from
// and written back to a tagged text file. Each line is a keyword, a tab and its fields:
//
//   FILE_TYPE      LXTALLYEXP
//   VERSION        1.0
//   CONTROL_POINT  <control point whose setup parameters give the expander's address>
//   INPUT_OFF_ON   <tally number>  <action>       what an input does when it goes on
//   INPUT_ON_OFF   <tally number>  <action>       ... and when it goes off
//   OUTPUT_RULE    <tally number>  <expression>   when an output is on (TallyExpression.h)
//
// An action is a salvo ID, or -16 <destination> (previous source), -15 <destination> (previous
// source set from this panel), -14 <source> <destination> (a take); 0 does nothing. The tally
// number and what follows it may be separated by a tab or by blanks. Other keywords (a panel's
// own among them) are skipped, and faulty fields read as 0: a file is never refused for its
// lines, only LoadFile's result tells whether its header was right.
//
// Tally numbers of one owner: outputs 1 to O first, then input n as O + n (a tally expander has
// 64 outputs and 32 inputs, a text panel 4 and 8); the file holds only the numbers.
//
// Not locked: the owner loads it, then builds its tally definitions from Tallies(); the
// definitions point into it until the next load.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TallyInputOutput.h"

class CArdoParseableFile;

namespace lx::panel {

class CLxTallyExpanderConfig {
 public:
  static constexpr const char* kFileType = "LXTALLYEXP";
  static constexpr const char* kVersion = "1.0";
  // Edge arguments: true is off-to-on, false on-to-off.
  static constexpr bool kOffToOn = true;
  static constexpr bool kOnToOff = false;

  CLxTallyExpanderConfig() = default;
  // Loads the opened file at once; throws std::runtime_error when its header is not right.
  explicit CLxTallyExpanderConfig(CArdoParseableFile* file);
  CLxTallyExpanderConfig(const CLxTallyExpanderConfig&) = delete;
  CLxTallyExpanderConfig& operator=(const CLxTallyExpanderConfig&) = delete;

  // Starts from an empty configuration and reads every line of the opened file, which it keeps
  // for Save. True when both the FILE_TYPE and the VERSION line were recognised.
  bool LoadFile(CArdoParseableFile* file);
  // The same on lines already read (a line break at the end of a line is ignored).
  bool LoadLines(const std::vector<std::string>& lines);

  LxTallyConfig& Tallies() { return m_tallies; }
  std::int32_t ControlPoint() const { return m_controlPoint; }
  bool FileTypeRecognised() const { return m_fileTypeRecognised; }
  bool VersionRecognised() const { return m_versionRecognised; }
  bool IsChanged() const { return m_changed; }

  // Queries; an edge argument is kOffToOn or kOnToOff.
  const LxTallyDefinition* FindTally(std::int32_t number) const;
  bool HasTally(std::int32_t number) const { return FindTally(number) != nullptr; }
  bool IsInput(std::int32_t number) const;
  bool IsOutput(std::int32_t number) const;
  // The off-to-on and on-to-off first values of an input; 0 and 0 for any other number.
  void GetInputValues(std::int32_t number, std::int32_t* offToOn, std::int32_t* onToOff) const;
  // The off-to-on and on-to-off second values of an input; 0 and 0 for any other number.
  void GetOutputValues(std::int32_t number, std::int32_t* offToOn, std::int32_t* onToOff) const;
  // False for a number without an input entry.
  bool IsInputActionNone(std::int32_t number, bool edge) const { return HasAction(number, edge, TallyAction::kSalvo); }
  bool IsInputActionType1(std::int32_t number, bool edge) const {
    return HasAction(number, edge, TallyAction::kPreviousSource);
  }
  bool IsInputActionType2(std::int32_t number, bool edge) const {
    return HasAction(number, edge, TallyAction::kPreviousSourceFromPanel);
  }
  bool IsInputActionType3(std::int32_t number, bool edge) const { return HasAction(number, edge, TallyAction::kTake); }
  // The rule of an output entry; std::out_of_range for any other number.
  const TallyConditionList& GetOutputConditions(std::int32_t number) const;
  const TallyPostfix& GetOutputRuleText(std::int32_t number) const;
  // The rule as read; "" for any other number.
  std::string GetOutputRuleSource(std::int32_t number) const;

  // Editing. Each marks the configuration changed; the setters do nothing for a number without
  // an entry of their kind.
  void AddTally(std::int32_t number, bool isInput);
  void RemoveTally(std::int32_t number);
  void SetInputValues(std::int32_t number, std::int32_t offToOn, std::int32_t onToOff);
  void SetInputSecondValues(std::int32_t number, std::int32_t offToOn, std::int32_t onToOff);
  void SetInputActionNone(std::int32_t number, bool edge) { SetAction(number, edge, TallyAction::kSalvo); }
  void SetInputActionType1(std::int32_t number, bool edge) { SetAction(number, edge, TallyAction::kPreviousSource); }
  void SetInputActionType2(std::int32_t number, bool edge) {
    SetAction(number, edge, TallyAction::kPreviousSourceFromPanel);
  }
  void SetInputActionType3(std::int32_t number, bool edge) { SetAction(number, edge, TallyAction::kTake); }
  // The expression is parsed when the file is next loaded.
  void SetOutputRuleText(std::int32_t number, const std::string& text);
  void SetControlPoint(std::int32_t controlPoint);

  // When changed: replaces every line of the file after its first (the comment line) with the
  // header and the entries in ascending tally number, writes the file and clears the changed
  // flag. False when the file could not be written (the configuration then stays changed).
  bool Save();
  // The lines Save writes after the comment line, each ending in a line break.
  std::vector<std::string> FileLines() const;
  // Keeps the file, appends the FILE_TYPE and VERSION lines first when asked (after a comment
  // line in an empty file), then loads it.
  bool CreateFile(CArdoParseableFile* file, bool writeHeader);

 private:
  void ReadLine(const std::string& line);
  void ReadInputLine(const std::string& rest, bool edge);
  void ReadOutputLine(const std::string& rest);
  LxTallyDefinition* FindInput(std::int32_t number);
  const LxTallyDefinition* FindInput(std::int32_t number) const;
  bool HasAction(std::int32_t number, bool edge, TallyAction action) const;
  void SetAction(std::int32_t number, bool edge, TallyAction action);
  void Clear();

  LxTallyConfig m_tallies;
  std::map<std::int32_t, std::string> m_ruleTexts;  // of the output entries
  bool m_fileTypeRecognised = false;
  bool m_versionRecognised = false;
  bool m_changed = false;
  CArdoParseableFile* m_file = nullptr;  // not owned
  std::int32_t m_controlPoint = 0;
};

// The tally lines of a panel's configuration file into `config`, replacing what it held: the
// panel's reader of tally lines. A panel's file has no tally header and its own lines are
// skipped, so this is always true.
bool ReadTallyLines(const std::vector<std::string>& lines, LxTallyConfig* config);

}  // namespace lx::panel
