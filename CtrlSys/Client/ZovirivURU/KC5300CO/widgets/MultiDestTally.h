// CMultiDestTally: the operator's multi-destination list, a fixed number of slots each empty or
// holding one destination, in three columns: the preset source of the next take ("Source
// Preset"), the source routed now with its state ("Source Status") and the destination with its
// lock state ("Destinations"). In source selection the destinations column chooses the
// destinations of the next take (the control enables their levels in the control model, which
// presets the chosen source on them); in destination selection it chooses the slot that the next
// chosen destination goes into. Buttons below hold the selection, keep or clear presets, release
// preset sources and lock, protect and release. The control follows the model's events and the
// routers' notifications and sends its explanatory texts to the model's listeners.
#pragma once

#include <map>

#include "TallyControl.h"

class CMultiDestTally : public CTallyControl {
 public:
  static constexpr int kDestinationsPanelID = 201;
  // A device is shown at most once per page of slots.
  static constexpr int kSlotsPerPage = 8;

  explicit CMultiDestTally(QWidget* parent = nullptr);

  CLxButtonPanel& DestinationsPanel() { return *m_panel; }
  // The device of a slot, -1 for an empty or missing one.
  std::int32_t SlotDevice(int slot) const;
  int SelectedSlot() const { return m_selectedSlot; }

  // ILxButtonPanelCallbacks
  void ButtonPressed(int panelId, int index, int state) override;
  void GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) override;

 private:
  struct Slot {
    std::int32_t device = -1;
    bool modifiable = false;
    bool slotSelected = false;
  };
  struct LevelRecord {
    std::int32_t presetDevice = -1, presetLevel = -1;  // preset device 0: the free source
    bool presetRequiresTieline = false;
    std::int32_t currentDevice = -1, currentLevel = -1;
    LxStatus status = sLxNotInitialized;
  };
  struct Destination {
    std::int32_t primaryLevel = -1;  // the level with the lowest selection index
    std::map<std::int32_t, LevelRecord> levels;
    bool selected = false;
  };

  // Lifetime, layout and loading.
  void Create() override;
  void Refresh() override;
  void Layout() override;
  void LoadMultiDestConfig();
  void AddDestination(std::int32_t device);
  void LoadPresets();
  void LoadTally();
  void UpdateNotifyRegistration();
  void SetButtonCounts();
  void OnDevNotify(const std::vector<LxDevNotifyData>& records) override;
  bool OnCrosspointNotify(const LxDevNotifyData& record);

  // Columns.
  const Destination* DestinationOfSlot(int index, std::int32_t* device = nullptr) const;
  const LevelRecord* PrimaryRecord(const Destination& destination) const;
  const LevelRecord* ShownRecord(int index, VirtualButtonInfo& button, std::int32_t* device,
                                 const Destination** destination) const;
  void PresetInfo(int index, VirtualButtonInfo& button, std::string& text);
  void StatusInfo(int index, VirtualButtonInfo& button, std::string& text);
  void DestinationInfo(int index, VirtualButtonInfo& button, std::string& text, int& selected);

  // Actions.
  void OnModelChanged(LxControlModelEventEnum event) override;
  void OnCommand(Command id) override;
  void SelectDestination(int index, bool shownSelected);
  void SelectSlot(int index, bool shownSelected);
  void ToggleDestination(std::int32_t device, bool shownSelected);
  void SelectOnly(std::int32_t device, bool shownSelected);
  void ReloadAfterSelection();
  void OnDestinationChanged();
  void ReloadDestinationState();
  void RebuildDestinations();
  void OnSourceChanged();
  void OnSelectionModeChanged();
  void ClearAllPresets();
  void ReleasePresetSources();
  void LockProtect(Command id);
  void UpdateLockButtons();

  std::int32_t m_selectionMode = 2;
  std::int32_t m_lastDestination = -1;
  int m_selectedSlot = -1;
  std::map<int, Slot> m_slots;                        // by display index
  std::map<std::int32_t, Destination> m_destinations;  // by device
};
