// CLxPanelModel: the frame every text-panel model is built in. A model is its traits (tag,
// keyword, local file, button count, states), a state table of handlers, and the few hooks
// below; the frame does the rest the same way for every model:
//
// - Initialize: the panel log in the panel's folder, the route builder, the model's display,
//   the configuration file (DEVICE_TYPE checked, the common keywords here, the model's through
//   ParseModelLine), the local file, illumination, version request, release mode, the route
//   builder's XY and MD take modes, then healthy and the model's default state;
// - presses (PressButton): ignored while a download runs; -1 redraws; otherwise the handler of
//   (current state, function code of the button's tag) runs under the panel lock, after the
//   short error and user messages are cleared (not for the info button, nor in the info state)
//   and the routes' take modes are set back (not for the take button);
// - posted messages: 0 notifications and timers, 1 route texts and a redraw, 2 download start
//   (presses ignored until 300 further posts), 3 download end (cleared screens, a redraw);
// - the local settings file, rewritten as a whole when the model saves it;
// - shut-down: FinalDestruct, which every model's destructor calls first.
//
// Handlers answer 0 when they acted, -1 without a button record, -2 for a dark button.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ButtonArray.h"
#include "CategoryNameEntry.h"
#include "ConfigAtom.h"
#include "DeferredCall.h"
#include "ExpansionPanels.h"
#include "PanelFields.h"
#include "PanelLocalFile.h"
#include "PanelObject.h"
#include "SalvoConfirmation.h"
#include "XYPanelOptions.h"

namespace lx::panel {

// What a model is, as data.
struct PanelModelTraits {
  const char* modelTag;       // "4701"
  const char* deviceType;     // the DEVICE_TYPE and model keyword, "LX4701"
  const char* localFile;      // "local.701"
  const char* componentName;  // "Lx4701"
  std::int32_t buttonCount;
  std::int32_t stateCount;
  std::int32_t infoState = -1;  // the state in which presses keep the short error and messages
  bool expansionMaster = false;  // takes expansion panels' buttons into its own array
  // How long a download keeps presses and posts away: 0 until kDownloadPostLimit further posts
  // or kDownloadSuspendLimitMs, else until that many milliseconds passed since it began (checked
  // at each press and post).
  std::uint32_t downloadSuspendMs = 0;
  // How long after its handler a press's refresh runs (RefreshAfterPress), the panel lock free
  // meanwhile so that posts and notifications may run in between; 0 refreshes at once.
  std::uint32_t pressRefreshDelayMs = 0;
  // Whether the panel offers the panel-ID change (USER_PROGRAM) when its file does not say.
  bool userProgramByDefault = false;
};

// The traits of a model whose panels offer the panel-ID change unless their file says otherwise.
constexpr PanelModelTraits OfferingPanelIdChange(PanelModelTraits traits) {
  traits.userProgramByDefault = true;
  return traits;
}

// Asks a model's constructor to leave its state table unbound: a model that only reads
// configuration lines never takes a press, and binding the table is most of what building a
// model costs. Every model that is started is built with its table.
struct WithoutStateTable {
  explicit WithoutStateTable() = default;
};

// The model's handlers by state and button-function code (67 columns); unbound entries do
// nothing and answer 0. The rows are made at the first binding: a model built without its
// table holds none.
class CPanelStateTable {
 public:
  using Handler = std::function<int(LxPanelButton*)>;

  explicit CPanelStateTable(std::int32_t states);
  void Bind(std::int32_t state, std::int32_t functionTag, Handler handler);
  void BindInStates(std::initializer_list<std::int32_t> states, std::int32_t functionTag, const Handler& handler);
  // The handler's answer; 0 for a state outside the table.
  int Dispatch(std::int32_t state, LxPanelButton* button) const;
  std::int32_t StateCount() const { return m_states; }

