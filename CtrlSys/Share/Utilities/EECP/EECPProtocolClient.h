// The client protocol's client: the distributor's control and notification interfaces over one
// TCP connection to a controller (port 9193), with controller search, reconnection and the
// tieline manager operations. The process's network loop reads the socket as data arrives and
// answers the waiting requests; the controller's messages reach the sinks, the tieline subscribers and
// the socket client on a delivery thread, outside the client's locks, so a sink may call the
// client; the controller search runs on a thread of its own and requests made meanwhile fail
// at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/LxDistributorCO.h"
#include "Utilities/EECP/EECPBuffer.h"
#include "Utilities/EECP/EECPMessages.h"
#include "Utilities/EECP/EECPTransport.h"
#include "Utilities/EECP/LxTielineManagerItf.h"

// What the host of a client hears of its connection and of configuration changes.
class CEECPSocketClient {
 public:
  virtual ~CEECPSocketClient() = default;
  virtual void ConnectionLost() = 0;
  virtual void ConnectionMade() = 0;
  virtual void DatabaseChanged() {}
  virtual void MnemonicsChanged() {}
};

class CEECPLogCallback {
 public:
  virtual ~CEECPLogCallback() = default;
  virtual void LogLine(const std::string& line) = 0;
};

// Where the client looks for controllers: per-host settings by name, name resolution and ping.
struct EECPControllerDirectory {
  std::function<std::string(const std::string& name)> readSetting;
  std::function<std::optional<std::uint32_t>(const std::string& host)> resolve;  // IPv4, host order
  std::function<bool(std::uint32_t address, int timeoutMs)> ping;
};

// The host's own directory: the per-host registry settings (read afresh at every call), the
// system's name lookup (first IPv4 address) and ICMP echo.
EECPControllerDirectory DefaultControllerDirectory();

// Results of the further operations. Names are UTF-8.
// A mnemonic looked up by kind (0 device, 1 virtual level) and ID.
struct EECPMnemonic {
  std::uint32_t kind = 0;
  std::int32_t lID = 0;
  std::string name;
};
// An ID with its name (mnemonic tables, category contents).
struct EECPNamedID {
  std::int32_t lID = 0;
  std::string name;
};
// The device on a port; the direction as the control database stores it.
struct EECPPortDevice {
  std::int32_t lPhysLevelID = 0;
  std::int32_t lPort = 0;
  std::int32_t lPortDir = 0;
  std::int32_t lDevID = 0;
  std::string name;
};
// The device on a port by the port's side; its name goes to a separate list.
struct EECPPortDeviceEx {
  std::int32_t lPhysLevelID = 0;
  std::int32_t lPort = 0;
  LxDevDirection eDirection = ddLxDestination;
  std::int32_t lDevID = 0;
};
// A physical level's signal type (minus 1) and its input and output ranges.
struct EECPPhysLevelDims {
  std::int32_t lLevelID = 0;
  std::int32_t lSignalType = 0;
  std::int32_t lFirstInput = 0;
  std::int32_t lLastInput = 0;
  std::int32_t lFirstOutput = 0;
  std::int32_t lLastOutput = 0;
};
// A level pair of a preset between two devices.
struct EECPPresetPair {
  std::int32_t lFirstLevel = 0;
  std::int32_t lSecondLevel = 0;
  LxStatus eStatus = sLxSuccess;
};
// Asked: a device, and with bDestination set its primary destination level only (the request's
// selector 1), else every destination level of it. Answered: one entry per virtual level with
// the level's source and status.
struct EECPSimpleStatus {
  std::int32_t lDevID = 0;
  bool bDestination = true;
  std::int32_t lVLID = 0;
  std::int32_t lSrcDevID = 0;
  std::int32_t lSrcVLID = 0;
  LxStatus eStatus = sLxSuccess;
};

