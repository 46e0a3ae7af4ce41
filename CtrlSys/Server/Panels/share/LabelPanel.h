// What the desk panels with a three-line LCD label and a coloured backlight on every button
// share: the lamp byte, the label cells, the resend rule and the bytes of their lamp, label,
// text-display and illumination messages. A model keeps its cells here, draws its faces by state
// into them and into its button array's lamps, and sends the payloads built here. Nothing here
// sends or locks: the model calls it under its panel lock and hands the payloads to its session.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Com/HResult.h"
#include "ResendShadow.h"

namespace lx::panel {

class CButtonArray;
class ILxSession;
struct LxPanelButton;

// The lamp byte: 0 is dark, and a dark button is also disabled. Otherwise the low four bits are a
// colour number and the high four the brightness: 1 "lit", 2 "active".
inline constexpr std::uint8_t kLampDark = 0;
inline constexpr std::uint8_t kBrightnessLit = 0x10;
inline constexpr std::uint8_t kBrightnessActive = 0x20;
enum LampColour : std::uint8_t {
  kAmber = 1,
  kGreen = 2,
  kUnnamedColour = 3,
  kBlue = 4,
  kRed = 5,
  kYellow = 6,
  kPurple = 7,
  kGrey = 8,
};
constexpr std::uint8_t LitLamp(std::uint8_t colour) { return static_cast<std::uint8_t>(kBrightnessLit + colour); }
constexpr std::uint8_t ActiveLamp(std::uint8_t colour) { return static_cast<std::uint8_t>(kBrightnessActive + colour); }

// The colour of a button from its configured colour code (its fourth parameter), in pairs:
// 1-2 green, 3-4 amber, 5-6 yellow, 7-8 red, 9-10 blue, 11-12 purple, 13-14 grey, else none (0:
// the button still lights, with the brightness alone).
std::uint8_t ButtonColour(std::int32_t code);
// The same for the devices of a category's list, where 15-16 also give colour 3.
std::uint8_t ListColour(std::int32_t code);
// The lamp byte of a button record (the low byte of its lamp value; a record never lit is dark).
std::uint8_t LampByte(const LxPanelButton& button);
// The lamp bytes of buttons 0 to count - 1 (dark where the array has no button).
std::vector<std::uint8_t> LampBytes(const CButtonArray& buttons, std::int32_t count);

// One button's label: three lines of 8 characters and two marker bytes the panel draws (what
// they mark is the model's).
struct LabelCell {
  static constexpr int kLines = 3;
  static constexpr int kLineWidth = 8;
  std::array<char, kLines * kLineWidth> text;
  std::uint8_t marker1 = 0;
  std::uint8_t marker2 = 0;

  LabelCell() { Clear(); }
  void Clear();
  // Blanks line 0-2 and writes `text` centred from (8 - length) / 2; a longer text is cut to its
  // first 8 characters. Another line number writes nothing.
  void SetLine(int line, std::string_view text);
  std::string_view Line(int line) const;
};

// The label cells of a panel's buttons.
class CLabelCells {
 public:
  explicit CLabelCells(std::int32_t count) : m_cells(static_cast<std::size_t>(count)) {}
  std::int32_t Count() const { return static_cast<std::int32_t>(m_cells.size()); }
  // Null for a button outside the panel.
  LabelCell* Cell(std::int32_t button);
  const LabelCell* Cell(std::int32_t button) const;
  std::span<const LabelCell> Cells(std::int32_t first, std::int32_t count) const;
  void SetCellLine(std::int32_t button, int line, std::string_view text);
  void ClearCells();
  // Blanks every cell and writes each button's configured labels of at most 8 characters into
  // its lines (longer ones are left out, not cut).
  void ShowConfiguredLabels(const CButtonArray& buttons);

