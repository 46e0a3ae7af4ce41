/*
 * Draws the pages of the text panels into one flat character buffer and decides when that buffer
 * is due. A page call blanks the text, takes a level from the XY route or the multi-destination
 * list through the route builder, writes its fields and usually ends in NeedsSending(). Route
 * pages can give way to the builder's short error; when that error expires, the redraw also clears
 * the XY presets, so drawing can change route state. MessagePayload() encodes the text as it
 * stands, so it has to be called before the next page overwrites it.
 */
#include "MultiLineDisplay.h"

#include <algorithm>
#include <cstdio>

#include "ButtonArray.h"
#include "Platform/Sys/TickCount.h"
#include "RouteBuilder.h"

namespace lx::panel {

namespace {

constexpr std::string_view kNoSourceWord = "********";
// The trailing blank fills the 8-character field, so nothing drawn earlier in the last cell shows
// through.
constexpr std::string_view kNoDestWord = "NO DEST ";
constexpr int kLine2 = CMultiLineDisplay::kLineWidth;
constexpr int kLine3 = 2 * CMultiLineDisplay::kLineWidth;
constexpr int kLine4 = 3 * CMultiLineDisplay::kLineWidth;

// The lock and protect refusals, whose display names the user holding the level.
bool IsLprRefusal(LxStatus status) {
  const int code = static_cast<int>(status);
  return (code >= 7 && code <= 9) || code == 38 || code == 39;
}

bool HasDestination(const CSingleLevelRoute& level) { return level.Destination().lDevID != 0; }
bool HasPreset(const CSingleLevelRoute& level) { return level.Preset().lDevID != 0; }
bool HasSource(const CSingleLevelRoute& level) { return level.Source().lDevID != 0; }

std::string Number(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Keeps the low 16 bits, high byte first: 300 becomes 0x01, 0x2C.
void PutWord(std::vector<std::uint8_t>* payload, std::size_t value) {
  payload->push_back(static_cast<std::uint8_t>(value >> 8));
  payload->push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

// The attributes have no count of their own; the length word covers the text alone. A two-line
// display has 4 attribute bytes and 16 characters, so its message is 27 bytes plus one per lamp.
std::vector<std::uint8_t> DisplayMessagePayload(std::string_view text, const std::vector<std::uint8_t>& attributes,
                                                const CButtonArray& buttons, std::int32_t first, std::int32_t end) {
  std::vector<std::uint8_t> payload{0x02, 0x01, 0x01};
  PutWord(&payload, text.size());
  payload.insert(payload.end(), attributes.begin(), attributes.end());
  payload.insert(payload.end(), text.begin(), text.end());
  // Clamped so that a reversed range gives a count of 0, matching the loop below, which then adds
  // no lamp bytes.
  PutWord(&payload, static_cast<std::size_t>(std::max(end - first, 0)));
  for (std::int32_t index = first; index < end; ++index) {
    const LxPanelButton* button = buttons.GetButton(index);
    // A missing button still adds a byte; skipping it would shift the later lamps and break the
    // count.
    payload.push_back(button && button->lamp >= 0 ? static_cast<std::uint8_t>(button->lamp & 0xFF) : 0);  // unset: dark
  }
  return payload;
}

// The shadow starts as NULs, which cannot equal the blank text, so the first NeedsSending()
// answers true even for an empty page. Its size is taken from m_text, which must therefore stay
// declared before it.
CMultiLineDisplay::CMultiLineDisplay(CRouteBuilder* routeBuilder, int lines)
    : m_routeBuilder(routeBuilder),
      m_lastSend(GetTickCount()),
      m_text(static_cast<std::size_t>(lines * kLineWidth), ' '),
      m_shadow(m_text.size(), '\0'),
      m_attributes(static_cast<std::size_t>(2 * lines), 0) {}

std::vector<std::uint8_t> CMultiLineDisplay::MessagePayload(const CButtonArray& buttons, std::int32_t lampCount) const {
  return DisplayMessagePayload(m_text, m_attributes, buttons, 0, lampCount);
}

// Overwrites in place instead of emptying the string, because the column checks and the payload
// rely on a constant length. The shadow is left alone, so redrawing the same page does not make it
// due.
void CMultiLineDisplay::Clear() {
  std::fill(m_text.begin(), m_text.end(), ' ');
  std::fill(m_attributes.begin(), m_attributes.end(), 0);
}

void CMultiLineDisplay::WriteText(std::string_view text, int column) {
  if (column < 0 || column >= TextLength()) return;
  const std::size_t length = std::min(text.size(), m_text.size() - static_cast<std::size_t>(column));
  std::copy_n(text.begin(), length, m_text.begin() + column);
}

void CMultiLineDisplay::WriteField(std::string_view text, int column) { WriteText(text.substr(0, kLineWidth), column); }

bool CMultiLineDisplay::NeedsSending() {
  const std::uint32_t now = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
  // ms.
  if (now - m_lastSend <= kResendMs && m_text == m_shadow) return false;
  // Asking has a side effect: once true is answered, the same text is not due again until the
  // resend time has passed, so the caller must act on the answer.
  m_shadow = m_text;
  m_lastSend = now;
  return true;
}

bool CMultiLineDisplay::IsErrorShowing() {
  const std::uint32_t now = GetTickCount();
  if (Builder().ShortErrorText().empty()) {
    m_errorSince = 0;
    m_errorTimed = false;
    return false;
  }
  // A separate flag marks the running timer, because 0 is also a valid tick count.
  if (!m_errorTimed) m_errorSince = now;
  m_errorTimed = true;
  if (now - m_errorSince <= kErrorShownMs) return true;
  Builder().ClearShortError();
  // Callers test for the error before they draw, so the page drawn in this same redraw already
  // shows the presets cleared.
  Builder().XYRoute().ClearAllPresets();
  m_errorSince = 0;
  m_errorTimed = false;
  return false;
}

void CMultiLineDisplay::ShowErrorPage(const CSingleLevelRoute* level) {
  WriteText(std::string_view(Builder().ShortErrorText()).substr(0, 2 * kLineWidth), 0);
  if (!level || !IsLprRefusal(Builder().LastStatus())) return;
  // The holder's name goes over the second line of the error text. A destination hold takes
  // precedence over a preset hold when both exist.
  if (level->DestLprUser() != 0 && level->DestLprState() != lprLxRelease) {
    WriteField(level->GetUserNameText(level->DestLprUser()), kLine2);
  } else if (level->PresetLprUser() != 0 && level->PresetLprState() != lprLxRelease) {
    WriteField(level->GetUserNameText(level->PresetLprUser()), kLine2);
  }
}

CSingleLevelRoute* CMultiLineDisplay::XYLevel(std::int32_t levelId) const {
  CSingleDstRoute& xy = Builder().XYRoute();
  return levelId > 0 ? xy.FindLevelById(levelId) : xy.FindLevelAtSlot(xy.FirstAvailableSlot());
}

CSingleLevelRoute* CMultiLineDisplay::EntryLevel(const CMultiDstRouteEntry* entry) const {
  return entry ? entry->FindLevelAtSlot(entry->FirstAvailableSlot()) : nullptr;
}

void CMultiLineDisplay::WriteStatus(CSingleLevelRoute& level, int mark) {
  const std::string& status = level.GetStatusText();
  WriteField(status.empty() ? kNoSourceWord : std::string_view(status), 0);
  // Written after the status because it replaces its eighth character: "CAMERA12" becomes
  // "CAMERA1*".
  if (mark == 1) WriteText("*", kLineWidth - 1);
}

void CMultiLineDisplay::ShowLevelWithName(CSingleLevelRoute* level, int mark) {
  if (!level) {
    ShowNoSource();
    ShowNoDest();
    return;
  }
  WriteStatus(*level, mark);
  WriteText(level->GetDestDeviceNameText(), kLine2);
}

bool CMultiLineDisplay::ShowXYPage(std::int32_t levelId, const std::function<void(CSingleLevelRoute*)>& draw) {
  Clear();
  if (IsErrorShowing()) {
    // The error page uses the level at the current slot, whatever level ID the page was asked for.
    ShowErrorPage(XYLevel(0));
  } else {
    draw(XYLevel(levelId));
  }
  return NeedsSending();
}

bool CMultiLineDisplay::ShowXYLines(std::int32_t levelId, int mark, std::string_view line4, std::string_view fallback) {
  return ShowXYPage(levelId, [&](CSingleLevelRoute* level) {
    if (!level) {
      WriteField(kNoDestWord, kLine3);
      return;
    }
    if (!line4.empty()) WriteField(line4, kLine4);
    WriteField(HasDestination(*level) ? std::string_view(level->GetDestDeviceNameText()) : kNoDestWord, kLine3);
    WriteField(HasPreset(*level) ? std::string_view(level->GetPresetNameText()) : fallback, kLine2);
    if (HasSource(*level)) {
      WriteField(level->GetStatusText(), 0);
      if (mark == 1) WriteText("*", kLineWidth - 1);
    } else {
      ShowNoSource();
    }
  });
}

// The base versions of this page and the two below blank the text and answer false without
// touching the shadow, so a display that does not override them reports nothing due.
bool CMultiLineDisplay::ShowXYLevel(std::int32_t, int) {
  Clear();
  return false;
}

bool CMultiLineDisplay::ShowFirstMDEntry() {
  Clear();
  return false;
}

bool CMultiLineDisplay::ShowMDEntry(std::int32_t, int) {
  Clear();
  return false;
}

// The texts are not cut to a line here, so a caller that must stay within one cuts them first.
bool CMultiLineDisplay::ShowTexts(std::initializer_list<std::pair<std::string_view, int>> texts) {
  Clear();
  for (const auto& [text, column] : texts) WriteText(text, column);
  return NeedsSending();
}

bool CMultiLineDisplay::ShowPanelId(std::int32_t panelId, bool editing) {
  std::string number = Number("%8ld", panelId);
  if (editing) {
    // Turns only the leading blanks into underscores while editing: 42 shows as "______42".
    for (char& c : number) {
      if (c != ' ') break;
      c = '_';
    }
  }
  return ShowTexts({{"Panel ID", 0}, {std::string_view(number).substr(0, kLineWidth), kLine2}});
}

// One 16-character text fills both lines: "0 Cancel" above "1   Save".
bool CMultiLineDisplay::ShowSaveCancel() { return ShowTexts({{"0 Cancel1   Save", 0}}); }

bool CMultiLineDisplay::ShowPanelName(std::string_view name) {
  return ShowTexts({{"Pnl Name", 0}, {name.substr(0, kLineWidth), kLine2}});
}

bool CMultiLineDisplay::ShowIllumination(std::int32_t percent, bool high) {
  const std::string value = percent == -1 ? std::string() : Number("%7ld%%", percent);
  return ShowTexts({{high ? "Illum Hi" : "Illum Lo", 0}, {std::string_view(value).substr(0, kLineWidth), kLine2}});
}

bool CMultiLineDisplay::ShowUserId(std::int32_t userId) {
  const std::string value = Number("%8ld", userId);
  return ShowTexts({{"Usr ID  ", 0}, {std::string_view(value).substr(0, kLineWidth), kLine2}});
}

bool CMultiLineDisplay::ShowUserName(std::string_view name) { return ShowTexts({{"Usr Name", 0}, {name, kLine2}}); }

bool CMultiLineDisplay::ShowTaggedText(std::string_view text, char tag) {
  return ShowTexts({{std::string_view(&tag, 1), 0}, {text, 2}});
}

// Does not go through NeedsSending(), so this text is not recorded as sent and the caller decides
// about sending it.
void CMultiLineDisplay::ShowDownload() {
  Clear();
  WriteText("Download", 0);
}

bool CMultiLineDisplay::ShowMDEntryLine(std::int32_t device) {
  Clear();
  CSingleLevelRoute* level = EntryLevel(Builder().MDRoute().FindEntry(device));
  // The error is tested first so that its timer runs even without a level. While it is on show,
  // this page stays blank instead of showing the error text.
  if (!IsErrorShowing() && level) {
    if (HasDestination(*level)) {
      WriteField(level->GetDestDeviceNameText(), kLine3);
      WriteField(HasPreset(*level) ? std::string_view(level->GetPresetNameText()) : "        ", kLine2);
      WriteField(HasSource(*level) ? std::string_view(level->GetStatusText()) : kNoSourceWord, 0);
    } else {
      WriteField(kNoDestWord, kLine3);
    }
  }
  return NeedsSending();
}

bool CMultiLineDisplay::ShowDestSourceLine(std::int32_t first, std::int32_t second, std::int32_t third) {
  Clear();
  const std::pair<std::int32_t, int> fields[] = {{third, kLine3}, {second, kLine2}, {first, 0}};
  for (const auto& [device, column] : fields) {
    if (device == 0) {
      // Device 0 is an unassigned position and gets the placeholder; a device without an entry or
      // level leaves its field blank.
      WriteField(kNoDestWord, column);
    } else if (CSingleLevelRoute* level = EntryLevel(Builder().MDRoute().FindEntry(device))) {
      WriteField(level->GetDestDeviceNameText(), column);
    }
  }
  return NeedsSending();
}

bool CLxTwoLineDisplay::ShowXYLine2(std::int32_t levelId, bool preset) {
  return ShowXYPage(levelId, [&](CSingleLevelRoute* level) {
    if (!level) {
      ShowNoDest();
      return;
    }
    if (HasSource(*level)) {
      WriteField(level->GetStatusText(), 0);
    } else {
      ShowNoSource();
    }
    if (preset && HasPreset(*level)) WriteText(level->GetPresetNameText(), kLine2);
    if (!preset && HasDestination(*level)) WriteText(level->GetDestDeviceNameText(), kLine2);
  });
}

bool CLxTwoLineDisplay::ShowXYDestination(std::int32_t levelId, int, std::string_view, std::string_view) {
  return ShowXYLine2(levelId, false);
}

bool CLxTwoLineDisplay::ShowXYPreset(std::int32_t levelId, int, std::string_view, std::string_view) {
  return ShowXYLine2(levelId, true);
}

bool CLxTwoLineDisplay::ShowXYLevel(std::int32_t levelId, int mark) {
  return ShowXYPage(levelId, [&](CSingleLevelRoute* level) {
    if (level && !HasDestination(*level)) {
      ShowNoDest();
    } else {
      ShowLevelWithName(level, mark);
    }
  });
}

bool CLxTwoLineDisplay::ShowFirstMDEntry() {
  Clear();
  CSingleLevelRoute* level = EntryLevel(Builder().MDRoute().GetFirstSelectedEntry());
  if (IsErrorShowing()) {
    ShowErrorPage(level);
  } else {
    ShowLevelWithName(level, 0);
  }
  return NeedsSending();
}

// A single selected entry wins over the device: with 5 selected and 9 asked for, 5 is shown. With
// none or several selected, the device is looked up, and the entry can be null although the answer
// is true. On false the entry is not set.
bool CMultiLineDisplay::ShownMDEntry(std::int32_t device, CMultiDstRouteEntry** entry) {
  Clear();
  CMultiDstRoute& md = Builder().MDRoute();
  const std::int32_t selected = md.CountSelectedEntries();
  if (selected >= 2 && device <= 0) {
    ShowMultiDest();
    return false;
  }
  *entry = selected == 1 ? md.GetFirstSelectedEntry() : md.FindEntry(device);
  return true;
}

bool CLxTwoLineDisplay::ShowMDEntry(std::int32_t device, int mark) {
  CMultiDstRouteEntry* entry = nullptr;
  if (!ShownMDEntry(device, &entry)) return NeedsSending();
  CSingleLevelRoute* level = EntryLevel(entry);
  // The level is tested first, so without one the error timer neither starts nor expires here.
  if (level && IsErrorShowing()) {
    ShowErrorPage(level);
  } else {
    ShowLevelWithName(level, mark);
  }
  return NeedsSending();
}

bool CLxThreeLineDisplay::ShowMDEntryWithText(std::int32_t device, std::int32_t levelId, std::string_view text,
                                              int mark) {
  CMultiDstRouteEntry* entry = nullptr;
  if (!ShownMDEntry(device, &entry)) return NeedsSending();
  CSingleLevelRoute* level = levelId > 0 && entry ? entry->FindLevelById(levelId) : EntryLevel(entry);
  if (!level) {
    // A positive level ID that an existing entry lacks leaves the page blank; the placeholders and
    // the text appear only when there is no entry or no particular level was asked for.
    if (levelId <= 0 || !entry) {
      ShowNoSource();
      ShowNoDest();
      WriteText(text, kLine3);
    }
    return NeedsSending();
  }
  if (IsErrorShowing()) {
    ShowErrorPage(level);
    return NeedsSending();
  }
  ShowLevelWithName(level, mark);
  WriteText(text, kLine3);
  return NeedsSending();
}

}  // namespace lx::panel
