/*
 * Configuration lines, button presses, knob detents and mode messages drive a four-mode selection,
 * and its outcome goes to the panel as whole-state messages. Presses arrive through the handlers
 * bound in the constructor and end in OnButton; knob and mode messages come through
 * ProcessMessage, which takes the panel lock first. A page change ends in Redraw, which rebuilds
 * the text, sets the lamps and then sends both. The selected channel, the selected category and
 * the two page offsets carry a selection from page to page until a source row is pressed and the
 * mode falls back to the channels.
 */
#include "Lx4760.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "PanelCodes.h"
#include "PanelMessage.h"
#include "Platform/Net/Endpoint.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kTitleRow = 10;

// High byte first: the display length 264 is appended as 0x01, 0x08.
void AppendBigEndian16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value));
}


}  // namespace

CLx4760::CLx4760(WithoutStateTable) : CLxPanelModel(kTraits) {}

CLx4760::CLx4760() : CLx4760(WithoutStateTable{}) {
  // Every button goes to the selection of the current mode, whatever its lamp.
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    StateTable().Bind(0, CConfigAtom::ButtonFunctionTagAt(order), [this](LxPanelButton* button) {
      // OnButton tests only the upper end of the index. With offset 0, an index of -1 would pass
      // both tests of the category page and read before the list's first entry.
      if (!button || button->index < 0) return kNoButton;
      OnButton(*button);
      return kHandled;
    });
  }
}

// Runs while the object is still a CLx4760, so a virtual call made from it reaches this class's
// overrides; from the base destructor it no longer would.
CLx4760::~CLx4760() { FinalDestruct(); }

// Configuration -------------------------------------------------------------------------------------

bool CLx4760::ParseModelLine(const std::string& keyword, std::istream& fields) {
  if (keyword == "IP_ADDRESS") {
    std::string text;
    fields >> text;
    if (const std::optional<std::uint32_t> address = net::ParseIpv4(text)) {
      m_mixerAddress = *address;
    } else {
      Log(llmLxErrors, "IP_ADDRESS " + text + " is no IPv4 address; the mixer address stays " +
                           net::FormatIpv4(m_mixerAddress) + ".");
    }
  } else if (keyword == "MIXER_NUMBER") {
    std::int32_t number = 0;
    if (!(fields >> number)) return true;
    // Kept and sent counting from zero, so MIXER_NUMBER 3 is stored as 2 and 0 as -1.
    m_mixerNumber = number - 1;
    SendMixerConfiguration();  // with the mixer address read so far
  } else if (keyword == "CATEGORY_LIST_ENTRY") {
    std::int32_t first = 0;
    std::int32_t category = 0;
    // Line order becomes row order on the category page, and duplicates keep a row each. The pages
    // look a category up by the second value.
    if (fields >> first >> category) m_categories.emplace_back(first, category);
  } else if (keyword == "MIXER_INPUT_DEVICE") {
    std::int32_t channel = -1;
    // Read into a local first, so a line that breaks off halfway leaves the channel's earlier
    // entry whole.
    Channel input;
    if (!(fields >> channel >> input.device >> input.level) || channel < 0 || channel >= kChannelCount) {
      Log(llmLxErrors, "A MIXER_INPUT_DEVICE line names no channel 0 to 7; it is skipped.");
      return true;
    }
    m_channels[static_cast<std::size_t>(channel)] = input;  // a later line of the channel wins
  } else {
    return false;
  }
  return true;
}

void CLx4760::ReadLocalLines(std::istream& in) {
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    const std::string keyword = ReadTabField(fields);
    if (keyword == "PANEL_CONFIG") {
      MutableSettings().panelMode = CConfigAtom::GetPanelMode(ReadTabField(fields));
      std::int32_t destination = 0;
      if (fields >> destination) m_defaultDestination = destination;
    } else if (keyword == "PANEL_BUTTON_ILLUMINATION") {
      PanelIllumination levels;
      if (!(fields >> levels.upper >> levels.lower)) continue;
      // A pair in the wrong order, or an equal one, is replaced as a whole by the default levels;
      // "40 100" is not swapped.
      if (levels.lower >= levels.upper) levels = PanelIllumination{};
      levels.Check();
      MutableSettings().illumination = levels;
    }
  }
}

