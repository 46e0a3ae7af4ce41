// CMultiLineDisplay: the character display of the text panels with two, three or four lines of
// 8 characters (one flat text, line n at columns 8n to 8n+7). It fills the text from the route
// builder (the XY destination's level, the multi-destination entries, the short error shown for
// 2 s from the first redraw that sees it), formats the set-up pages, and tells when the display
// is due: it changed, or 5 s passed. It sends nothing; the model sends DisplayMessagePayload().
//
// Each Show... page starts from a blank text and answers whether the display is due. The
// variants differ in their XY and multi-destination pages: the two-line display shows one level
// or entry (status, then the name), the three- and four-line displays the status, preset,
// destination (and a fourth text) of the XY level on their lines. Not locked: its model calls it
// under the panel lock.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "PanelVersion.h"

namespace lx::panel {

class CButtonArray;
class CRouteBuilder;
class CSingleLevelRoute;
class CMultiDstRouteEntry;

// Message 289 of the text panels: 2, 1, 1, the text length (big-endian), the attributes, the
// text, then the count (big-endian) and lamp bytes of buttons `first` to `end` - 1.
std::vector<std::uint8_t> DisplayMessagePayload(std::string_view text, const std::vector<std::uint8_t>& attributes,
                                                const CButtonArray& buttons, std::int32_t first, std::int32_t end);

class CMultiLineDisplay {
 public:
  static constexpr int kLineWidth = 8;
  static constexpr std::uint32_t kResendMs = 5000;
  static constexpr std::uint32_t kErrorShownMs = 2000;

  CMultiLineDisplay(CRouteBuilder* routeBuilder, int lines);
  virtual ~CMultiLineDisplay() = default;

  const std::string& Text() const { return m_text; }
  const std::vector<std::uint8_t>& Attributes() const { return m_attributes; }
  int TextLength() const { return static_cast<int>(m_text.size()); }
  int AttributeLength() const { return static_cast<int>(m_attributes.size()); }
  std::vector<std::uint8_t> MessagePayload(const CButtonArray& buttons, std::int32_t lampCount) const;

  // Route pages. A positive level ID picks that level of the XY destination, else the one at its
  // current slot; `mark` 1 puts "*" behind the status (breakaway).
  virtual bool ShowXYDestination(std::int32_t levelId, int mark, std::string_view line4, std::string_view fallback) = 0;
  virtual bool ShowXYPreset(std::int32_t levelId, int mark, std::string_view line4, std::string_view fallback) = 0;
  virtual bool ShowXYLevel(std::int32_t levelId, int mark);
  virtual bool ShowFirstMDEntry();
  virtual bool ShowMDEntry(std::int32_t device, int mark);

  void Clear();
  void WriteText(std::string_view text, int column);
  // True when the text differs from the one last due, or 5 s passed; the text then counts as sent.
  bool NeedsSending();

  // Set-up pages.
  bool ShowPanelId(std::int32_t panelId, bool editing);
  bool ShowSaveCancel();
  bool ShowPanelName(std::string_view name);
  // -1: no value shown.
  bool ShowIllumination(std::int32_t percent, bool high);
  bool ShowUserId(std::int32_t userId);
  bool ShowUserName(std::string_view name);
  bool ShowTaggedText(std::string_view text, char tag);
  static std::string FormatVersion(const PanelVersion& version) { return FormatPanelVersion(version); }
  void ShowDownload();

  // Whether the route builder's short error is on show: for 2 s from the first call that sees
  // it; after that the error and the XY presets are cleared.
  bool IsErrorShowing();
  void ShowMultiDest() { WriteField("MULTDEST", 8); }
  void ShowNoSource() { WriteField("********", 0); }
  void ShowNoDest() { WriteField("NO DEST ", 8); }
  // Line 3 of a multi-destination entry's current level (status, preset, destination).
  bool ShowMDEntryLine(std::int32_t device);
  bool ShowDestSourceLine(std::int32_t first, std::int32_t second, std::int32_t third);