 private:
  std::int32_t m_states;
  std::vector<std::array<Handler, CConfigAtom::kButtonFunctionCount>> m_rows;
};

// Handler answers.
inline constexpr int kHandled = 0;
inline constexpr int kNoButton = -1;
inline constexpr int kDarkButton = -2;
// kHandled for a lit button, else what a handler answers for it.
int CheckLitButton(const LxPanelButton* button);

// The settings every text model reads from its configuration and local file.
struct PanelSettings {
  std::int32_t modelValue = 0;
  std::int32_t panelMode = 0;
  std::int32_t xyDestination = 0;  // > 0 a fixed destination, < 0 the last one, 0 none
  std::int32_t displayMode = 0;
  std::int32_t jobRequired = 0;
  std::int32_t releaseMode = 0;
  bool savePresetDefault = false;
  bool holdPresetDefault = false;
  std::int32_t lastXYDestination = 0;
  bool userProgram = false;  // a model whose panels offer the panel-ID change by default sets it
  std::int32_t mdTakeModeIndex = 0;
  std::int32_t xyTakeModeIndex = 0;
  PanelIllumination illumination;
};

class CLxPanelModel : public CLx470xPanel {
 public:
  static constexpr std::int32_t kDownloadPostLimit = 300;
  // A download suspends the panel's presses for at most this long, however few posts arrive.
  static constexpr std::uint32_t kDownloadSuspendLimitMs = 60000;
  static constexpr std::int32_t kRedrawIndex = -1;

  explicit CLxPanelModel(const PanelModelTraits& traits);
  ~CLxPanelModel() override;

  bool Initialize(const LxPanelStartParams& params) override;
  HRESULT PostPanelMessage(PanelUpdate update) override;
  // A press of the button at `index` of the array (expansions' buttons follow the panel's own).
  HRESULT PressButton(std::int32_t index);
  // Expansion panels. A master appends the expansion's buttons to its own (under its lock, as
  // its redraws and notifications read them) and answers false for an ID registered before, or
  // while it is not running yet (the expansion asks again at its next update, and is configured
  // then); a press is the master's press of the expansion's button, false for an unknown ID. A
  // model that is no master answers true to both and does nothing.
  virtual bool RegisterExpansionPanel(std::int32_t panelId, std::uint32_t ipAddress, std::int32_t buttonCount);
  virtual bool PassExpansionBtnPress(std::int32_t panelId, std::int32_t index);
  // The master's lamps of each expansion's buttons (after each display message of the master,
  // whose text and attribute lengths give the message its shape), and its illumination.
  void SendExpansionLamps(std::uint16_t textLength, std::uint16_t attributeLength);
  void SendExpansionIllumination();
  ExpansionRegistry Expansions() const;

  bool IsDownloading() const { return m_downloading.load(); }
  // Ends a download's suspension once its time is over (the model's own, else
  // kDownloadSuspendLimitMs); whether presses are still kept away.
  bool SuspendedByDownload();
  HealthText GetHealth(LxComponentHealthState* state) const;
  const PanelModelTraits& Traits() const { return m_traits; }
  // The pause before a press's refresh, the traits' to begin with; 0 refreshes at once (what
  // tests that read a press's faces straight after it set).
  void SetPressRefreshDelay(std::chrono::milliseconds delay) { m_pressRefreshDelay = delay; }
  const PanelSettings& Settings() const { return m_settings; }
  CButtonArray& Buttons() { return m_buttons; }
  // Pages the panel draws itself (a menu, device lists) take every button as a key: a button the
  // page configures none for gets a record of its own until a page is made current again.
  void MakeEveryButtonAKey();
  std::int32_t State() const { return m_state; }
  // The salvo armed by a first press of its button, 0 for none.
  std::int32_t ArmedSalvo() const { return m_salvoButtons.Armed(); }
  // The panel's folder, ending in '/'; empty before Initialize.
  const std::string& PanelFolder() const { return m_panelFolder; }
  std::string LocalFilePath() const { return m_panelFolder + m_traits.localFile; }
  // Rewrites the local file from the settings and the route builder's local salvos.
  virtual bool SaveLocalConfig();

