// CXY_Page: the "X-Y" page: one source to one destination. The destination's name is on the
// button at the top of the page (which also selects destinations), its levels are on the tally
// status control, and the panels take the sizes the client configuration asks for. A take
// refused because a level is in use keeps the levels it marked in use for the configured preset
// time-out; then they are released, unless the operator holds the presets.
#pragma once

#include <QTimer>

#include "RoutingPage.h"
#include "TallyStatus.h"

class CXY_Page : public CRoutingPage {
 public:
  // The object name of the preset time-out's timer.
  static constexpr const char* kPresetTimerName = "presetTimer";

  explicit CXY_Page(QWidget* parent = nullptr);

  void OnSourceDeviceChanged() override;
  void OnDestinationDeviceChanged() override;
  void OnSelectionModeChanged() override;
  void OnCategoryChanged() override;

  // Sets the model's current category again, so that every control redraws it.
  void RefreshCategory();

  QPushButton* DestinationNameButton() const { return m_destinationName; }
  CTallyStatus* TallyStatus() const { return static_cast<CTallyStatus*>(m_tally); }
  bool PresetTimerRunning() const { return m_presetTimer.isActive(); }
  int PresetTimerInterval() const { return m_presetTimer.interval(); }

 private:
  void Initialise() override;
  void BeforeTake() override { m_presetTimer.stop(); }
  void AfterTake(LxStatus status) override;
  void SizePanels();
  void LayOut();
  void SelectDestinationCategory();
  void OnPresetTimeout();

  QPushButton* m_destinationName = nullptr;
  QTimer m_presetTimer;
  std::int32_t m_presetTimeout = 0;  // seconds; 0 or less: none
  LxTakeMode m_takeMode = tmLxAutomatic;
};
