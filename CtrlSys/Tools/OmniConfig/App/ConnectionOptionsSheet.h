// "Connection Options": the operator's preferences of the connections view on four pages,
// "Connection Preferences" (refresh and the step of the take's numbers after a take),
// "Machine Control" (the take format; only for machine-control routers), "Salvo" and "Other"
// (the take buttons, output-follow takes when the card has them). The sheet works on a copy;
// the view takes it back only after OK.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QTabWidget>

#include <array>

#include "OmniConfig/Core/ConnectionTakes.h"

namespace lx::omniconfig {

struct ConnectionOptions {
  bool autoRefresh = false;  // read the outputs again after a take
  bool inputIncrement = false, inputDecrement = false;
  bool outputIncrement = false, outputDecrement = false;
  MachineControlFormat takeFormat = MachineControlFormat::kReverse;
  bool sendAllReadsToSalvo = false, showSalvo = false;
  bool showTakeButtons = false;
  bool followMode = false;
  bool followAvailable = false;  // the page offers follow mode only then
};

class ConnectionOptionsSheet : public QDialog {
 public:
  ConnectionOptionsSheet(const ConnectionOptions& options, bool machineControlPage,
                         QWidget* parent = nullptr);

  const ConnectionOptions& Options() const { return m_options; }
  QTabWidget& Pages() { return *m_pages; }
  enum Box { kAutoRefresh, kInputIncrement, kInputDecrement, kOutputIncrement, kOutputDecrement,
             kSendAllReads, kShowSalvo, kShowTakeButtons, kFollow, kBoxes };
  QCheckBox& CheckBox(Box box) { return *m_boxes[box]; }
  QButtonGroup& Formats() { return *m_formats; }

 private:
  QWidget* PreferencesPage();
  QWidget* MachineControlPage();
  QWidget* SalvoPage();
  QWidget* OtherPage();
  // An increment and a decrement of one side are never on together.
  void Pair(Box on, Box other, bool& onFlag, bool& otherFlag);

  ConnectionOptions m_options;
  QTabWidget* m_pages;
  std::array<QCheckBox*, kBoxes> m_boxes{};
  QButtonGroup* m_formats = nullptr;
};

}  // namespace lx::omniconfig