 protected:
  friend class CSetupPages;  // the set-up pages of the text models change their settings
  // The model's display, made right after the route builder.
  virtual void CreateDisplay() {}
  // The model's own start-up steps after the common ones, with the panel lock held.
  virtual void AfterConfiguration() {}
  // The default state (also the press of a default-state button).
  virtual void ResetToDefaultState() {}
  // Redraws lamps and displays; the panel lock is held.
  virtual void Redraw() {}
  // The redraw that shows what a press changed (RefreshAfterPress); a model that holds back some
  // redraws lets this one through.
  virtual void RedrawAfterPress() { Redraw(); }
  // After a notification update's rebuild and timer tick: a model whose pages follow the route
  // timers redraws.
  virtual void AfterNotificationUpdate() {}
  virtual void ShowDownloadScreen() {}
  // A download ended: screens and lamps cleared before the redraw.
  virtual void ClearScreens() { m_buttons.ClearAllLamps(); }
  // True in the states that show the multi-destination list.
  virtual bool InMultiDestinationState() const { return false; }
  // One of the model's own keywords, its fields following; false for a keyword it does not know.
  virtual bool ParseModelLine(const std::string& keyword, std::istream& fields) {
    (void)keyword;
    (void)fields;
    return false;
  }
  // A source taken at once onto the XY destination (when it has takeable levels; else the
  // in-use refusal is cleared), and every level selected again.
  void TakeSourceAtOnce(std::int32_t source);
  // Releases what the panel holds, once; every model's destructor calls it first, never under
  // the panel lock (it waits for a press's refresh that is running).
  void FinalDestruct();
  // The refresh that follows a press's handler: at once, or after the pause with the panel lock
  // free meanwhile (the lock held now is the caller's).
  void RefreshAfterPress();
  // A redraw held back now runs on the frame's timer `delay` from now (the earliest time kept),
  // unless a redraw that went through drops it first; none runs during a download. The panel
  // lock is held.
  void HoldRedraw(std::chrono::milliseconds delay);
  void DropHeldRedraw() { m_heldRedrawDue.reset(); }
  // No press refresh or held redraw runs once this returns; not under the panel lock (it waits
  // for one that is running).
  void StopRefreshTimer() { m_refreshTimer.Stop(); }
  void StopDeferredCalls() override {
    StopRefreshTimer();
    CLx470xPanel::StopDeferredCalls();
  }
  void SetState(std::int32_t state) { m_state = state; }
  CPanelStateTable& StateTable() { return m_stateTable; }
  // Binds a member handler of the model that acts on lit buttons only and is followed by a redraw.
  template <class Model>
  void BindLit(std::initializer_list<std::int32_t> states, std::int32_t tag, void (Model::*handler)(LxPanelButton&)) {
    m_stateTable.BindInStates(states, tag, [this, handler](LxPanelButton* button) {
      const int lit = CheckLitButton(button);
      if (lit != kHandled) return lit;
      (static_cast<Model*>(this)->*handler)(*button);
      Redraw();
      return kHandled;
    });
  }
  PanelSettings& MutableSettings() { return m_settings; }
  // The salvo buttons that ask for a second press, timed from the panel server's settings at
  // start-up; a model's periodic posts count on them.
  CSalvoConfirmation& SalvoButtons() { return m_salvoButtons; }
  // A press of a salvo button: its salvo runs when the press is the one that runs it.
  void PressSalvoButton(std::int32_t salvo);
  // The illumination of the settings, checked, as the levels the panel is sent.
  void ApplyIllumination();
  // The set-up pages' arrow on an illumination level: one step (PanelIllumination::Step),
  // applied and sent to the panel and its expansions, and saved in the local file unless the
  // model keeps the levels until its page confirms them. False when the level cannot move.
  enum class IlluminationSaving { kEachStep, kOnConfirmation };
  bool StepIllumination(IlluminationLevel level, bool up, IlluminationSaving saving = IlluminationSaving::kEachStep);
  // The level a selection of the illumination page moves: 0 the dim one, 1 the bright one,
  // anything else none.
  static std::optional<IlluminationLevel> DimOrBrightSelection(std::int32_t selection);
  // The local file at start-up; a model whose local file differs reads its own.
  virtual void LoadLocalConfig();
  // One configuration line: the model keyword line and the common keywords here, the rest to
  // ParseModelLine; the illumination is checked after each.
  void ParseConfigLine(const std::string& line) override;
  // The keywords of XYPanelOptions (and the take modes of 4703_TAKE_MODE); false for another.
  bool ParseXYPanelLine(const std::string& keyword, std::istream& fields, XYPanelOptions* options);
  // The device `name` spells, applied: the preset source (after the level mappings are cleared
  // when the options ask), or the destination, which the local file then keeps. An unknown name
  // clears the preset or the destination. The device, 0 for an unknown name.
  std::int32_t ApplyNamedDevice(const CCategoryNameEntry& name, bool source, const XYPanelOptions& options);
  // The name table of an alias set shows from now on.
  void ApplyAliasSet(std::int32_t aliasSet);
  // All take flags 0, the first 1 when the source is master by default.
  void ResetTakeFlags(const XYPanelOptions& options);
  // The keywords that fill the route builder's lists (MULTI_DEST_INDEX_ENTRY, SALVO_INDEX_ENTRY,
  // MULTI_DEST_LIMIT, FLIP_FLOP_SRC_PST), for the models that have them; false for another.
  bool ParseRouteBuilderLine(const std::string& keyword, std::istream& fields);
  // The panel-local salvos of the route builder's list as the local file lists them.
  std::vector<LocalSalvoRow> LocalSalvoRows() const;
  // A panel-local salvo into the route builder's list; its file lies in the panel's salvo folder.
  void AddLocalSalvo(const LocalSalvoRow& row);
  // The salvo rows a local file lists, each as AddLocalSalvo; a row whose index is outside
  // 0..kMaxLocalSalvoIndex is skipped, and the skipped rows are logged once.
  void AddLocalSalvos(const std::vector<LocalSalvoRow>& rows);
  // Replaces the local file with `text` (the panel folder made when missing).
  bool WriteLocalFile(const std::string& text);
  // A master's hooks of RegisterExpansionPanel. The expansion's files, read without the panel
  // lock (the master keeps answering meanwhile): by default its configuration file.
  virtual ExpansionFiles ReadExpansionFiles(std::int32_t panelId);
  // The buttons the expansion gets of those it announces; below 0 refuses it (under the lock).
  virtual std::int32_t ExpansionButtonCount(std::int32_t panelId, std::int32_t announced);
  // The array index of the expansion's first button, under the lock: by default the end of the
  // array, so that its buttons follow every button there (the array grows to hold them).
  virtual std::int32_t ExpansionFirstButton(std::int32_t panelId);
  // The registered expansion's buttons from its files, under the lock: by default the
  // configuration's button lines, the illumination sent, and the master back to its default state.
  virtual void ConfigureExpansion(const ExpansionFiles& files, const ExpansionPanelRecord& record);
  // The registered expansions; the caller holds the panel lock.
  const ExpansionRegistry& ExpansionRecords() const { return m_expansions; }
  ExpansionRegistry& ExpansionRecords() { return m_expansions; }

