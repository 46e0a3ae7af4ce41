// Typing text on the 4708: the category buttons 35 to 37, 41 to 43, 47 to 49 and 54 act as a
// telephone keypad (a key pressed again steps to its next letter, cell 2 takes the letter under
// the cursor), with upper case, lower case, symbols and numerals. CLx4708Keypad holds what is
// typed; CLx4708TextEntry is the preset screen built on it (choose a slot to save, type its
// description, or choose a preset to load). The set-up menu types salvo names with the same
// keypad and typing screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Lx4708Cells.h"

namespace lx::panel {

class CLx4708Keypad {
 public:
  enum CharSet : std::int32_t { kUpper = 0, kLower = 1, kSymbols = 2, kNumerals = 3 };
  enum class Action { kNone, kFinished, kCancelled };
  static constexpr std::int32_t kFirstLetterKey = 36;

  // An empty text of at most `limit` characters, upper case, the cursor on key 36's first letter.
  void Start(std::size_t limit);
  const std::string& Text() const { return m_text; }
  CharSet Set() const { return m_set; }
  std::int32_t PressCount() const { return m_pressCount; }
  std::int32_t LastKey() const { return m_lastKey; }

  // A keypad key: steps the letter under the cursor, or types a numeral.
  void OnKey(std::int32_t index);
  // A cell of the typing screen: 0 finish (with a text), 2 take the letter, 3 delete (cancel
  // when empty), 4 symbols, 5 numerals, 6 upper case, 7 lower case.
  Action OnCell(std::int32_t cell);

  // Cell 2's keypad lines: the cursor and the letters of the last key, centred.
  std::string CursorLine() const;
  std::string LettersLine() const;

 private:
  void SelectCase(CharSet set);
  void Append(char c);
  std::string KeyCharacters(std::int32_t key) const;

  std::string m_text;
  std::size_t m_limit = 0;
  CharSet m_set = kUpper;
  std::int32_t m_lastKey = kFirstLetterKey;
  std::int32_t m_previousKey = kFirstLetterKey;
  std::int32_t m_pressCount = 1;
};

// The numeral a key types ('0' for a button that is no keypad key).
char DigitForKeyButton(std::int32_t index);

// The typing screen: its prompt ("PRESET" or "SALVO"), the text in cell 1 (three lines for a
// preset description, line 1 alone for a salvo name), the keypad, the character-set cells and
// their lamps. Does not send.
void DrawTypingScreen(CLx4708Cells& cells, CButtonArray& buttons, const CLx4708Keypad& keypad, bool salvoName);

class CLx4708TextEntry {
 public:
  enum Mode : std::int32_t { kChooseSaveSlot = 0, kTyping = 1, kChooseLoadSlot = 2 };
  static constexpr std::size_t kDescriptionLimit = 24;

  CLx4708TextEntry(ILx4708PanelView& view, CLx4708Cells& cells) : m_view(view), m_cells(cells) {}

  // The save-preset and load-preset buttons: the text-entry state in mode 0 or 2.
  void BeginSave();
  void BeginLoad();
  Mode CurrentMode() const { return m_mode; }
  const CLx4708Keypad& Keypad() const { return m_keypad; }

  // Handlers of the text-entry state; each redraws.
  int OnSelect(const LxPanelButton* button);
  int OnKey(const LxPanelButton* button);
  int OnClear(const LxPanelButton* button);

  // Draws the screen of the current mode and sends it.
  void Show();

 private:
  void Leave();

  ILx4708PanelView& m_view;
  CLx4708Cells& m_cells;
  CLx4708Keypad m_keypad;
  Mode m_mode = kChooseSaveSlot;
  std::int32_t m_slot = 0;
};

// The common start of every set-up, text and salvo screen: cells and all lamps cleared, the
// buttons of `tag` lit bright amber.
void StartSetupScreen(CLx4708Cells& cells, CButtonArray& buttons, std::int32_t tag);
// The selection button of cell n with a lamp code.
void LightCell(CButtonArray& buttons, int cell, std::int32_t lamp);
// The cell a selection button names by its first parameter (from the configuration file); -1
// for a number outside the 16 cells, which then selects nothing.
std::int32_t CellOfButton(const LxPanelButton& button);

}  // namespace lx::panel
