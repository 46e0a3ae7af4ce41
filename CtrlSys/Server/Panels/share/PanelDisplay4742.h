// CPanelDisplay4742 (also CPanelDisplay4747): the 4-line, 21-character screen of models 4742 and
// 4747, on the shared screen model: two cells per line at columns 0 and 11 with the marks of
// cell 1 in columns 8 to 10, the line mark in column 20. It shows four multi-destination
// entries, the XY destination with three levels, and the information pages; no set-up, salvo
// or short-error pages. The screen goes to the panel as display 4 of message 289.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ScreenModel.h"

namespace lx::panel {

class CSingleLevelRoute;

class CPanelDisplay4742 final : public CScreenModel {
 public:
  static constexpr int kLines = 4;
  static constexpr int kColumns = 21;
  static constexpr std::uint8_t kDisplayNumber = 4;
  using LevelIds = std::array<std::int32_t, 3>;

  explicit CPanelDisplay4742(CRouteBuilder* routeBuilder);

  // "*" in the line's last column.
  void MarkLineStar(int line);
  void ShowSelectPrompt(std::string_view text) { CScreenModel::ShowSelectPrompt(text, 0); }
  // Message 289's payload: 1, 1, 4, 84 (big-endian), 21 zero attribute bytes, the characters, 0, 0.
  std::vector<std::uint8_t> ScreenPayload() const;

  // Pages: each clears the screen, draws, and answers NeedsSend(). The models pass values the
  // pages do not use (`unused`).
  bool ShowMDStatus(std::int32_t unused);
  // Lines 1 to 3: the level slots from the first entry on, or the three levels of `levels`.
  bool ShowXYPage(bool selectingSourceLevel, bool selectingDestLevel, std::int32_t unused1, std::int32_t unused2,
                  const LevelIds& levels, bool useFirstEntry, std::uint8_t star);
  bool ShowMDMessagesPage(std::int32_t firstEntry) { return ShowMDMessages(firstEntry, kLines); }
  bool ShowXYMessagesPage(std::int32_t firstSlot) { return ShowXYMessages(firstSlot, kLines); }
  bool ShowUserMessagesPage() { return ShowUserMessages(); }

 private:
  void ShowXYLevelLine(int line, CSingleLevelRoute* level);
};

using CPanelDisplay4747 = CPanelDisplay4742;

}  // namespace lx::panel
