// "Configuration Options": the preferences of the configuration writes, on the page
// "Configuration Preferences". Its "Update Data to Serial EE" section (Ethernet only) holds,
// behind "Show advanced Serial EE settings" (off each time the sheet opens), the update mode
// ("Write changes only" or "Write all") and whether the status window follows each update.
// The sheet works on a copy; the document takes it after OK.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QRadioButton>

#include <cstdint>

namespace lx::omniconfig {

struct ConfigurationOptions {
  bool serialEESection = false;  // offered on an Ethernet connection only
  bool showDiagnosticScreen = false;
  std::uint32_t serialEEUpdateMode = 0;  // 0 write changes only, 1 write all
};

class ConfigurationOptionsSheet : public QDialog {
 public:
  explicit ConfigurationOptionsSheet(const ConfigurationOptions& options, QWidget* parent = nullptr);

  const ConfigurationOptions& Options() const { return m_options; }
  QCheckBox& AdvancedSerialEE() { return *m_advanced; }
  QCheckBox& DiagnosticScreen() { return *m_diagnostic; }
  QRadioButton& ChangesOnly() { return *m_changesOnly; }
  QRadioButton& WriteAll() { return *m_writeAll; }

 private:
  void ShowAdvanced(bool shown);

  ConfigurationOptions m_options;
  QCheckBox* m_advanced;
  QCheckBox* m_diagnostic;
  QGroupBox* m_updates;
  QRadioButton* m_changesOnly;
  QRadioButton* m_writeAll;
};

}  // namespace lx::omniconfig
