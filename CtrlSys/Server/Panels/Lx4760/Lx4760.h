// CLx4760: the mixer-control panel: 14 buttons, a rotary knob and an 11-line display, choosing
// the router source of each of eight mixer input channels (each a destination device, one entry
// of the multi-destination list). At rest the display lists the channels' sources; message 316
// starts a selection that leads through the channel, category and source pages, and the source
// chosen is taken to the channel at once. It has no button-function state table: every press
// goes to the selection of the current mode.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "PanelModelFrame.h"

namespace lx::panel {

class CLx4760 : public CLxPanelModel {
 public:
  enum class Mode : std::int32_t { kChannels = 0, kSelectChannel = 1, kSelectCategory = 2, kSelectSource = 3 };
  static constexpr std::int32_t kButtons = 14;
  static constexpr std::int32_t kChannelCount = 8;
  static constexpr std::int32_t kListRows = 10;  // rows 0 to 9 list, row 10 is the title
  static constexpr std::int32_t kRows = 11;
  static constexpr std::int32_t kCells = 3;
  static constexpr std::int32_t kCellWidth = 8;
  static constexpr std::int32_t kDisplayLength = kRows * kCells * kCellWidth;  // 264
  static constexpr std::int32_t kSentLamps = 11;
  static constexpr std::int32_t kDetentsPerPage = 6;
  static constexpr std::uint8_t kLitLamp = 0x12;
  static constexpr PanelModelTraits kTraits{"4760", "LX4760", "local.702", "Lx4760", kButtons, 1};

  struct Channel {
    std::int32_t device = 0;
    std::int32_t level = 0;
  };

  CLx4760();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4760(WithoutStateTable);
  ~CLx4760() override;

  // What the tests read back.
  Mode CurrentMode() const { return m_mode; }
  std::int32_t SelectedChannel() const { return m_selectedChannel; }
  std::int32_t SelectedCategory() const { return m_selectedCategory; }
  std::int32_t CategoryOffset() const { return m_categoryOffset; }
  std::int32_t SourceOffset() const { return m_sourceOffset; }
  const std::string& DisplayText() const { return m_display; }
  std::uint32_t MixerAddress() const { return m_mixerAddress; }
  std::int32_t MixerNumber() const { return m_mixerNumber; }
  const std::vector<std::pair<std::int32_t, std::int32_t>>& Categories() const { return m_categories; }
  const Channel& ChannelAt(std::int32_t channel) const { return m_channels[static_cast<std::size_t>(channel)]; }
  std::int32_t DefaultChannelDevice() const { return m_defaultDestination; }

  // The cell's 8 characters blank, then the text centred from (8 - length) / 2; a longer text
  // spills evenly into the cells beside it, and what falls outside the row is dropped.
  void SetCellText(std::int32_t row, std::int32_t cell, const std::string& text);
  // The 289 message of the panel's whole state: display and the lamps of buttons 0 to 10.
  std::vector<std::uint8_t> PanelStatePayload() const;
  // The local file's lines: PANEL_CONFIG (mode, default destination) and
  // PANEL_BUTTON_ILLUMINATION (the bright level, then the dim one below it).
  void ReadLocalLines(std::istream& in);

 protected:
  bool ParseModelLine(const std::string& keyword, std::istream& fields) override;
  void LoadLocalConfig() override;
  void AfterConfiguration() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void ShowDownloadScreen() override;
  int ProcessMessage(const LxPanelMsg& msg) override;

 private:
  void OnButton(const LxPanelButton& button);
  void PassKnobTurn(const std::vector<std::uint8_t>& payload);
  void SetMode(std::uint8_t value);
  // Pages (Lx4760Pages.cpp).
  void ShowChannels();
  void ShowCategories();
  void ShowSources();
  void LightButtonsByMode();
  void SetupChannels();
  std::int32_t SourceCount() const;
  std::int32_t CategoryIndex(std::int32_t category) const;
  void TakeSourceOfRow(std::int32_t row);
  // Messages.
  void SendPanelState();
  void SendMixerConfiguration();

  std::uint32_t m_mixerAddress = 0;  // host byte order; 0 until configured
  std::int32_t m_mixerNumber = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> m_categories;  // (first value, category ID)
  std::vector<Channel> m_channels = std::vector<Channel>(kChannelCount);
  std::int32_t m_defaultDestination = 0;
  std::int32_t m_categoryOffset = 0;
  std::int32_t m_sourceOffset = 0;
  std::string m_display = std::string(kDisplayLength, ' ');
  Mode m_mode = Mode::kChannels;
  std::int32_t m_selectedChannel = 0;
  std::int32_t m_selectedCategory = 0;
  std::int32_t m_knobSteps = 0;
};

// Makes the panel server serve the 4760's model tag.
void RegisterLx4760(PanelModelRegistry& registry);

}  // namespace lx::panel
