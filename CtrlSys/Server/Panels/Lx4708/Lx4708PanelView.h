// ILx4708PanelView: what the 4708's cell displays, set-up menu, text entry and salvo list need of
// the panel object. The panel implements it; the display and menu classes read its state and
// call its operations through it, always under the panel's lock (they lock nothing themselves).
// Only additions are made to this interface, so that the panel and its screens can change apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "Platform/Com/HResult.h"
#include "PanelVersion.h"

namespace lx::panel {

class CButtonArray;
class CRouteBuilder;
class CLxLocalSalvoMgr;
class CMultiDstRouteEntry;
struct LxPanelButton;

// The 4708's input states; the numbers are stored nowhere but keep the dispatch table's rows.
enum Lx4708PanelState : std::int32_t {
  kXYSource = 0,
  kXYSourceName = 1,
  kXYDest = 2,
  kXYDestName = 3,
  kMDIdle = 4,
  kMDSource = 5,
  kMDSourceName = 6,
  kMDDest = 7,
  kMDDestName = 8,
  kSourceLevel = 9,
  kDestLevel = 10,
  kSetupMenu = 11,
  kTextEntry = 12,
  kSalvoList = 13,
  kLocked = 14,
  kLx4708StateCount = 15,
};

// The brightness the panel is driven with: lamp levels in percent (steps of 10) and the eight
// LCD levels (1 high, 2 medium, 3 low) in the order green high, green low, amber high, amber
// low, yellow high, yellow low, red high, red low. Kept in the panel's local file.
struct Lx4708Brightness {
  static constexpr int kLcdLevels = 8;
  std::int32_t brightLamps = 100;
  std::int32_t dimLamps = 40;
  std::array<std::int32_t, kLcdLevels> lcd{1, 3, 1, 3, 1, 3, 1, 3};
  bool operator==(const Lx4708Brightness&) const = default;
};

// What the set-up menu shows of the panel and its host. Texts the panel does not know are empty.
struct Lx4708PanelIdentity {
  std::string panelName;
  std::int32_t panelId = 0;
  std::uint32_t ipAddress = 0;  // network order, as the start-up parameters give it
  std::int32_t userId = 0;
  std::string userName;
  std::string computerName;
  std::string configFileBaseName;
  std::string serverInternalName;
  bool versionsKnown = false;
  PanelVersion bootVersion{};
  PanelVersion appVersion{};
};

// The name being built from category and suffix buttons: the category's name and the text typed
// so far, for the source and for the destination.
struct Lx4708NameEntry {
  std::string sourceCategoryName;
  std::string sourceNameText;
  std::string destCategoryName;
  std::string destNameText;
};

class ILx4708PanelView {
 public:
  static constexpr int kPresetSlots = 8;

  virtual ~ILx4708PanelView() = default;

  // Sending. False without a session: nothing is built then.
  virtual bool HasSession() const = 0;
  // Hands one message of this panel to its session, addressed to the panel's address and reply
  // port; a refusal is logged by the panel and answered with its HRESULT.
  virtual HRESULT SendToPanel(std::uint16_t code, std::vector<std::uint8_t> payload) = 0;
  // Milliseconds of a monotonic clock (wraps as a 32-bit tick count does).
  virtual std::uint32_t TickCount() const = 0;
  virtual void Log(LxLocalLogMode level, const std::string& text) const = 0;

  // What the screens are drawn from.
  virtual CButtonArray& Buttons() = 0;
  virtual CRouteBuilder& RouteBuilder() = 0;
  virtual CLxLocalSalvoMgr& LocalSalvos() = 0;
  virtual Lx4708Brightness& Brightness() = 0;
  virtual Lx4708PanelIdentity Identity() const = 0;
  virtual Lx4708NameEntry NameEntry() const = 0;
  // The user's name of a user ID as the local database gives it; empty when unknown.
  virtual std::string UserName(std::int32_t userId) const = 0;

  // Route-making state of the panel.
  virtual Lx4708PanelState InputState() const = 0;
  virtual std::int32_t CellCount() const = 0;  // 16, or 8 with the half layout
  virtual std::int32_t MDPageOffset() const = 0;
  virtual std::int32_t XYLevelPageOffset() const = 0;
  virtual std::int32_t TypedPageNumber() const = 0;  // MD page number keyed in MDIdle so far
  virtual std::int32_t RememberedXYDestination() const = 0;
  virtual bool PageLockExpired() const = 0;
  // Some level of the entry is fed from a source level other than its own; some level carries
  // a source device other than that of the entry's current level.
  virtual bool HasMappedSourceLevels(const CMultiDstRouteEntry& entry) const = 0;
  virtual bool HasSplitSources(const CMultiDstRouteEntry& entry) const = 0;
  // The per-state lamp pass (it also advances the page-lock timer).
  virtual void UpdateLamps() = 0;

  // State changes. Entering: the return state becomes the state left. Returning: the input state
  // becomes the return state, and the return state the state left; the cells are cleared.
  virtual void EnterState(Lx4708PanelState state) = 0;
  virtual void ReturnFromState(Lx4708PanelState leaving) = 0;
  // The salvo list keeps a return state of its own.
  virtual void EnterSalvoList() = 0;
  virtual void ReturnFromSalvoList() = 0;

  // Local file: written as a whole from the panel's settings, brightness and local salvos; the
  // brightness alone, or everything, read back from it.
  virtual bool SaveLocalConfig() = 0;
  virtual void LoadIllumination() = 0;
  virtual void LoadLocalConfig() = 0;

  // Presets: eight slots, each with a description of up to 24 characters (empty: unused).
  virtual std::string PresetName(int slot) const = 0;
  virtual void SavePreset(int slot, const std::string& description) = 0;
  virtual void LoadPreset(int slot) = 0;

  // Panel identity changes.
  virtual bool PanelIdChangeOption() const = 0;  // "USER_PROGRAM" of the configuration
  virtual std::int32_t SystemPin() const = 0;
  virtual HRESULT RequestPanelIdChange(std::int32_t newId) = 0;
  virtual HRESULT SendVersionRequest() = 0;
};

}  // namespace lx::panel
