// CButtonArray: a panel's buttons as its configuration file programs them: per button index
// the function tag, up to eight parameters, three labels and the lamp state. Panel models fill
// it while reading their configuration, find buttons by function, set lamps from the routing
// state and ask it when the lamp message is due again. Adding buttons feeds the panel's sets of
// referenced devices and categories. Used by its panel only; not locked.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ConfigAtom.h"
#include "Interfaces/LXLOCALDBOBJLib.h"

namespace lx::panel {

// Lamp states the route code sets; bit 0x20 of a selection button's lamp means "selected".
inline constexpr std::int32_t kLampOff = 0;
inline constexpr std::int32_t kLampDestination = 0x21;
inline constexpr std::int32_t kLampSource = 0x22;
inline constexpr std::int32_t kLampMarked = 0x41;
inline constexpr std::int32_t kLampSelectedBit = 0x20;

struct LxPanelButton {
  std::int32_t index = -1;
  std::int32_t function = -1;  // the tag, -1 in an empty record
  std::array<std::int32_t, 8> params{-1, -1, -1, -1, -1, -1, -1, -1};
  std::int64_t value = 0;  // the model's own
  std::int32_t lamp = -1;
  std::array<std::string, 3> labels;
  std::uint8_t flag = 0;  // the model's own
};

class CButtonArray {
 public:
  // The sets belong to the panel; the array only inserts into them.
  CButtonArray(std::int32_t count, std::set<std::int32_t>* deviceIds, std::set<std::int32_t>* categoryIds);
  virtual ~CButtonArray() = default;

  // Stores the record at its index (growing the array when needed), replacing any button there.
  void AddButton(const LxPanelButton& button);
  void RemoveButtonFromIndex(std::int32_t index);
  void Grow(std::int32_t count);
  // The first `count` buttons become those of `page` (a page of the panel's own buttons); the
  // buttons after them (its expansions' or clients') stay, as does what was last sent.
  void ReplaceFirstButtons(const CButtonArray& page, std::int32_t count);

  // Null for an index outside the array.
  LxPanelButton* GetButton(std::int32_t index);
  const LxPanelButton* GetButton(std::int32_t index) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(m_buttons.size()); }
  // The indexes of the buttons with the tag in adding order; null when none has it.
  const std::vector<std::int32_t>* FindButtonsByFunction(std::int32_t tag) const;
  // The models' function code of a tag; 0 for a tag that is no function.
  static std::int32_t ButtonFunctionCode(std::int32_t tag) { return CConfigAtom::ButtonFunctionCode(tag); }

  std::int32_t CountLevelButtons() const;
  // The level of the n-th level button (from 0), -1 when there is none.
  std::int32_t GetLevelButtonLevel(std::int32_t n) const;
  // The value of the one lit selection button; -1 when none or more than one is lit.
  std::int32_t GetSelectedSelectionButton() const;
  bool AnySelectionButtonLit() const;
  // Whether the suffix of the button's third parameter ends the selection there (always so
  // for a button without one).
  static bool IsSuffixDeadEnd(ILxLocalDB6Itf* localDb, const std::string& descriptor, std::int32_t category,
                              const LxPanelButton& button);

  void ClearAllLamps();
  void SetLampRange(std::int32_t first, std::int32_t last, std::int32_t state);
  void SetLampsByFunction(std::int32_t tag, std::int32_t state);
  void SetLevelButtonLamp(std::int32_t level, std::int32_t state);
  void SetSelectionButtonLamp(std::int32_t n, std::int32_t state);
  void SetCategoryLamps(std::int32_t state);
  void SetCategoryButtonLamps(std::int32_t id, std::int32_t state, bool byFirst);
  // Category buttons whose suffix (third, or for the second form fourth parameter) does not
  // end the selection get the state.
  void SetSuffixLamps(ILxLocalDB6Itf* localDb, const std::string& descriptor, std::int32_t category,
                      std::int32_t state);
  void SetSuffixLamps2(ILxLocalDB6Itf* localDb, const std::string& descriptor, std::int32_t category,
                       std::int32_t state);
  void LightSalvoButton(std::int32_t salvo);

  // Device lamps. `mode` picks the compared parameter: 0 the first; the second in the
  // function's own second mode ('BDST' 3, 'BSRC' 2, 'B_SD' 1); any other mode does nothing.
  void MarkDestButtonsForDevice(std::int32_t device, std::int32_t mode);
  void MarkSourceButtonsForDevice(std::int32_t device, std::int32_t mode);
  void MarkSourceDestButtonsForDevice(std::int32_t device, std::int32_t mode);
  // Matching buttons are lit, unassigned ones (compared parameter 0) put out, others kept.
  void LightDestButtonsForDevice(std::int32_t device, std::int32_t mode);
  void LightSourceButtonsForDevice(std::int32_t device, std::int32_t mode);
  void LightSourceButtonsForDeviceLevel(std::int32_t device, std::int32_t level, std::int32_t mode);
  // 'B_SD': mode 0 lights the source side by the first parameter, mode 1 the destination side
  // by the second.
  void LightSourceDestButtons(std::int32_t device, std::int32_t secondDevice, std::int32_t mode);

  // True when a lamp changed since the last send or the last send is over 5 s old; the lamps
  // then count as sent.
  bool LampsNeedSending();
  // The panel has lost its lamps: the next LampsNeedSending is true whatever changed.
  void ForgetSentLamps() { m_lampsLost = true; }

 private:
  // Lights buttons of `tag` whose parameter `param` equals `device` (and `accept` holds) with
  // `lamp`; with `clearUnassigned` those whose parameter is 0 go out.
  template <class Accept>
  void LightByParameter(std::int32_t tag, int param, std::int32_t device, std::int32_t lamp, bool clearUnassigned,
                        Accept accept);
  void SetSuffixLampsBy(int param, ILxLocalDB6Itf* localDb, const std::string& descriptor, std::int32_t category,
                        std::int32_t state);
  template <class Op>
  void ForEach(std::int32_t tag, Op op);

  std::vector<LxPanelButton> m_buttons;
  std::uint32_t m_lastLampSend = 0;
  bool m_lampsLost = false;
  std::vector<std::uint8_t> m_lampShadow;
  std::set<std::int32_t>* m_deviceIds;
  std::set<std::int32_t>* m_categoryIds;
  std::map<std::int32_t, std::vector<std::int32_t>> m_byFunction;
};

}  // namespace lx::panel