class CEECPProtocolClient : public ILxDevControl2Itf,
                            public ILxRtrControl4Itf,
                            public ILxDevNotifySource2Itf,
                            public ILxRtrPortNotifySource4Itf,
                            public CLxTielineManagerItf {
 public:
  static constexpr std::uint16_t kDefaultPort = 9193;

  // Fixed address (IPv4, host order): connects at once.
  explicit CEECPProtocolClient(std::uint32_t address, std::uint16_t port = kDefaultPort);
  // Controller search through the host's own directory: at once, or on a connection thread.
  explicit CEECPProtocolClient(bool connectNow, bool hostNamesOnly = false);
  CEECPProtocolClient(bool connectNow, ILxDevNotifySink2Itf* devSink,
                      ILxRtrPortNotifySink4Itf* rtrSink = nullptr);
  CEECPProtocolClient(bool connectNow, ILxRtrPortNotifySink4Itf* rtrSink);
  // Controller search through `directory`: at once, or on a connection thread.
  CEECPProtocolClient(EECPControllerDirectory directory, bool connectNow, bool hostNamesOnly = false,
                      ILxDevNotifySink2Itf* devSink = nullptr,
                      ILxRtrPortNotifySink4Itf* rtrSink = nullptr,
                      std::uint16_t port = kDefaultPort);
  ~CEECPProtocolClient() override;
  CEECPProtocolClient(const CEECPProtocolClient&) = delete;
  CEECPProtocolClient& operator=(const CEECPProtocolClient&) = delete;

  // IUnknown: not reference counted; the creator owns the object.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  // ILxDevControl2Itf
  HRESULT TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, LxBoolean eAllowTielines,
                     const std::vector<LxDevTakeData2>& poTakeData,
                     std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) override;
  HRESULT SetLockProtect(std::int32_t lUserID, const std::vector<LxLPRSetData>& poLPRData,
                         std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) override;
  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>& poRequests,
                             std::vector<LxLPRInfo>* poLPRInfo, LxStatus* peStatus) override;
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>& poDsts,
                        std::vector<LxDevDstXPTInfo>* poXPTInfo, LxStatus* peStatus) override;
  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>& poDsts,
                              std::vector<LxDevDstXPTAndLPRInfo>* poInfo,
                              LxStatus* peStatus) override;
  HRESULT GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>& poDsts,
                             std::vector<LxDevDstXPTInfo>* poXPTInfo, LxStatus* peStatus) override;
  HRESULT ExecuteSalvo(std::int32_t lUserID, LxBoolean eAllowTielines, std::int32_t lSalvoID,
                       IUnknown* poSalvoClient, LxStatus* peStatus) override;

  // ILxRtrControl4Itf
  HRESULT TakeByMode(std::int32_t lUserID, const std::vector<LxRtrTakeData2>& poTakeData,
                     std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) override;
  HRESULT SetLPR(std::int32_t lUserID, const std::vector<LxRtrLPRSetData>& poLPRData,
                 std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) override;
  HRESULT GetLPRInfo(const std::vector<LxRtrLPRRequest>& poRequests,
                     std::vector<LxLPRInfo>* poLPRInfo, LxStatus* peStatus) override;
  HRESULT GetXPTForOutputs(const std::vector<LxRtrPort2>& poOutputs,
                           std::vector<LxOutputXPT>* poXPTInfo, LxStatus* peStatus) override;
  HRESULT GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>& poOutputs,
                                       std::vector<LxOutputXPTExtendedInfo2>* poInfo,
                                       LxStatus* peStatus) override;
  HRESULT GetXPTsAndLPRForInput(const LxRtrPort2& oInput, std::vector<std::int32_t>* plOutputs,
                                LxLPR* poLPR, LxStatus* peStatus) override;
  HRESULT SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>& poData,
                                 std::vector<LxStatus>* peInputStatus, LxStatus* peStatus) override;
  HRESULT GetLogicalSrcForInputs(const std::vector<LxRtrPort2>& poInputs,
                                 std::vector<LxGetLogicalSrcData3>* poInfo,
                                 LxStatus* peStatus) override;

  // ILxDevNotifySource2Itf
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>& poRequests,
                            LxStatus* peStatus) override;
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf* poSink,
                              const std::vector<DevNotifyRequest>& poRequests,
                              LxStatus* peStatus) override;
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf* poSink, LxStatus* peStatus) override;

  // ILxRtrPortNotifySource4Itf
  HRESULT RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* poSink,
                                const std::vector<LxRtrNotifyRequest2>& poRequests,
                                LxStatus* peStatus) override;
  HRESULT RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* poSink,
                                  const std::vector<LxRtrNotifyRequest2>& poRequests,
                                  LxStatus* peStatus) override;
  HRESULT RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* poSink, LxStatus* peStatus) override;

  // CLxTielineManagerItf
  LxStatus ReservePaths(const std::vector<LxTielinePathRequest>& paths,
                        std::vector<LxTielineReservation>& results) override;
  LxStatus GetTielineStatus(std::vector<LxTielineStatus>& list) override;
  LxStatus RegisterTielineChangeSubscriber(CLxTielineChangeSubscriberItf* subscriber) override;
  LxStatus UnregisterTielineChangeSubscriber(CLxTielineChangeSubscriberItf* subscriber) override;

  // Further operations. Those that return LxStatus give sLxSuccess, or sLxFailed when the
  // controller did not answer.
  // Device and virtual-level names by ID, page after page.
  LxStatus GetDeviceMnemonics(std::map<std::int32_t, std::string>& names);
  LxStatus GetLevelMnemonics(std::map<std::int32_t, std::string>& names);
  // Fills the name of each entry from its kind and ID.
  LxStatus FindMnemonics(std::vector<EECPMnemonic>& list);
  // A table of the controller's mnemonic manager, page after page.
  LxStatus GetMnemonicsEx(std::uint32_t table, std::map<std::int32_t, std::string>& names);
  // Fills the name of each entry by its ID; an ID the table lacks keeps its name.
  LxStatus FindMnemonicsEx(std::uint32_t table, std::vector<EECPNamedID>& list);
  // Stores names in a table of the controller's mnemonic manager.
  void PutMnemonicsEx(std::uint32_t table, const std::map<std::int32_t, std::string>& names);
  // Fills the device and name of each port.
  LxStatus GetMnemonicsForPort(std::vector<EECPPortDevice>& list);
  // Fills the device of each port and appends its name (or "********") to `names`.
  LxStatus GetMnemonicsForPortEx(std::uint32_t table, std::vector<EECPPortDeviceEx>& list,
                                 std::vector<std::string>& names);
  LxStatus GetPhysLevelDims(std::vector<EECPPhysLevelDims>& list);
  // The level pairs of a take from `device1` to `device2` (sent second device first).
  LxStatus GetPreset(std::int32_t device1, std::int32_t device2, std::vector<EECPPresetPair>& list);
  // A file of the controller's install tree, whole; false when it did not come.
  bool GetFile(const std::string& name, std::vector<std::uint8_t>& contents);
  bool GetFile(const std::string& name, std::ostream& out);
  // Replaces the list with the controller's entries (one per virtual level of the asked devices;
  // none for a device it does not know); false without an answer.
  bool DeviceSimpleStatus(std::vector<EECPSimpleStatus>& list);
  // The devices of each category (names as received), by category.
  LxStatus GetContentsForCategory(std::int32_t deviceType, const std::vector<std::int32_t>& categories,
                                  std::map<std::int32_t, std::vector<EECPNamedID>>& contents);
  // Writes the controller's status sections as hexadecimal words to `debug`.
  void GetSystemStatus(std::ostream& debug = std::clog);
  LxStatus DeviceSimpleTake(std::int32_t userId, LxTakeMode mode, const LxTakeFlags& flags,
                            std::int32_t dstDevice, std::int32_t srcDevice);
  LxStatus GetSoftwareVersion(std::array<std::uint32_t, 10>& version);
  LxStatus NotifyMnemonicChange();
  LxStatus ManualNotifyDataChange();
  bool RegisterForDBChanges();
  void CheckIdle();

  // Engine.
  // One connection attempt; a connection already there is ended first.
  bool ConnectToController(std::uint32_t address);
  // The controller search on the calling thread.
  void Connect();
  // Takes the object's device and router-port sinks. Like every sink, they are not reference
  // counted by the client: their owner cancels them (or ends the client) before they go.
  void SetSinks(IUnknown* object);
  // Sends `request` once and waits for the reply with `expectedCode` that answers its sequence
  // number; false at once when there is no connection or it ends meanwhile.
  bool SendAndWait(CEECPBuffer& request, CEECPBuffer& reply, std::uint32_t expectedCode);
  void CloseWithoutNotice();
  // Builds `request` in a fresh buffer and waits for its reply. A request longer than a frame
  // may be is not sent (the controller could not answer it): false at once, `refused` (when
  // given) set to sLxInvalidArgument, and logged.
  template <class Msg>
  bool Exchange(const Msg& request, CEECPBuffer& reply, LxStatus* refused = nullptr) {
    reply.SetLength(0);
    CEECPBuffer out;
    if (!BuildRequest(out, Msg::kCode, lx::eecp::EncodedFields(request))) {
      if (refused != nullptr) *refused = sLxInvalidArgument;
      return false;
    }
    return SendAndWait(out, reply, lx::eecp::ExpectedReplyCode(Msg::kCode));
  }

  // Sends `request` and decodes its reply with `decode` (Reader& -> reply). Nothing when no
  // reply came or its fields do not fit: a malformed reply counts as no answer. Then `whyNot`,
  // when given, tells why: the controller's reason when it answered with an error reply, else
  // sLxUnknownSWError (no reply, or a malformed one).
  template <class Msg, class DecodeFn>
  auto AskWith(const Msg& request, DecodeFn decode, LxStatus* whyNot = nullptr)
      -> std::optional<decltype(decode(std::declval<lx::eecp::Reader&>()))> {
    CEECPBuffer reply;
    if (whyNot != nullptr) *whyNot = sLxUnknownSWError;
    if (!Exchange(request, reply, whyNot)) {
      if (whyNot != nullptr && IsErrorReply(reply)) *whyNot = ErrorReplyStatus(reply);
      return std::nullopt;
    }
    try {
      lx::eecp::Reader reader(reply.Fields());
      return decode(reader);
    } catch (const lx::eecp::DecodeError&) {
      LogMalformedReply(reply.Code());
      return std::nullopt;
    }
  }
  template <class Reply, class Msg>
  std::optional<Reply> Ask(const Msg& request) {
    return AskWith(request, [](lx::eecp::Reader& r) { return Reply::Decode(r); });
  }
  template <class Reply, class Msg>
  std::optional<Reply> Ask(const Msg& request, LxStatus& whyNot) {
    return AskWith(request, [](lx::eecp::Reader& r) { return Reply::Decode(r); }, &whyNot);
  }
  // Whether `reply` is the controller's error reply to the request it answers, and its reason.
  static bool IsErrorReply(const CEECPBuffer& reply);
  static LxStatus ErrorReplyStatus(const CEECPBuffer& reply);

  bool IsConnected() const { return m_connected; }
  // The IPv4 address (host order) of the controller connected to; 0xFFFFFFFF when none.
  std::uint32_t ConnectedAddress();
  std::uint32_t PassCount() const { return m_passes; }
  void SetLogCallback(CEECPLogCallback* log) { m_log = log; }
  void SetSocketClient(CEECPSocketClient* client) { m_socketClient = client; }

 private:
  // A request waiting for its reply; the network loop fills it.
  struct PendingReply {
    CEECPBuffer* reply = nullptr;
    std::uint32_t expectedCode = 0;
    bool done = false;
    bool answered = false;
    std::condition_variable finished;
  };
  // What the delivery thread hands to the host: a message of the controller, or a change of
  // the connection.
  struct Delivery {
    enum Kind { kMessage, kConnectionMade, kConnectionLost } kind = kMessage;
    CEECPBuffer frame;
  };

  void StartThreads();
  void StopThreads();
  // Starts reading a new connection.
  void Read(const std::shared_ptr<CEECPTransport>& connection);
  void OnFrame(CEECPBuffer&& frame);
  bool AnswerWaiter(CEECPBuffer& frame);
  void DeliveryLoop();
  void Deliver(Delivery::Kind kind, CEECPBuffer&& frame = CEECPBuffer());
  void SearchLoop();
  void RequestSearch();
  std::shared_ptr<CEECPTransport> CurrentConnection();
  // Ends `connection` when it is still the client's; waiting requests fail at once.
  void EndConnection(const std::shared_ptr<CEECPTransport>& connection, bool notice);
  bool Send(CEECPBuffer& frame);

  // Calls `call(sink)` outside every lock of the client when a sink is set in `slot`; the sink
  // lock only counts the call, so that cancelling waits for it.
  template <class Sink, class Call>
  bool CallSink(Sink* const& slot, Call call);
  // The same for the sink that `find` returns under the sink lock (null: none).
  template <class Find, class Call>
  bool CallSinkFound(Find find, Call call);
  template <class Sink>
  void ForgetSink(Sink*& slot, Sink* sink) {
    std::unique_lock sinks(m_sinkLock);
    if (slot != sink) return;
    slot = nullptr;
    WaitForOtherSinkCalls(sinks);
  }
  void ForgetSubscriber(CLxTielineChangeSubscriberItf* subscriber);
  void BeginSinkCall();
  void EndSinkCall();
  void WaitForOtherSinkCalls(std::unique_lock<std::mutex>& sinks);
  void CallSocketClient(void (CEECPSocketClient::*event)(), const char* what);

  // The search, then the registration for database changes on the connection it made.
  void ConnectionProcedure();
  void SearchForController();
  bool TryController(const char* ipSetting, const char* altIpSetting, const char* nameSetting);
  bool TryHost(const std::string& host);
  void CloseWithNotice();
  void HandleErrorReply(const CEECPBuffer& reply);
  // The next search after a "not active" answer waits longer; a served request ends the pause.
  void LengthenSearchPause();
  void EndSearchPause() { m_searchPauseMs = 0; }
  void Dispatch(const CEECPBuffer& frame);
  void OnDevStatusChange(const CEECPBuffer& frame);
  void OnRtrStatusChange(const CEECPBuffer& frame);
  void OnTielineChange(const CEECPBuffer& frame);
  void OnChangeMessage(const CEECPBuffer& frame, void (CEECPSocketClient::*event)());
  void SendPlainReply(const CEECPBuffer& frame, std::uint32_t code);
  void SendErrorReply(std::uint32_t answeredSeq, std::uint32_t status);
  std::uint32_t NextSequence() { return ++m_counter; }
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogMalformedReply(std::uint32_t code);
  // A request of `code` with these fields in `frame`, numbered; false (logged) when it would be
  // longer than a frame may be.
  bool BuildRequest(CEECPBuffer& frame, std::uint32_t code, const std::vector<std::uint8_t>& fields);

  static constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;

  // The sinks and the tieline subscribers: set by any thread, called by the delivery thread
  // outside this lock. A sink or subscriber that is cancelled is not called once the cancelling
  // call has returned: it waits for the calls of other threads under way.
  std::mutex m_sinkLock;
  std::condition_variable m_sinkCallEnded;
  int m_sinkCalls = 0;
  ILxRtrPortNotifySink4Itf* m_rtrSink = nullptr;
  ILxDevNotifySink2Itf* m_devSink = nullptr;
  std::set<CLxTielineChangeSubscriberItf*> m_subscribers;

  // The connection and the requests waiting on it.
  std::mutex m_stateLock;
  std::shared_ptr<CEECPTransport> m_connection;
  std::map<std::uint32_t, PendingReply*> m_waiting;
  std::uint32_t m_address = kNoAddress;
  std::string m_hostText;  // the host connected to
  std::atomic<bool> m_connected{false};
  // Counts the connections made; the one whose registration for database changes is made or
  // under way.
  std::atomic<std::uint64_t> m_connectionSerial{0};
  std::atomic<std::uint64_t> m_dbChangesClaimedOn{0};

  EECPControllerDirectory m_directory;
  std::uint16_t m_port;
  std::atomic<std::uint32_t> m_counter{0};
  std::atomic<CEECPLogCallback*> m_log{nullptr};
  std::atomic<CEECPSocketClient*> m_socketClient{nullptr};
  std::mutex m_connectLock;  // one controller search at a time
  std::atomic<std::uint32_t> m_idle{0};
  std::atomic<std::uint32_t> m_passes{0};
  const bool m_fixedAddress = false;
  const std::uint32_t m_fixedAddressValue = kNoAddress;
  bool m_hostNamesOnly = false;

  // The delivery queue: messages of the controller in arrival order, bounded; what does not fit
  // is counted and logged.
  std::mutex m_deliveryLock;
  std::condition_variable m_delivered;
  std::deque<Delivery> m_deliveries;
  std::uint64_t m_lostDeliveries = 0;

  // The search thread's requests.
  std::mutex m_searchLock;
  std::condition_variable m_searchWanted;
  bool m_searchRequested = false;
  // The pause before the search a "not active" answer asks for: it doubles with each such answer
  // up to a bound, and a request the controller serves sets it back to none.
  std::atomic<std::int64_t> m_searchPauseMs{0};

  std::atomic<bool> m_stop{false};
  std::thread m_delivery;
  std::thread m_search;
};
