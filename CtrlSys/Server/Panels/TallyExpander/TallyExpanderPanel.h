// CLxTallyExpanderPanel: one tally expander (32 GPI inputs, 64 tally outputs on a network
// device) as the panel server drives it. It reads the expander's tally configuration, keeps a
// TCP connection to the device, polls its inputs about once a second, runs the salvo an input's
// change is configured with (as the panel record's user, each one logged), and sends the output
// states its rules compute from crosspoint notifications: at once on a change, in full every
// fifth poll cycle and after each connection. A device that stops answering is reconnected
// after six polls without a reply, then after every four.
//
// The inputs that are already on when the expander is first read after a start are taken as
// they are: their salvos ran when they went on, before this start. Later changes, also those
// made while the connection was down, run their actions.
//
// Threads: the object's own thread ("Tally Expander Thread": connection, polls, replies and
// the salvos they run) and the distributor's notification threads (output changes). One lock
// guards the tally part; the socket has its own lock inside the link, taken after it. Salvos are
// run after the tally lock is let go, so no distributor call is made under it.
//
// Lifetime: a COM object (the distributor holds it as a notification sink). The owner calls
// Stop before letting its reference go: the thread is asked to stop and waited for, the
// notifications are cancelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ExpanderLink.h"
#include "ExpanderProtocol.h"
#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRouting.h"
#include "Platform/Sys/StoppableThread.h"
#include "TallyExpanderConfig.h"
#include "TallyInputOutput.h"
#include "Utilities/Component/ILxComponent2Impl.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

// A tally expander's panel record.
struct TallyExpanderRecord {
  std::string configPath;  // Linux path of its tally configuration file
  std::int32_t panelId = 0;
  std::int32_t userId = 0;  // the user of the salvos its inputs run
  std::string userName;
  std::string panelName;
};

// The rhythm of the expander's loop; tests shorten it.
struct TallyExpanderTiming {
  std::uint16_t port = tallyexp::kDevicePort;
  std::uint32_t reachTimeoutMs = 500;     // the check before the object is used
  std::uint32_t connectTimeoutMs = 5000;  // one connection attempt
  std::uint32_t reconnectWaitMs = 5000;   // after a failed attempt
  std::int32_t readsPerCycle = 50;        // reads of a poll cycle ...
  std::uint32_t readPauseMs = 20;         // ... and the pause after each
  std::int32_t standbyCycles = 500;       // after GoStandby, no connection for this many ...
  std::uint32_t standbyCycleMs = 25;      // ... cycles of this length
  std::uint32_t stopWaitMs = 250;         // how long Stop waits before it says the thread is late
};

// What the expander reaches outside itself; tests put fakes in.
struct TallyExpanderServices {
  std::function<HRESULT(ComPtr<ILxDevControl2Itf>*)> createDistributor;
  std::function<bool(std::uint32_t address, std::uint16_t port, std::uint32_t timeoutMs)> isReachable;
  // The distributor's class on the bus, and the reachability check of DeviceAddress.h.
  static TallyExpanderServices Default();
};

class CLxTallyExpanderPanel : public ILxComponent2Impl<CLxTallyExpanderPanel, ILxDevNotifySink2Itf> {
 public:
  static constexpr const char* kComponentName = "Tally Expander";
  static constexpr const char* kThreadName = "Tally Expander Thread";
  static constexpr std::int32_t kMaxUnansweredPolls = 5;
  static constexpr std::int32_t kUnansweredAfterRenewal = 2;
  static constexpr std::int32_t kMaxUnansweredWhilePresent = 3;
  static constexpr std::int32_t kRefreshCycles = 5;
  static constexpr int kMaxReadsAtOnce = 16;

  // Reads the configuration, connects to the distributor, finds the device and opens the log
  // "<address>_tally.log" in the panels folder. Usable() tells whether all of it succeeded.
  CLxTallyExpanderPanel(const TallyExpanderRecord& record, ILxLocalDB6Itf* localDb,
                        TallyExpanderServices services = TallyExpanderServices::Default(),
                        TallyExpanderTiming timing = {});
  ~CLxTallyExpanderPanel() override;

  bool Usable() const { return m_usable; }
  // Why the object is not usable ("" when it is).
  const std::string& FailureReason() const { return m_failure; }
  std::uint32_t Address() const { return m_address; }
  const TallyExpanderRecord& Record() const { return m_record; }
  CLogFileManager2& Log() { return m_log; }
  // The device log, "<address>_tally.log" in the panels folder.
  std::string LogPath() const;
  // Counted as present while connected with fewer than kMaxUnansweredWhilePresent polls
  // unanswered.
  bool Present() const;
  // True from GoStandby until the stand-by cycles have passed (the connection is left closed).
  bool StandingDown() const;

  // Registers the notifications the output rules need, then starts the thread; nothing when it
  // was started before.
  void StartThread();
  // Stops the thread (cooperatively: it ends its wait or connection attempt and returns),
  // cancels the notifications and closes the connection. Safe to call more than once.
  void Stop();

