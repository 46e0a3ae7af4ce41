// The set-up menu and salvo pages of the screen model.
#include <cstdio>

#include "PanelDisplay.h"
#include "RouteBuilder.h"

namespace lx::panel {

namespace {

std::string Printf(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

template <class Row>
void CPanelDisplay::ForEachSalvoRow(std::int32_t firstSalvo, Row row) {
  const std::int32_t rows = Builder().GetSalvoRowCount();
  if (rows < 0) return;
  if (rows > kLines) ShowPageNumber(firstSalvo, kLines, kLines - 1);
  for (int line = 0; line < kLines; ++line) {
    if (const SalvoEntry* salvo = Builder().GetSalvoByIndex(firstSalvo + line)) row(line, *salvo);
  }
}

bool CPanelDisplay::ShowMenuPage() {
  ClearScreen();
  WriteAt(0, 0, "Menu");
  static constexpr std::string_view kItems[] = {"Software", "User", "Panel", "Illumination", "Salvo", "Force Release"};
  for (int line = 0; line < 6; ++line) {
    WriteAt(line, 27, kItems[line]);
    Label(line, line + 1);
  }
  Exit();
  return NeedsSend();
}

bool CPanelDisplay::ShowPINPage(std::uint32_t pinDigits) {
  ClearScreen();
  WriteItems({{0, 0, "Menu"}, {1, 0, "PIN"}, {3, 0, "Use"}, {4, 0, "Keypad to enter PIN."}});
  if (pinDigits != 0) WriteAt(5, 0, std::string(std::to_string(pinDigits).size(), '*'));
  WriteAt(6, 34, "Cancel");
  Label(6, 7);
  WriteAt(7, 36, "Done");
  Label(7, 8);
  return NeedsSend();
}

bool CPanelDisplay::ShowPanelIDPage(std::uint32_t panelId, std::uint32_t newId, bool pinRequired, bool badPin,
                                    std::string_view panelName, const char* configFile, const char* hostName,
                                    const char* ipAddress) {
  constexpr int kShownText = 15;
  ClearScreen();
  WriteAt(0, 0, "Menu");
  WriteAt(0, 15, "Panel Name");
  WriteAt(0, 27, panelName);
  WriteAt(1, 0, "Panel");
  WriteAt(1, 15, "Panel ID");
  WriteAt(1, 27, Printf("%-ld", static_cast<long>(panelId)));
  static constexpr std::string_view kTitles[] = {"Cfg File", "Host Name", "IP Address"};
  const char* texts[] = {configFile, hostName, ipAddress};
  for (int i = 0; i < 3; ++i) {
    WriteAt(2 + i, 15, kTitles[i]);
    WriteAt(2 + i, 27, texts[i] ? std::string_view(texts[i]) : std::string_view("Unknown"), kShownText);
  }
  if (pinRequired) {
    WriteAt(5, 31, "Enter PIN");
    Label(5, 6);
    if (badPin) WriteAt(6, 1, "Bad PIN");
  } else {
    WriteItems({{3, 0, "Use"}, {4, 0, "Keypad to"}, {5, 0, "change ID"}, {7, 36, "Save"}});
    Label(7, 8);
    std::string entry = newId == 0 ? std::string(kCellWidth, ' ') : Printf("%8ld", static_cast<long>(newId));
    for (char& c : entry) c = c == ' ' ? '_' : c;
    WriteAt(7, 0, entry, kCellWidth);
  }
  WriteAt(6, 34, "Cancel");
  Label(6, 7);
  return NeedsSend();
}

bool CPanelDisplay::ShowIlluminationPage(std::int32_t high, std::int32_t low, std::int32_t selectedLine) {
  ClearScreen();
  WriteItems({{0, 0, "Menu"}, {0, 14, "Use"}, {0, 31, "%"}, {0, 34, "Low"}, {1, 0, "Illumination"},
              {1, 14, "Arrows"}, {1, 31, "%"}, {1, 34, "High"}});
  WriteAt(0, 28, Printf("%3ld", low), 3);
  Label(0, 1);
  WriteAt(1, 28, Printf("%3ld", high), 3);
  Label(1, 2);
  MarkLine(selectedLine);
  WriteAt(6, 34, "Cancel");
  Label(6, 7);
  WriteAt(7, 36, "Save");
  Label(7, 8);
  return NeedsSend();
}

bool CPanelDisplay::ShowForceReleasePage(bool enabled, bool badPin) {
  ClearScreen();
  WriteItems({{0, 0, "Menu"},
              {0, 19, enabled ? "Disable Force Release" : "Enable Force Release"},
              {1, 0, "Force Release"},
              {2, 0, enabled ? "Enabled" : "Disabled"}});
  Label(0, 1);
  if (badPin) WriteAt(5, 0, "Bad PIN");
  Exit();
  return NeedsSend();
}

bool CPanelDisplay::ShowSoftwarePage(std::string_view server, std::string_view boot, std::string_view application) {
  ClearScreen();
  WriteItems({{0, 0, "Menu"},
              {1, 0, "Software"},
              {1, 19, "Server"},
              {1, 28, server},
              {2, 15, "Panel Boot"},
              {2, 28, boot},
              {3, 8, "Panel Application"},
              {3, 28, application}});
  Exit();
  return NeedsSend();
}

bool CPanelDisplay::ShowUserPage(std::uint32_t userId, std::string_view userName) {
  ClearScreen();
  WriteItems({{0, 0, "Menu"}, {0, 22, "User"}, {0, 33, userName}, {1, 0, "User"}, {1, 22, "User ID"}});
  WriteAt(1, 33, Printf("%-ld", static_cast<long>(userId)), kCellWidth);
  Exit();
  return NeedsSend();
}

bool CPanelDisplay::ShowSalvoRecordPage(bool showStart, bool showPause) {
  ClearScreen();
  WriteItems({{0, 0, "Menu"}, {1, 0, "Salvo"}});
  const std::string_view items[] = {showStart ? "Start Salvo Record" : "Stop Salvo Record",
                                    showPause ? "Pause Salvo Record" : "Resume Salvo Record", "Save Salvo",
                                    "Cancel Salvo Record", "Clear Local Salvo"};
  for (int line = 0; line < 5; ++line) {
    WriteAt(line, 21, items[line]);
    Label(line, line + 1);
  }
  Exit();
  return NeedsSend();
}

bool CPanelDisplay::ShowLocalSalvoRows(std::int32_t firstSalvo, std::string_view verb, std::string_view instruction) {
  ClearScreen();
  WriteItems({{0, 0, "Menu"}, {1, 0, "Salvo"}, {2, 0, verb}});
  ForEachSalvoRow(firstSalvo, [this](int line, const SalvoEntry& salvo) {
    if (salvo.salvoId >= 1) return;
    WriteCell(line, 3, std::string_view(salvo.name));
    Label(line, line + 1);
  });
  WriteItems({{3, 1, instruction}, {4, 1, "Clear to cancel,"}, {5, 1, "Or Menu to exit."}});
  return NeedsSend();
}

bool CPanelDisplay::ShowSaveSalvoPage(std::int32_t firstSalvo) {
  return ShowLocalSalvoRows(firstSalvo, "Save", "Selection button to save salvo,");
}

bool CPanelDisplay::ShowEraseSalvoPage(std::int32_t firstSalvo) {
  return ShowLocalSalvoRows(firstSalvo, "Erase", "Selection button to erase salvo,");
}

bool CPanelDisplay::ShowSalvoPage(std::int32_t firstSalvo) {
  constexpr int kNameColumn = 32;
  constexpr int kNameWidth = 9;  // columns 32 to 40
  ClearScreen();
  WriteCell(0, 0, std::string_view("Salvo   "));
  WriteCell(1, 0, std::string_view("Execute "));
  ForEachSalvoRow(firstSalvo, [this](int line, const SalvoEntry& salvo) {
    WriteAt(line, kNameColumn, salvo.name, kNameWidth);
    Label(line, line + 1);
    if (!salvo.selected) return;
    MarkLine(line);
    WriteCell(2, 0, std::string_view(salvo.name));
    WriteCell(4, 0, std::string_view("Press   "));
    WriteCell(5, 0, std::string_view("Take    "));
  });
  return NeedsSend();
}

}  // namespace lx::panel
