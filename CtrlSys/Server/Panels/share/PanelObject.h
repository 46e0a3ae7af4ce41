// CLx470xPanel: the base of every panel model object. The panel server makes one per running
// panel (by the model tag of its start-up message), initialises it with the panel's start
// parameters and hands it the panel's messages on the panel's own thread; the model answers
// through the session. The base keeps the reply port, reads the version reply (308), applies
// GPI inputs (317) to its tally inputs and passes button presses (304) to the model.
//
// Threads: Initialize, DeliverMessage, PostPanelMessage and Stop come on the panel's own thread;
// management calls (GetVersionInfo, SendIllumination, SetLocalLogMode, DatabaseChanged) may come
// on any other, so what they touch is guarded here.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxTypes.h"
#include "PanelMessage.h"
#include "PanelSession.h"
#include "PanelStack.h"
#include "PanelVersion.h"

namespace lx::panel {

// What a panel object may ask of the panel server that runs it.
class IPanelHost {
 public:
  virtual ~IPanelHost() = default;
  // The folder of the panel record of `panelId` (a Linux path), "" when there is none.
  virtual std::string GetPanelFolderPath(std::int32_t panelId) = 0;
  // Records a renumbering that the server carries out within about a second.
  virtual void ChangePanelID(std::int32_t oldId, std::int32_t newId) = 0;
  // The stacked panels' dependencies and start-up events, which server models fill.
  virtual CPanelStack& Stack() = 0;
};

struct LxPanelStartParams {
  std::int32_t userId = 0;
  std::int32_t panelId = 0;
  std::int32_t systemPin = 0;
  std::uint32_t ipAddress = 0;  // network order
  std::string configPath;       // Linux path of the panel's configuration file
  std::string panelName;
  std::string userName;
  std::string logFolder;
  ILxSession* session = nullptr;
  IPanelHost* host = nullptr;
  ILxLocalDB6Itf* localDb = nullptr;
  LxLocalLogMode logMode = llmLxSystemEvents;
  std::int32_t typeCode = 0;
};

// What the server asks a panel to refresh.
enum class PanelUpdate { kNotification = 0, kInformational = 1, kDownloadStarted = 2, kForced = 3 };

// Behaviour models of stacked panels.
inline constexpr std::int32_t kBehaviour4742Server = 421;
inline constexpr std::int32_t kBehaviour4746Client = 462;
inline constexpr std::int32_t kBehaviour4748Client = 480;
inline constexpr std::int32_t kBehaviour4749Server = 490;

class CLx470xPanel {
 public:
  static constexpr int kTallyInputs = 8;

  virtual ~CLx470xPanel() = default;

  // Keeps the parameters; a model reads its configuration here. False: the panel does not start.
  virtual bool Initialize(const LxPanelStartParams& params);
  // The panel ID whose configuration must be reloaded before this one's, 0 for none.
  virtual std::int32_t DependentConfiguration() const { return 0; }
  // Ends what the object registered elsewhere; may be called more than once.
  virtual void Stop() {}
  // The configuration database changed.
  virtual void DatabaseChanged() { m_databaseChanged = true; }
  virtual void PostPanelMessage(PanelUpdate) {}
  virtual void SetLocalLogMode(LxLocalLogMode mode) { m_logMode = mode; }
  LxLocalLogMode LogMode() const { return m_logMode.load(); }
  // Sends the panel's own illumination levels.
  virtual HRESULT SendIllumination();

  // One received message: the reply port is kept (814 answers on 813), GPI inputs are applied,
  // every other code goes to ProcessMessage.
  void DeliverMessage(const LxPanelMsg& msg);
  void SetPort(std::uint16_t port) { m_replyPort = port == kPanelPort814 ? kPanelPort813 : port; }
  std::uint16_t ReplyPort() const { return m_replyPort.load(); }
  std::int32_t BehaviourModel() const { return m_behaviourModel; }
  // The boot version first, then the application version, once the panel reported them.
  std::vector<LxVersionInfo> GetVersionInfo() const;
  bool InputActive(int input) const;
  bool DatabaseChangedFlag() const { return m_databaseChanged.load(); }
  const LxPanelStartParams& Params() const { return m_params; }

 protected:
  // 304 to PassBtnPress, 308 to the version reader; 0 when handled, 1 for a code left alone.
  virtual int ProcessMessage(const LxPanelMsg& msg);
  virtual void PassBtnPress(std::uint8_t) {}
  // `input` counted from 1.
  virtual void SetInputState(int input, bool active);
  // Sends a message of this panel's to the panel.
  HRESULT Send(std::uint16_t code, std::vector<std::uint8_t> payload);

  std::int32_t m_behaviourModel = 0;
  std::uint8_t m_buttonLevel = kDefaultButtonLevel;
  std::uint8_t m_displayLevel = kDefaultDisplayLevel;

 private:
  void ReadVersions(const std::vector<std::uint8_t>& payload);
  void ApplyInputs(const std::vector<std::uint8_t>& payload);

  LxPanelStartParams m_params;
  std::atomic<std::uint16_t> m_replyPort{0};
  std::atomic<bool> m_databaseChanged{false};
  std::atomic<LxLocalLogMode> m_logMode{llmLxSystemEvents};
  mutable std::mutex m_stateLock;  // the versions and inputs, read by management calls
  std::array<PanelVersion, 2> m_versions{};
  std::array<bool, 2> m_versionKnown{};
  std::array<bool, kTallyInputs> m_inputs{};
};

// Makes the panel object of a model tag; models add themselves.
class PanelModelRegistry {
 public:
  using Factory = std::function<std::unique_ptr<CLx470xPanel>()>;
  void Register(const std::string& tag, Factory factory);
  // Null for a tag no model registered.
  std::unique_ptr<CLx470xPanel> Create(const std::string& tag) const;

 private:
  mutable std::mutex m_lock;
  std::map<std::string, Factory> m_factories;
};

// The registry of the process's panel models.
PanelModelRegistry& PanelModels();

}  // namespace lx::panel
