// The 4707's set-up pages: texts at their places on the 8x42 screen, the key numbers beside them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "PanelDisplay4707.h"

namespace lx::panel {

namespace {

constexpr int kField = 8;

std::string Printed(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

void CPanelDisplay4707::ShowMenuFooter(std::string_view backText) {
  WriteItems({{2, 27, backText}, {2, 40, "23"}, {3, 27, "Exit"}, {3, 40, "24"}});
}

// The boot version is split after "SVnnnn-", the server's name after 7 characters.
bool CPanelDisplay4707::ShowVersionsPage(std::string_view bootVersion, std::string_view serverName) {
  ClearScreen();
  ShowMenuFooter("Main Menu");
  WriteItems({{0, 0, "BOOT:"}, {1, 0, "Server:"}});
  WriteAt(0, 13, bootVersion.substr(0, 7), kField);
  if (bootVersion.size() > 7) WriteAt(0, 21, std::string(bootVersion.substr(7)) + " ", kField);
  WriteAt(1, 13, serverName.substr(0, 7), kField);
  if (serverName.size() > 7) WriteAt(1, 21, serverName.substr(7), kField);
  return NeedsSend();
}

bool CPanelDisplay4707::ShowUserIdPage(std::int32_t userId) {
  ClearScreen();
  ShowMenuFooter("Main Menu");
  WriteItems({{0, 0, "USER ID"}});
  WriteAt(0, 13, Printed("%02ld", userId), kField);
  return NeedsSend();
}

bool CPanelDisplay4707::ShowPanelMenuPage() {
  ClearScreen();
  WriteItems({{0, 0, "Panel Menu"}, {0, 27, "Panel ID"}, {0, 41, "1"}, {1, 27, "Illumination"}, {1, 41, "2"}});
  ShowMenuFooter("Main Menu");
  return NeedsSend();
}

bool CPanelDisplay4707::ShowPanelIdEntryPage(std::int32_t shownId, bool badPin) {
  ClearScreen();
  WriteItems({{0, 0, "Panel ID"}, {0, 27, "CANCEL"}, {0, 40, "20"}, {1, 27, "SAVE"}, {1, 40, "21"}});
  ShowMenuFooter("Panel Menu");
  WriteAt(0, 13, Printed("%ld", shownId), kField);
  if (badPin) WriteAt(1, 0, "Bad PIN");
  return NeedsSend();
}

bool CPanelDisplay4707::ShowPinEntryPage(std::int32_t pinDigits, bool badPin) {
  ClearScreen();
  WriteItems({{0, 0, "Enter PIN"}, {0, 27, "CANCEL"}, {0, 40, "20"}, {1, 27, "SAVE"}, {1, 40, "21"}});
  ShowMenuFooter("Panel ID");
  WriteAt(0, 13, std::string(static_cast<std::size_t>(std::max(pinDigits, 0)), '*'), kField);
  if (badPin) WriteAt(1, 0, "Bad PIN");
  return NeedsSend();
}

bool CPanelDisplay4707::ShowIlluminationMenuPage(std::int32_t lower, std::int32_t upper) {
  ClearScreen();
  WriteItems({{0, 0, "Illumination Menu"}, {0, 27, "Lo Value:"}, {0, 41, "%"}, {1, 27, "Hi Value:"}, {1, 41, "%"},
              {2, 0, "Illumination Lo"}, {2, 18, "0"}, {3, 0, "Illumination Hi"}, {3, 18, "1"}});
  ShowMenuFooter("Panel Menu");
  WriteAt(0, 38, Printed("%3ld", lower), 3);
  WriteAt(1, 38, Printed("%3ld", upper), 3);
  return NeedsSend();
}

}  // namespace lx::panel