 protected:
  // A blank text with the texts at their columns; whether the display is due.
  bool ShowTexts(std::initializer_list<std::pair<std::string_view, int>> texts);
  // Up to 8 characters of the text at a column.
  void WriteField(std::string_view text, int column);
  // The short error on lines 1-2 and, for a lock or protect refusal, the holder of `level`.
  void ShowErrorPage(const CSingleLevelRoute* level);
  CSingleLevelRoute* XYLevel(std::int32_t levelId) const;
  CSingleLevelRoute* EntryLevel(const CMultiDstRouteEntry* entry) const;
  // Status (with the mark) at columns 0-7, "********" without a source.
  void WriteStatus(CSingleLevelRoute& level, int mark);
  // A blank text and the entry a multi-destination page shows (the one selected entry, else the
  // device's); false when several are selected and no device is named ("MULTDEST" shown).
  bool ShownMDEntry(std::int32_t device, CMultiDstRouteEntry** entry);
  // The short error, or what `draw` makes of the XY level (null when there is none).
  bool ShowXYPage(std::int32_t levelId, const std::function<void(CSingleLevelRoute*)>& draw);
  // The XY level's lines: status, preset (or the fallback), destination, and line 4 when given.
  bool ShowXYLines(std::int32_t levelId, int mark, std::string_view line4, std::string_view fallback);
  // Status and destination name of a level from column 8 on; "********" and "NO DEST " without one.
  void ShowLevelWithName(CSingleLevelRoute* level, int mark);
  CRouteBuilder& Builder() const { return *m_routeBuilder; }

 private:
  CRouteBuilder* m_routeBuilder;
  std::uint32_t m_lastSend;
  std::uint32_t m_errorSince = 0;
  bool m_errorTimed = false;
  std::string m_text;
  std::string m_shadow;
  std::vector<std::uint8_t> m_attributes;
};

class CLxTwoLineDisplay final : public CMultiLineDisplay {
 public:
  explicit CLxTwoLineDisplay(CRouteBuilder* routeBuilder) : CMultiLineDisplay(routeBuilder, 2) {}
  bool ShowXYDestination(std::int32_t levelId, int mark, std::string_view line4, std::string_view fallback) override;
  bool ShowXYPreset(std::int32_t levelId, int mark, std::string_view line4, std::string_view fallback) override;
  bool ShowXYLevel(std::int32_t levelId, int mark) override;
  bool ShowFirstMDEntry() override;
  bool ShowMDEntry(std::int32_t device, int mark) override;

 private:
  bool ShowXYLine2(std::int32_t levelId, bool preset);
};

class CLxThreeLineDisplay final : public CMultiLineDisplay {
 public:
  explicit CLxThreeLineDisplay(CRouteBuilder* routeBuilder) : CMultiLineDisplay(routeBuilder, 3) {}
  bool ShowXYDestination(std::int32_t levelId, int mark, std::string_view, std::string_view fallback) override {
    return ShowXYLines(levelId, mark, {}, fallback);
  }
  bool ShowXYPreset(std::int32_t levelId, int mark, std::string_view, std::string_view fallback) override {
    return ShowXYLines(levelId, mark, {}, fallback);
  }
  // A multi-destination entry (a positive level ID picks its level) with a text on line 3.
  bool ShowMDEntryWithText(std::int32_t device, std::int32_t levelId, std::string_view text, int mark);
};

class CLxFourLineDisplay final : public CMultiLineDisplay {
 public:
  explicit CLxFourLineDisplay(CRouteBuilder* routeBuilder) : CMultiLineDisplay(routeBuilder, 4) {}
  bool ShowXYDestination(std::int32_t levelId, int mark, std::string_view line4, std::string_view fallback) override {
    return ShowXYLines(levelId, mark, line4, fallback);
  }
  bool ShowXYPreset(std::int32_t levelId, int mark, std::string_view line4, std::string_view fallback) override {
    return ShowXYLines(levelId, mark, line4, fallback);
  }
};

}  // namespace lx::panel
