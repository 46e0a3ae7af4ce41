/*
 * Turns button presses into text on a telephone-style keypad and draws the screens on which that
 * text is typed and preset slots are chosen. A cell press goes from the preset screen to the
 * keypad, which changes its text or cursor and reports whether the typing goes on, is finished or
 * is cancelled; the screen then saves, leaves or redraws. Each redraw starts from blank cells and
 * dark lamps and rebuilds both from the mode and the keypad, so no handler patches part of a
 * screen. The keypad must be started before a slot press switches the screen to typing.
 */
#include "Lx4708TextEntry.h"

#include <array>
#include <cctype>

#include "ButtonArray.h"
#include "ConfigAtom.h"
#include "Lx4708Tags.h"
#include "PanelModelFrame.h"

namespace lx::panel {

namespace {

// The two keys that carry symbols and no letters. They must match the rows of kKeys with a symbols
// string, because OnKey ignores them in the case sets and DrawTypingScreen lights or darkens them
// by these numbers.
constexpr std::int32_t kSymbolKeyA = 35;
constexpr std::int32_t kSymbolKeyB = 54;
using namespace lx4708;

constexpr int kTypingCells = 8;

struct KeypadKey {
  std::int32_t index;
  const char* letters;
  const char* symbols;
  char numeral;
};

// Letters are stored in upper case and lowered on demand. Both symbol strings have eight
// characters, one for each entry of kSymbolCursors and one for each column of a cell line; a
// longer one would run past both.
constexpr std::array<KeypadKey, 10> kKeys{{
    {35, "", "# _&()%$", '1'},
    {36, "ABC", "", '2'},
    {37, "DEF", "", '3'},
    {41, "GHI", "", '4'},
    {42, "JKL", "", '5'},
    {43, "MNO", "", '6'},
    {47, "PQRS", "", '7'},
    {48, "TUV", "", '8'},
    {49, "WXYZ", "", '9'},
    {54, "", "*@.!^+-?", '0'},
}};

const KeypadKey* FindKey(std::int32_t index) {
  for (const KeypadKey& key : kKeys) {
    if (key.index == index) return &key;
  }
  return nullptr;
}

// The cursor under the letter a press of cell 2 would take: one "^" per letter passed.
constexpr std::array<const char*, 8> kSymbolCursors{"_       ", "^_      ", "^._     ", "^.^_    ",
                                                    "^.^._   ", "^.^.._  ", "^.^..^_ ", "^.^..^^_"};

}  // namespace

char DigitForKeyButton(std::int32_t index) {
  const KeypadKey* key = FindKey(index);
  return key ? key->numeral : '0';
}

void CLx4708Keypad::Start(std::size_t limit) {
  m_text.clear();
  m_limit = limit;
  SelectCase(kUpper);
}

void CLx4708Keypad::SelectCase(CharSet set) {
  m_set = set;
  // Key 36 counts as already pressed once. That puts the cursor on "A" before a press, and the
  // first press of 36 moves on to "B".
  m_lastKey = m_previousKey = kFirstLetterKey;
  m_pressCount = 1;
}

// Empty for an unknown index, for a letter key in the symbol set and for a symbol key in a case
// set.
std::string CLx4708Keypad::KeyCharacters(std::int32_t index) const {
  const KeypadKey* key = FindKey(index);
  if (!key) return {};
  if (m_set == kSymbols) return key->symbols;
  std::string letters = key->letters;
  if (m_set == kLower) {
    // The cast to unsigned char is needed because tolower is undefined for a negative char.
    for (char& c : letters) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return letters;
}

void CLx4708Keypad::Append(char c) {
  // A character beyond the limit is dropped without notice; the text keeps its first m_limit
  // characters.
  if (m_text.size() < m_limit) m_text.push_back(c);
}

void CLx4708Keypad::OnKey(std::int32_t index) {
  m_lastKey = index;
  const bool symbolKey = index == kSymbolKeyA || index == kSymbolKeyB;
  // m_lastKey has already changed, so cell 2 goes blank. Pressing cell 2 then appends a space,
  // which is how a space is typed between letters.
  if ((m_set == kUpper || m_set == kLower) && symbolKey) return;
  if (m_set == kNumerals) {
    Append(DigitForKeyButton(index));
    return;
  }
  if (index == m_previousKey) {
    ++m_pressCount;
  } else {
    m_pressCount = 1;
    m_previousKey = index;
  }
  const std::int32_t choices = static_cast<std::int32_t>(KeyCharacters(index).size());
  // Wraps to the first character: on "ABC" the counts run 1, 2, 3, and a fourth step gives 1
  // again. A key with no characters in this set stays at 1.
  if (m_pressCount > std::max(choices, 1)) m_pressCount = 1;
}

CLx4708Keypad::Action CLx4708Keypad::OnCell(std::int32_t cell) {
  switch (cell) {
    case 0:
      return m_text.empty() ? Action::kNone : Action::kFinished;
    case 2:
      if (m_set != kNumerals) {
        const std::string letters = LettersLine();
        const std::size_t first = letters.find_first_not_of(' ');
        // The letters are centred, so the count is added to the first filled column. "ABC" starts
        // at column 2, and a count of 2 takes column 3, the "B".
        const std::size_t column = (first == std::string::npos ? 0 : first) + static_cast<std::size_t>(m_pressCount - 1);
        Append(column < letters.size() ? letters[column] : ' ');
      }
      return Action::kNone;
    case 3:
      if (m_text.empty()) return Action::kCancelled;
      m_text.pop_back();
      return Action::kNone;
    case 4:
      // Changing the set leaves m_text alone, so one text can mix cases, symbols and numerals.
      m_set = kSymbols;
      m_lastKey = m_previousKey = kSymbolKeyA;
      m_pressCount = 1;
      return Action::kNone;
    case 5:
      m_set = kNumerals;
      m_previousKey = -1;
      return Action::kNone;
    case 6: SelectCase(kUpper); return Action::kNone;
    case 7: SelectCase(kLower); return Action::kNone;
    default: return Action::kNone;
  }
}

std::string CLx4708Keypad::CursorLine() const {
  const std::size_t choices = KeyCharacters(m_lastKey).size();
  // Besides hiding the cursor of a key without characters, this keeps the index into
  // kSymbolCursors below eight.
  if (choices == 0 || m_pressCount < 1 || static_cast<std::size_t>(m_pressCount) > choices) return {};
  if (m_set == kSymbols) return kSymbolCursors[static_cast<std::size_t>(m_pressCount - 1)];
  // Padded to the length of the letters, so that both lines are centred to the same column: count
  // 2 on "ABC" gives "^_ ".
  std::string cursor(choices, ' ');
  for (std::int32_t i = 0; i < m_pressCount - 1; ++i) cursor[static_cast<std::size_t>(i)] = '^';
  cursor[static_cast<std::size_t>(m_pressCount - 1)] = '_';
  return cursor;
}

std::string CLx4708Keypad::LettersLine() const {
  const std::string letters = KeyCharacters(m_lastKey);
  std::string line(CLx4708Cells::kWidth, ' ');
  line.replace((line.size() - letters.size()) / 2, letters.size(), letters);
  return line;
}

void StartSetupScreen(CLx4708Cells& cells, CButtonArray& buttons, std::int32_t tag) {
  cells.Clear();
  buttons.ClearAllLamps();
  buttons.SetLampsByFunction(tag, kSelected);
}

void LightCell(CButtonArray& buttons, int cell, std::int32_t lamp) { buttons.SetSelectionButtonLamp(cell, lamp); }

std::int32_t CellOfButton(const LxPanelButton& button) {
  const std::int32_t cell = button.params[0];
  return cell >= 0 && cell < CLx4708Cells::kCells ? cell : -1;
}

void DrawTypingScreen(CLx4708Cells& cells, CButtonArray& buttons, const CLx4708Keypad& keypad, bool salvoName) {
  StartSetupScreen(cells, buttons, kClearTag);
  for (int cell = 0; cell < kTypingCells; ++cell) LightCell(buttons, cell, kLit);
  const bool empty = keypad.Text().empty();
  cells.SetCellText(0, 0, empty ? "ENTER" : "PRESS");
  cells.SetCellText(0, 1, empty ? (salvoName ? "SALVO" : "PRESET") : "WHEN");
  cells.SetCellText(0, 2, empty ? "DESC" : "FINISHED");
  if (keypad.Set() == CLx4708Keypad::kNumerals) {
    cells.SetCellText(2, 0, "USE");
    cells.SetCellText(2, 1, "KEYPAD");
    cells.SetCellText(2, 2, "DIRECTLY");
  } else if (keypad.PressCount() > 0) {
    cells.SetCellText(2, 0, keypad.CursorLine());
    cells.SetCellText(2, 1, keypad.LettersLine());
  }
  const std::string& text = keypad.Text();
  if (salvoName) {
    cells.SetCellText(1, 1, UnderscoreField(text, CLx4708Cells::kWidth));
  } else {
    for (int line = 0; line < CLx4708Cells::kLines; ++line) {
      const std::size_t start = static_cast<std::size_t>(line * CLx4708Cells::kWidth);
      cells.SetCellText(1, line, UnderscoreField(start < text.size() ? text.substr(start) : "", CLx4708Cells::kWidth));
    }
  }
  cells.SetCellText(3, 1, empty ? "CANCEL" : "BACK");
  cells.SetCellText(4, 1, "SYMBOLS");
  cells.SetCellText(5, 1, "NUMERALS");
  cells.SetCellText(6, 0, "UPPER");
  cells.SetCellText(6, 1, "CASE");
  cells.SetCellText(7, 0, "LOWER");
  cells.SetCellText(7, 1, "CASE");
  // Indexed by CharSet, so the order must follow the enum: upper, lower, symbols, numerals.
  static constexpr std::array<int, 4> kSetCells{6, 7, 4, 5};
  LightCell(buttons, kSetCells[static_cast<std::size_t>(keypad.Set())], kSelected);
  switch (keypad.Set()) {
    case CLx4708Keypad::kUpper:
    case CLx4708Keypad::kLower:
      buttons.SetCategoryLamps(kLit);
      // The two symbol keys are put out after the whole category group is lit; the other way round
      // they would stay lit though they do nothing here.
      buttons.SetLampRange(kSymbolKeyA, kSymbolKeyA, 0);
      buttons.SetLampRange(kSymbolKeyB, kSymbolKeyB, 0);
      break;
    case CLx4708Keypad::kSymbols:
      buttons.SetLampRange(kSymbolKeyA, kSymbolKeyA, kLit);
      buttons.SetLampRange(kSymbolKeyB, kSymbolKeyB, kLit);
      break;
    case CLx4708Keypad::kNumerals:
      buttons.SetCategoryLamps(kLit);
      break;
  }
}

void CLx4708TextEntry::BeginSave() {
  m_view.EnterState(kTextEntry);
  m_mode = kChooseSaveSlot;
  m_keypad.Start(kDescriptionLimit);
  Show();
}

void CLx4708TextEntry::BeginLoad() {
  m_view.EnterState(kTextEntry);
  m_mode = kChooseLoadSlot;
  Show();
}

void CLx4708TextEntry::Leave() { m_view.ReturnFromState(kTextEntry); }

int CLx4708TextEntry::OnSelect(const LxPanelButton* button) {
  if (!button) return kNoButton;
  const std::int32_t cell = button->index;
  // The button index itself is the cell, so m_slot stays within 0 to 7. Other selection buttons
  // are accepted without effect.
  if (cell < 0 || cell >= kTypingCells) return kHandled;
  if (m_mode == kTyping) {
    switch (m_keypad.OnCell(cell)) {
      case CLx4708Keypad::Action::kFinished:
        m_view.SavePreset(m_slot, m_keypad.Text());
        Leave();
        return kHandled;
      case CLx4708Keypad::Action::kCancelled:
        Leave();
        return kHandled;
      case CLx4708Keypad::Action::kNone:
        break;
    }
  } else if (m_mode == kChooseSaveSlot) {
    m_slot = cell;
    m_mode = kTyping;
  } else {
    m_slot = cell;
    m_view.LoadPreset(cell);
    Leave();
    return kHandled;
  }
  // Reached while the screen stays open. Finishing, cancelling and loading return earlier, so
  // nothing is drawn over the state they go back to.
  Show();
  return kHandled;
}

int CLx4708TextEntry::OnKey(const LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  if (m_mode != kTyping) return kHandled;
  m_keypad.OnKey(button->index);
  Show();
  return kHandled;
}

int CLx4708TextEntry::OnClear(const LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  // A press here cannot throw away a half-typed description; cell 3 is the way out while typing.
  if (m_mode == kTyping) return kHandled;
  m_view.LoadIllumination();
  Leave();
  return kHandled;
}

void CLx4708TextEntry::Show() {
  CButtonArray& buttons = m_view.Buttons();
  if (m_mode == kTyping) {
    DrawTypingScreen(m_cells, buttons, m_keypad, false);
  } else {
    StartSetupScreen(m_cells, buttons, kClearTag);
    for (int slot = 0; slot < ILx4708PanelView::kPresetSlots; ++slot) {
      LightCell(buttons, slot, kLit);
      const std::string name = m_view.PresetName(slot);
      for (int line = 0; line < CLx4708Cells::kLines; ++line) {
        const std::size_t start = static_cast<std::size_t>(line * CLx4708Cells::kWidth);
        if (start < name.size()) m_cells.SetCellText(slot, line, name.substr(start, CLx4708Cells::kWidth));
      }
    }
  }
  m_cells.SendLampsAndDisplays();
}

}  // namespace lx::panel