 private:
  void RefreshPanel() override { Redraw(); }
  void ParseCommonLine(const std::string& keyword, std::istream& fields);
  // The panel's own keys only: the buttons of its expansions follow them in the array.
  void PassBtnPress(std::uint8_t button) override {
    if (button < m_traits.buttonCount) {
      PressButton(button);
    } else {
      Log(llmLxDebug, "The press of button " + std::to_string(button) + " is ignored: the panel has no such button.");
    }
  }
  void PrepareForPress(const LxPanelButton& button);
  // The refresh of a press whose pause has not ended yet, now; the panel lock is held.
  void RunPendingPressRefresh();
  // What the frame's timer owes whose time has come, and the timer armed again for the rest; the
  // panel lock is held.
  void RunDueRefreshes();
  void RunPostedUpdate(PanelUpdate update);
  void SendToExpansion(const ExpansionPanelRecord& record, std::uint16_t code, std::vector<std::uint8_t> payload);

  PanelModelTraits m_traits;
  CSalvoConfirmation m_salvoButtons;
  PanelSettings m_settings;
  CButtonArray m_buttons;
  CPanelStateTable m_stateTable;
  std::string m_panelFolder;
  std::int32_t m_state = 0;
  ExpansionRegistry m_expansions;
  std::atomic<bool> m_downloading{false};
  std::int32_t m_downloadPosts = 0;
  std::atomic<std::uint32_t> m_downloadStart{0};
  bool m_finalised = false;
  std::chrono::milliseconds m_pressRefreshDelay;
  // When the pending press refresh and the held redraw are due; under the panel lock.
  std::optional<std::chrono::steady_clock::time_point> m_pressRefreshDue;
  std::optional<std::chrono::steady_clock::time_point> m_heldRedrawDue;
  CDeferredCall m_refreshTimer;
};

}  // namespace lx::panel