void CLx4760::LoadLocalConfig() {
  if (std::ifstream in(LocalFilePath()); in) ReadLocalLines(in);
  ApplyIllumination();
  Log(llmLxDebug, "Calling SendIllumination().");
  SendIllumination();
}

// Start-up ---------------------------------------------------------------------------------------------

void CLx4760::AfterConfiguration() {
  for (std::int32_t index = 0; index < kButtons; ++index) {
    LxPanelButton key;
    key.index = index;
    key.function = ConfigTag("BUDF");
    Buttons().AddButton(key);
  }
  // Zero counts as unset, so a destination given on a PANEL_CONFIG line is kept.
  if (m_defaultDestination == 0) m_defaultDestination = Settings().xyDestination;
}

// The eight channels become the multi-destination list's slots 0 to 7; the default destination's
// channel is selected.
void CLx4760::ResetToDefaultState() {
  SetupChannels();
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  list.DeselectAllMDDests();
  if (m_defaultDestination > 0) list.SelectEntry(m_defaultDestination);
  Redraw();
}

// Presses, the knob and the mode messages ------------------------------------------------------------

void CLx4760::OnButton(const LxPanelButton& button) {
  // A press that fits no row leaves its case early and changes no mode, yet the state is still
  // redrawn and sent after the switch.
  const std::int32_t index = button.index;
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  switch (m_mode) {
    case Mode::kChannels: break;
    case Mode::kSelectChannel:
      if (index >= kChannelCount) break;
      m_selectedChannel = index;
      m_mode = Mode::kSelectCategory;
      // TakeSourceOfRow later presets a source without naming a channel, relying on the list's
      // selection. Clearing first leaves this channel's entry as the one selected.
      list.DeselectAllMDDests();
      list.ClearTakeLatch();
      list.ClearAllPresets();
      list.SelectEntryAtSlot(index);
      break;
    case Mode::kSelectCategory:
      if (index >= kListRows || m_categoryOffset + index >= static_cast<std::int32_t>(m_categories.size())) break;
      m_selectedCategory = m_categories[static_cast<std::size_t>(m_categoryOffset + index)].second;
      m_mode = Mode::kSelectSource;
      // A new category starts at its first source; an offset kept from a longer one could lie past
      // its end.
      m_sourceOffset = 0;
      break;
    case Mode::kSelectSource:
      if (index >= kListRows || m_sourceOffset + index >= SourceCount()) break;
      TakeSourceOfRow(index);
      m_mode = Mode::kChannels;
      if (Params().session) SendLogged(kMixerSelectionDone, {});
      break;
  }
  Redraw();
}

// Six detents one way turn one page; detents the other way count back first. A page never starts
// before the list or after its last page.
void CLx4760::PassKnobTurn(const std::vector<std::uint8_t>& payload) {
  if (payload.size() < 8 || (m_mode != Mode::kSelectCategory && m_mode != Mode::kSelectSource)) return;
  const std::uint8_t direction = payload[7];
  // 255 is -1 as a signed byte: one detent back. Other values are not counted.
  if (direction != 1 && direction != 255) return;
  const bool categories = m_mode == Mode::kSelectCategory;
  std::int32_t& offset = categories ? m_categoryOffset : m_sourceOffset;
  const std::int32_t count = categories ? static_cast<std::int32_t>(m_categories.size()) : SourceCount();
  m_knobSteps += direction == 1 ? 1 : -1;
  const bool paged = m_knobSteps >= kDetentsPerPage || m_knobSteps <= -kDetentsPerPage;
  if (paged) {
    offset += m_knobSteps > 0 ? kListRows : -kListRows;
    // The count restarts even where the clamp below undoes the turn, so leaving the last page
    // backwards takes six full detents.
    m_knobSteps = 0;
  }
  // Start of the page holding the last entry: 20 entries give (19 / 10) * 10 = 10, 21 give 20, and
  // an empty list gives 0.
  const std::int32_t lastPage = count <= 0 ? 0 : ((count - 1) / kListRows) * kListRows;
  offset = std::clamp(offset, 0, lastPage);
  if (paged) Redraw();
}

