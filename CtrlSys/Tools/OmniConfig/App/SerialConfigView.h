// The router serial configuration view: the card's serial control ports (Control 1, whose
// protocol the card sets, and Control 2) and its rear diagnostic port. What can be set
// follows the protocol of Control 1; the frames 71 to 77 and 79 have no rear port settings.
// "Read" reads the settings, "Write" writes them (Ethernet only).
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "OmniConfig/App/RouterView.h"

namespace lx::omniconfig {

class SerialConfigView : public RouterView {
 public:
  explicit SerialConfigView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  // Shows the settings as the document holds them: the card read (ConfigurationView) reads
  // them with the card, "Read" reads them again.
  void Refresh(RefreshReason reason) override;

  QComboBox& BaudCombo() { return *m_baud; }
  QComboBox& Control1Combo() { return *m_control1; }
  QComboBox& Control1ReplyCombo() { return *m_reply1; }
  QComboBox& Control2Combo() { return *m_control2; }
  QComboBox& Control2ReplyCombo() { return *m_reply2; }
  QComboBox& RearTypeCombo() { return *m_rearType; }
  QComboBox& RearBaudCombo() { return *m_rearBaud; }
  QLabel& ProtocolLabel() { return *m_protocol; }
  QGroupBox& RearGroup() { return *m_rearGroup; }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& WriteButton() { return *m_write; }

  bool Read();
  bool Write();

 private:
  void ShowSettings();

  QComboBox* m_baud;
  QComboBox* m_control1;
  QComboBox* m_reply1;
  QComboBox* m_control2;
  QComboBox* m_reply2;
  QComboBox* m_rearType;
  QComboBox* m_rearBaud;
  QLabel* m_protocol;
  QLabel* m_baudLabel;
  QLabel* m_control1Label;
  QLabel* m_reply1Label;
  QLabel* m_control2Label;
  QGroupBox* m_baudGroup;
  QGroupBox* m_control2Group;
  QGroupBox* m_rearGroup;
  QPushButton* m_read;
  QPushButton* m_write;
};

}  // namespace lx::omniconfig