 private:
  std::vector<LabelCell> m_cells;
};

// Faces the models draw alike. The lamp of a button lit (or active) in its configured colour.
std::uint8_t ButtonLamp(const LxPanelButton& button, bool active);
// Whether the button's labels were configured; its device names then do not replace them.
bool KeepsLabels(const LxPanelButton& button);
// The name of a device in the alias set the panel shows.
using DeviceNameOf = std::function<std::string(std::int32_t device)>;
// A SOURCE, QUICK SOURCE or DESTINATION button that does not keep its labels shows only its
// device's name, on line 2; a SOURCE DEST button its source's name on line 1 and its
// destination's on line 3. Other buttons are left as they are.
void ShowDeviceNameOnButton(CLabelCells& cells, const LxPanelButton& button, const DeviceNameOf& nameOf);
// "BY" on line 2 and the user's name on line 3: who holds a lock or protect.
void ShowOwnerOnButton(CLabelCells& cells, std::int32_t button, std::string_view userName);

// One page of a device list laid over the buttons that show devices: the devices of page `page`
// (from 0) on `slots` in order, whether more follow, and where the current device is when it is
// not on this page (-1 an earlier page, 1 a later one, 0 on this page or not in the list).
struct DeviceListPage {
  std::vector<std::pair<std::int32_t, std::int32_t>> shown;  // (button, device)
  bool hasMore = false;
  int currentElsewhere = 0;
};
DeviceListPage LayOutDeviceList(std::span<const std::int32_t> devices, std::span<const std::int32_t> slots,
                                std::int32_t page, std::int32_t current);

// One part of a panel's image (its lamps, a block of labels, its text display) on its way to the
// panel as message 289: sent when its compared bytes are due by the resend rule. Without a
// session nothing is sent and the part stays due; a part the session refuses is due again at the
// next refresh, so a refusal never leaves the panel showing an old image for 5 s.
class CLabelPanelPart {
 public:
  using PayloadBuilder = std::function<std::vector<std::uint8_t>()>;
  // S_FALSE when nothing was due or there is no session, else the session's answer.
  HRESULT SendIfDue(ILxSession* session, std::uint32_t ipAddress, std::uint16_t port,
                    std::span<const std::uint8_t> compared, const PayloadBuilder& payload);
  void Forget() { m_shadow.Forget(); }

 private:
  CResendShadow m_shadow;
};

// What the label shadows compare: the characters of the cells, and with `markers` both marker
// bytes of each cell after its characters.
std::vector<std::uint8_t> LabelShadowBytes(std::span<const LabelCell> cells, bool markers);

// Message 289, lamps: 1, 0, the count, then the lamp bytes.
std::vector<std::uint8_t> LampStatesPayload(std::span<const std::uint8_t> lamps);
// Message 289, labels with one marker per cell: 1, 1, the part, the 16-bit big-endian count of
// characters plus one (361 for 15 cells; the panel reads it so), then per cell its first marker
// and its three lines, and a final 0.
std::vector<std::uint8_t> OneMarkerLabelPayload(std::uint8_t part, std::span<const LabelCell> cells);
// Message 289, labels with two markers per cell: 1, 1, 0, the 16-bit big-endian length of the
// cells (26 bytes each), then per cell its two markers and its three lines.
std::vector<std::uint8_t> TwoMarkerLabelPayload(std::span<const LabelCell> cells);
// The layout code of a graphic desk panel's label record from the lines that hold a non-blank
// character: 1 the middle line alone, 2 the top and bottom lines, 3 all three; any other
// combination keeps `previous`.
std::uint8_t LabelLayoutCode(const LabelCell& cell, std::uint8_t previous);
// Message 289, one group of a graphic desk panel's labels: 1, 1, the group, the 16-bit
// big-endian count of 26 bytes per cell (the panels read that count, though a record has 27
// bytes; a model whose panel reads another gives it as `announcedLength`), then per cell marker
// 1, marker 2, its layout code and its three lines, then `padding` zero bytes.
std::vector<std::uint8_t> LabelGroupPayload(std::uint8_t group, std::span<const LabelCell> cells,
                                            std::span<const std::uint8_t> layoutCodes, std::size_t padding,
                                            std::optional<std::uint16_t> announcedLength = std::nullopt);
// Message 289, a text display as part `part`: 1, 1, the part, the 16-bit big-endian length of
// the text, as many zero bytes as a quarter of it, then the text.
std::vector<std::uint8_t> TextDisplayPayload(std::uint8_t part, std::string_view text);
// Message 289, a graphic desk panel's text display as block `block`: 1, 1, the block, the 16-bit
// big-endian length of the text, the attribute bytes, then the text.
std::vector<std::uint8_t> DisplayBlockPayload(std::uint8_t block, std::span<const std::uint8_t> attributes,
                                              std::string_view text);

// The LCD colour levels of the illumination message, in the order the set-up menu lists them.
inline constexpr int kLcdColourLevels = 14;
struct LabelIllumination {
  std::uint8_t buttonHigh = 0;
  std::uint8_t buttonLow = 0;
  std::array<std::uint8_t, kLcdColourLevels> lcd{};
};
// Message 290: 16, then 16 pairs (register, level): the buttons' high and low levels and the 14
// LCD colour levels.
std::vector<std::uint8_t> LabelIlluminationPayload(const LabelIllumination& levels);

}  // namespace lx::panel
