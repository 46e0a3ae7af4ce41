// The "System Status" view: the frame's health (card states, CPU resets, references, power
// supplies, alarms, fans) read on "Read" and, with "Auto Upload", every 2 seconds while the
// view is the active one; the Controller State menu puts a controller off line, on standby or
// resets it. Hidden without a valid configuration. Widgets carry object names for tests.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <array>

#include "OmniDiag/App/DiagView.h"
#include "OmniDiag/Core/SystemStatus.h"

namespace lx::omnidiag {

class SystemStatusView : public DiagView {
 public:
  SystemStatusView(DiagDocument& document, IMessageSink& sink);

  void DocumentChanged() override;
  void SetActive(bool active) override;
  void Read();
  void ToggleAutoRead();
  bool AutoReading() const { return m_autoRead; }
  bool TimerRunning() const { return m_timer.isActive(); }

 private:
  QWidget* BuildPanel();
  QCheckBox* Indicator(const QString& text, const QString& name);
  bool ReadStatus();
  void ShowIndicators(const StatusIndicators& s);
  void ShowFans();
  void SetState(std::uint8_t state);
  void Reset();

  bool m_autoRead = false, m_active = false;
  QTimer m_timer;
  QPushButton *m_read, *m_auto;
  QComboBox* m_interval;
  QCheckBox *m_diag, *m_matrix, *m_comm, *m_primary, *m_healthy, *m_otherHealthy,
      *m_otherActive;
  QComboBox* m_cardState;
  QLabel *m_verticalLabel, *m_aesLabel, *m_diagLabel;
  QCheckBox *m_vertical1, *m_vertical2, *m_aes1, *m_aes2, *m_clock, *m_box1062, *m_box1063;
  QLabel* m_supplyTemperatureLabel;
  std::array<QCheckBox*, kPowerSupplies> m_supplies{}, m_temperatures{};
  QLabel *m_aux, *m_timestamp, *m_fansLabel;
  QListWidget *m_alarms, *m_fans;
};

}  // namespace lx::omnidiag
