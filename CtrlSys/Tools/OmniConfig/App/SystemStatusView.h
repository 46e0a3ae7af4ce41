// The system status view: the frame's health as the control card reports it, read on demand
// ("Read") or every 2 seconds ("Start Auto Read", then "STOP"), shown in the general status
// panel; its context menu sets the controller state, resets the card, erases the card's memories and recalls
// the last serial EEPROM write report. Hidden until the document has a product id. Automatic
// reading pauses while the view's frame is not the active one and ends on a failed read.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "OmniConfig/App/RouterView.h"
#include "OmniConfig/Core/SystemStatus.h"

namespace lx::omniconfig {

// The status fields: this card's and the other card's state, the references, power supplies,
// fans, alarms and serial EEPROMs.
class GeneralStatusPanel : public QWidget {
 public:
  explicit GeneralStatusPanel(QWidget* parent = nullptr);

  // Lays the panel out for the document's card, as it is before any read.
  void SetDocument(RouterConfigDoc& doc);
  // Reads the status and shows it; false when the read failed (the lists stay empty).
  bool ReadStatus();

  QLabel& Label(int id) { return *m_labels.at(id); }
  QListWidget& Alarms() { return *m_alarms; }
  QListWidget& PowerSupplies() { return *m_supplies; }
  QListWidget& Fans() { return *m_fans; }

  // The panel's fields by the numbers the layout gives them.
  enum Field {
    kVideoRef1, kVideoRef2, kAesRef1, kAesRef2, kCpuReset, kCardSlot, kThisHealth, kThisState,
    kOtherHealth, kOtherState, kFrameId, kControlCard, kSerialEE1, kSerialEE2, kTimestamp,
    kMessage, kFieldCount
  };

 private:
  void ShowLists(bool alarms, bool supplies, bool fans);
  static void Fill(QListWidget& list, const std::vector<std::string>& lines);

  RouterConfigDoc* m_doc = nullptr;
  std::vector<QLabel*> m_labels;
  QListWidget* m_alarms;
  QListWidget* m_supplies;
  QListWidget* m_fans;
  QLabel* m_alarmsLabel;
  QLabel* m_suppliesLabel;
  QLabel* m_fansLabel;
};

class SystemStatusView : public RouterView {
 public:
  explicit SystemStatusView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  void Refresh(RefreshReason reason) override;
  // The view's frame became the active one, or stopped being it.
  void SetActive(bool active);

  QPushButton& ReadButton() { return *m_read; }
  QPushButton& AutoButton() { return *m_auto; }
  GeneralStatusPanel& Panel() { return *m_panel; }
  bool AutoReading() const { return m_autoRead; }
  // The menu's commands, by their texts ("Offline", "Standby", "Hold Offline",
  // "Release Offline", the erase commands, "Recall Last Seriall EE Write Status...").
  QMenu& Menu() { return *m_menu; }

  bool ReadStatus();
  void ToggleAutoRead();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void BuildMenu();
  void Tick();
  void SetControllerState(std::uint32_t state, bool ethernetOnly);
  void Erase(const char* firstLine, std::uint32_t code, std::uint32_t argument);

  QPushButton* m_read;
  QPushButton* m_auto;
  GeneralStatusPanel* m_panel;
  QMenu* m_menu;
  QTimer m_timer;
  bool m_autoRead = false;
  bool m_active = true;
  int m_ticks = 0;
  int m_readIntervalMs = 2000;
  int m_timerPeriodMs = 2000;
};

}  // namespace lx::omniconfig