void CLx4760::SetMode(std::uint8_t value) {
  if (value != 1 && value != 2) return;
  m_mode = value == 1 ? Mode::kChannels : Mode::kSelectChannel;
  Redraw();
}

int CLx4760::ProcessMessage(const LxPanelMsg& msg) {
  switch (msg.code) {
    case kKnobTurn: {
      // Locked per case, so the base class's handling below runs without this method holding the
      // lock.
      std::lock_guard guard(PanelLock());
      if (!SuspendedByDownload()) PassKnobTurn(msg.payload);
      return 0;
    }
    case kMixerMode: {
      std::lock_guard guard(PanelLock());
      if (!msg.payload.empty() && !SuspendedByDownload()) SetMode(msg.payload[0]);
      return 0;
    }
    default: return CLxPanelModel::ProcessMessage(msg);
  }
}

// Messages ----------------------------------------------------------------------------------------------

std::vector<std::uint8_t> CLx4760::PanelStatePayload() const {
  // The fields add up to 3 + 2 + 66 + 264 + 2 + 11 + 3 = 351 bytes, with the display at offset 71
  // and the lamps at 337.
  std::vector<std::uint8_t> bytes{0x02, 0x01, 0x01};
  AppendBigEndian16(bytes, kDisplayLength);
  bytes.insert(bytes.end(), 66, 0);
  bytes.insert(bytes.end(), m_display.begin(), m_display.end());
  AppendBigEndian16(bytes, kSentLamps);
  CButtonArray& buttons = const_cast<CLx4760*>(this)->Buttons();
  for (std::int32_t index = 0; index < kSentLamps; ++index) {
    const LxPanelButton* button = buttons.GetButton(index);
    // A missing button still takes its byte, so what follows keeps its offset.
    bytes.push_back(button ? static_cast<std::uint8_t>(button->lamp) : 0);
  }
  bytes.insert(bytes.end(), 3, 0);
  return bytes;
}

void CLx4760::SendPanelState() {
  if (!Params().session) return;
  SendLogged(kPanelOutput, PanelStatePayload());
}

void CLx4760::SendMixerConfiguration() {
  if (!Params().session) return;
  std::vector<std::uint8_t> payload;
  AppendBigEndian32(payload, m_mixerAddress);
  AppendBigEndian32(payload, static_cast<std::uint32_t>(m_mixerNumber));
  SendLogged(kMixerConfiguration, std::move(payload));
}

// A download begins: the panel keeps its text with every lamp off.
void CLx4760::ShowDownloadScreen() {
  Buttons().ClearAllLamps();
  SendPanelState();
}

void CLx4760::Redraw() {
  // The page methods write just the cells they have text for, so leftovers of the previous page
  // must go first.
  m_display.assign(kDisplayLength, ' ');
  switch (m_mode) {
    case Mode::kChannels: ShowChannels(); break;
    case Mode::kSelectChannel:
      SetCellText(kTitleRow, 0, "SELECT");
      SetCellText(kTitleRow, 1, "CHANNEL");
      SetCellText(kTitleRow, 2, "BUTTON");
      ShowChannels();
      break;
    case Mode::kSelectCategory:
      SetCellText(kTitleRow, 0, "SELECT");
      SetCellText(kTitleRow, 1, "CATEGORY");
      ShowCategories();
      break;
    case Mode::kSelectSource:
      SetCellText(kTitleRow, 0, "SELECT");
      SetCellText(kTitleRow, 1, "DESIRED");
      SetCellText(kTitleRow, 2, "SOURCE");
      ShowSources();
      break;
  }
  // Must come before the send, which reads the lamps back from the buttons.
  LightButtonsByMode();
  SendPanelState();
}

void RegisterLx4760(PanelModelRegistry& registry) {
  registry.Register("4760", [] { return std::make_unique<CLx4760>(); });
}

}  // namespace lx::panel
