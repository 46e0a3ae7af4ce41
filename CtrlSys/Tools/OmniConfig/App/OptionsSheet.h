// The options property sheets: "Configuration Options" (the preferences the document keeps)
// and "Connection Options" (those of the connections view). Each page works on its own copy
// of a settings record and hands it back; the opener stores the values only after OK.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>

#include <array>
#include <cstdint>
#include <vector>

namespace lx::omniconfig {

struct ConfigPrefSettings {
  bool viewSWDescription = false;
  bool autoRefreshOnNodeChange = false;
  bool retainSerialPort = false;
  std::uint32_t commandTimeoutMs = 500;
  bool diagnosticScreen = false;
  std::uint32_t serialEEUpdateMode = 0;  // 0 write changes only, 1 write all
  bool showAdvancedSerialEE = false;
  bool serialEESection = false;  // an Ethernet connection
  bool showAdvancedEthernet = false;
  bool advancedEthernetOffered = false;
};

struct ConnPrefSettings {
  bool autoRefresh = false;
  bool inputIncrement = false, inputDecrement = false;
  bool outputIncrement = false, outputDecrement = false;
};

// 0 Forward, 1 Reverse, 2 Broadcast, 3 Data X/Y.
using MachineControlTakeFormat = std::uint32_t;
inline constexpr MachineControlTakeFormat kReverseTakeFormat = 1;

struct SalvoPrefSettings {
  bool sendAllReads = false;
  bool showSalvoWindow = false;
};

struct ConnOtherSettings {
  bool showTakeButtons = false;
  bool followMode = false;
  bool followAvailable = false;  // an output-follow level on an Ethernet connection
};

class ConfigPrefPage : public QWidget {
 public:
  explicit ConfigPrefPage(const ConfigPrefSettings& settings);
  const ConfigPrefSettings& Settings() const { return m_settings; }

  QCheckBox& ViewDescriptionBox() { return *m_description; }
  QCheckBox& AdvancedEthernetBox() { return *m_advancedEthernet; }
  QCheckBox& RetainSerialBox() { return *m_retainSerial; }
  QCheckBox& AutoRefreshBox() { return *m_autoRefresh; }
  QCheckBox& AdvancedSerialEEBox() { return *m_advancedSerialEE; }
  QCheckBox& DiagnosticBox() { return *m_diagnostic; }
  QRadioButton& ChangesOnlyButton() { return *m_changesOnly; }
  QRadioButton& WriteAllButton() { return *m_writeAll; }
  QLabel& SerialEEHeading() { return *m_serialEEHeading; }

 private:
  void ShowAdvancedSerialEE(bool shown);

  ConfigPrefSettings m_settings;
  QCheckBox* m_description;
  QCheckBox* m_advancedEthernet;
  QCheckBox* m_retainSerial;
  QCheckBox* m_autoRefresh;
  QLabel* m_serialEEHeading;
  QCheckBox* m_advancedSerialEE;
  QCheckBox* m_diagnostic;
  QGroupBox* m_updates;
  QRadioButton* m_changesOnly;
  QRadioButton* m_writeAll;
};

class ConnPrefPage : public QWidget {
 public:
  explicit ConnPrefPage(const ConnPrefSettings& settings);
  const ConnPrefSettings& Settings() const { return m_settings; }
  QCheckBox& AutoRefreshBox() { return *m_autoRefresh; }
  // Increment or decrement of the input or output side.
  QCheckBox& Box(bool output, bool decrement) { return *m_boxes[(output ? 2 : 0) + (decrement ? 1 : 0)]; }

 private:
  void Clicked(bool output, bool decrement, bool checked);
  void Store();

  ConnPrefSettings m_settings;
  QCheckBox* m_autoRefresh;
  std::array<QCheckBox*, 4> m_boxes{};
};

class MachineControlPage : public QWidget {
 public:
  explicit MachineControlPage(MachineControlTakeFormat format);
  MachineControlTakeFormat Settings() const { return m_format; }
  QRadioButton& Button(std::uint32_t format) { return *m_buttons.at(format); }

 private:
  MachineControlTakeFormat m_format;
  std::array<QRadioButton*, 4> m_buttons{};
};

class SalvoPage : public QWidget {
 public:
  explicit SalvoPage(const SalvoPrefSettings& settings);
  const SalvoPrefSettings& Settings() const { return m_settings; }
  QCheckBox& SendAllReadsBox() { return *m_sendAll; }
  QCheckBox& ShowWindowBox() { return *m_show; }

 private:
  SalvoPrefSettings m_settings;
  QCheckBox* m_sendAll;
  QCheckBox* m_show;
};

class ConnOtherPage : public QWidget {
 public:
  explicit ConnOtherPage(const ConnOtherSettings& settings);
  const ConnOtherSettings& Settings() const { return m_settings; }
  QCheckBox& TakeButtonsBox() { return *m_takeButtons; }
  QCheckBox& FollowBox() { return *m_follow; }

 private:
  ConnOtherSettings m_settings;
  QCheckBox* m_takeButtons;
  QCheckBox* m_follow;
};

// The sheet: the pages as tabs in the order given (the first shown), OK and Cancel.
class OptionsSheet : public QDialog {
 public:
  OptionsSheet(const QString& caption, const std::vector<std::pair<QWidget*, QString>>& pages,
               QWidget* parent = nullptr);
  QTabWidget& Pages() { return *m_pages; }

 private:
  QTabWidget* m_pages;
};

}  // namespace lx::omniconfig