  // ILxDevNotifySink2Itf
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& poNotifyData, LxStatus* peStatus) override;
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override;

  // ILxComponent3Itf, the part the expander supplies (the rest is the shared default: no
  // sub-components, no peer).
  // Closes the connection and connects again only after the stand-by cycles.
  HRESULT GoStandby(LxStatus* peStatus) override;

 protected:
  LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) override;
  LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                         std::string* pDescription) override;

 private:
  // The component's health: OK while present or standing down, missing while its device is not
  // connected or stopped answering, terminal when the object is not usable.
  LxComponentHealthState Health() const;

  // The tally part, whose owner operations come back to the panel.
  class Tallies final : public CLxTallyInputOutput {
   public:
    Tallies(CLxTallyExpanderPanel& owner, CLogFileManager2* log, LxTallyConfig* config);
    // Adds the crosspoint requests of the output rules to the dispatch map; their devices.
    std::set<std::int32_t> AddRegistrations();
    std::vector<bool> Outputs() const { return OutputBits(); }

    void RegisterTallies() override { m_owner.RegisterNotifications(); }
    void SendTallyOutputs() override { m_owner.SendTallyOutputs(); }
    bool ExecuteTallySalvo(std::int32_t salvo) override { return m_owner.QueueInputSalvo(salvo); }
    // The expander carries out salvos only.
    bool ExecutePreviousSource(std::int32_t) override { return false; }
    bool ExecutePreviousSourceFromPanel(std::int32_t) override { return false; }
    bool ExecuteTallyTake(std::int32_t, std::int32_t) override { return false; }

   private:
    CLxTallyExpanderPanel& m_owner;
  };

  struct InputSalvo {
    std::int32_t input = 0;
    std::int32_t salvo = 0;
  };
  using DeviceLevels = std::set<std::pair<std::int32_t, std::int32_t>>;

  bool Construct(ILxLocalDB6Itf* localDb);
  bool LoadConfiguration();
  bool ConnectToDistributor();
  bool OpenDeviceLog();
  void LogLine(LxLocalLogMode level, const std::string& text);

  void ThreadBody(lx::Event& stop);
  void Execute(lx::Event& stop);
  void ServeConnection(lx::Event& stop);
  void ConnectToPanel(lx::Event& stop);
  void ReadReplies();
  void ApplyReply(const tallyexp::ExpanderReply& reply);
  void ApplyInputStates(const std::string& data);
  void ApplyOutputStates(const std::string& data);
  void PollInputs();
  void RefreshOutputs();
  void RefreshFromCrosspoints();

  // The tally part's owner operations (called under m_tallyLock).
  void SendTallyOutputs();
  bool QueueInputSalvo(std::int32_t salvo);
  void RegisterNotifications();
  void RunSalvos(const std::vector<InputSalvo>& salvos);
  // The current crosspoints of the levels as notifications; empty when they cannot be read.
  std::vector<LxDevNotifyData> ReadCrosspoints(const DeviceLevels& levels);
  // A read's answers less those of destination levels told since `readStart` (a count of
  // m_notified taken before the read; under m_tallyLock): a change told while the read was out
  // is newer than the read's answer.
  std::vector<LxDevNotifyData> NotOvertaken(std::vector<LxDevNotifyData> events, std::uint64_t readStart) const;
  DeviceLevels LevelsOf(const std::set<std::int32_t>& devices);

  const TallyExpanderRecord m_record;
  const TallyExpanderServices m_services;
  const TallyExpanderTiming m_timing;
  CLogFileManager2 m_log;
  CLxTallyExpanderConfig m_config;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  ComPtr<ILxDevControl2Itf> m_devControl;
  ComPtr<ILxDevNotifySource2Itf> m_notifySource;
  std::uint32_t m_address = 0;  // network order
  bool m_usable = false;
  std::string m_failure;
  std::unique_ptr<tallyexp::CExpanderLink> m_link;

  std::mutex m_tallyLock;  // m_tallies and everything below up to the thread's own state
  Tallies m_tallies;
  std::set<std::int32_t> m_registeredDevices;  // accepted by the distributor
  std::uint64_t m_notified = 0;  // notification events so far
  // Per destination level, m_notified at its last notification event.
  std::map<std::pair<std::int32_t, std::int32_t>, std::uint64_t> m_lastNotified;
  std::vector<InputSalvo> m_pendingSalvos;
  std::int32_t m_reportingInput = 0;
  bool m_inputsKnown = false;  // the first input states since the start were read
  bool m_quietOutputs = false;  // output bits set from the device: nothing to send
  bool m_stopped = false;

  // The thread's own.
  tallyexp::CExpanderReplyReader m_reader;
  std::atomic<std::int32_t> m_unansweredPolls{0};  // read by Present
  std::int32_t m_cycle = 0;
  std::atomic<std::int32_t> m_standbyCycles{0};
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_stopping{false};
  lx::StoppableThread m_thread;
};

}  // namespace lx::panel
