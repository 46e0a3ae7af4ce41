// CEECPProtocol: one client of the client protocol port. It reads each request with the
// protocol's codec, hands it to the handler its code names (EECPRequests.def) and answers it;
// it registers for device and router-port changes on its own distributor object and turns the
// notifications into the protocol's asynchronous messages. Its sink is a reference-counted
// object of its own that the connection detaches when it closes, so a router server that still
// holds the sink reaches nothing after that.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EECPServices.h"
#include "Interfaces/LxDistributorCO.h"
#include "Utilities/EECP/EECPBuffer.h"
#include "Utilities/EECP/EECPMessages.h"
#include "Utilities/EECP/EECPStatus.h"
#include "Utilities/EECP/LxTielineManagerItf.h"
#include "Utilities/LxepServer/LxepIOCPProtocol.h"

class CLxDeviceLogicProcessor;
class CEECPProtocol;

class CEECPConnectionSink final : public ComObject<ILxDevNotifySink2Itf, ILxRtrPortNotifySink4Itf> {
 public:
  explicit CEECPConnectionSink(std::weak_ptr<CEECPProtocol> connection) : m_connection(std::move(connection)) {}
  // No call reaches the connection after this returns.
  void Detach();

  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& poNotifyData, LxStatus* peStatus) override;
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override;
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData, LxStatus* peStatus) override;
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override;

 private:
  std::shared_ptr<CEECPProtocol> Connection();

  std::mutex m_lock;
  std::weak_ptr<CEECPProtocol> m_connection;
};

class CEECPProtocol : public CLxepIOCPProtocol,
                      public CLxTielineChangeSubscriberItf,
                      public std::enable_shared_from_this<CEECPProtocol> {
 public:
  static constexpr std::uint32_t kProtocolId = lx::eecp::kProtocolId;

  explicit CEECPProtocol(std::shared_ptr<EECPServices> services);
  ~CEECPProtocol() override;

  bool OnAccept() override;
  bool CloseConnection() override;
  void SendReply() override;
  void ProcessMessage(const lx::lxep::LxepMessage& message) override;
  void LogSocketError(const std::string& functionName, const std::error_code& error) override;
  void LogMessage(const std::string& text) override;
  bool IsVerbose() override;

  // The asynchronous messages (any thread).
  void SendDevStatusChange(const std::vector<LxDevNotifyData>& events);
  void SendRtrStatusChange(const std::vector<LxRtrNotifyData3>& events);
  void TielineStatusChange(const std::vector<LxTielineStatus>& changes) override;
  // A change notice of the header alone (0x310D, 0x310F, 0x310C), logged with `what`.
  void SendChangeNotice(std::uint32_t code, const char* what);

  // ---- for the request handlers --------------------------------------------------------------
  // The request's fields by the codec; throws lx::eecp::DecodeError when they do not fit.
  template <class Msg>
  static Msg Decode(const lx::lxep::LxepMessage& message) {
    lx::eecp::Reader reader(message.Bytes().subspan(lx::eecp::kHeaderSize));
    return Msg::Decode(reader);
  }
  // Begins the reply `code`, appends the encoded body and sends it; a body that would not fit
  // the client's largest frame is answered with status 7 (the reply is too large) instead.
  template <class Body>
  void Answer(std::uint32_t code, const Body& body) {
    std::vector<std::uint8_t> bytes;
    lx::eecp::Writer writer(bytes);
    body.Encode(writer);
    if (!FitsOneFrame(bytes.size())) return AnswerTooLarge(code, bytes.size());
    InitReplyHeader(code);
    Reply().Append(bytes);
    SendReply();
  }
  // An answer made away from the message in hand (on the relay thread): begun for `message`,
  // sent whole as the connection's next message (status 7 when it would not fit one frame).
  lx::lxep::LxepReply BeginDetachedReply(const lx::lxep::LxepMessage& message, std::uint32_t code);
  void SendDetached(lx::lxep::LxepReply& reply);
  void AnswerError(std::uint32_t eecpStatus);
  void AnswerAck();
  // Whether a reply body of `bytes` fits the client's largest frame with its header.
  static bool FitsOneFrame(std::size_t bytes);
  // The status list reply `code` (count, then each status converted).
  void AnswerStatusList(std::uint32_t code, const std::vector<LxStatus>& statuses);

  // Interfaces of the connection's distributor object; null when it cannot be had (the object is
  // then made afresh for the next call).
  ComPtr<ILxDevControl2Itf> MakeDevControl2Itf();
  ComPtr<ILxDevMultiTakeItf> MakeDevMultiTakeItf();
  ComPtr<ILxDevNotifySource2Itf> MakeDevNotifySourceItf();
  ComPtr<ILxDistributorItf> MakeTielineStatusItf();
  ComPtr<ILxRtrControl4Itf> MakeRtrControl2Itf();
  ComPtr<ILxRtrPortNotifySource4Itf> MakeRtrNotifySourceItf();

  ILxDevNotifySink2Itf* DevSink() { return m_sink.Get(); }
  ILxRtrPortNotifySink4Itf* RtrSink() { return m_sink.Get(); }
  // What the connection registers its sink through: the port's one registration.
  lx::eecp::server::CEECPNotifyFanOut& FanOut() { return *m_services->notifyFanOut; }
  // Null without a local database object (nothing to work the levels out from).
  CLxDeviceLogicProcessor* DeviceLogic() { return m_deviceLogic.get(); }
  EECPServices& Services() { return *m_services; }
  std::shared_ptr<const EECPLookupTables> Tables() const { return m_services->Tables(); }
  CLogFileManager2* LogManager() const { return m_services->log; }
  // The client's address as a user ID: the IPv4 address with its first octet in the lowest byte.
  std::int32_t ClientAddressAsUser() const;
  void SetExtendedRegistration(bool extended) { m_extendedRegistration = extended; }

  // printf-style line at `level`, composed only when the level is written.
  void Log(LxLocalLogMode level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool IsLogging(LxLocalLogMode level) const;

 private:
  template <class I>
  ComPtr<I> DistributorInterface(const char* operation);
  void CancelRegistrations();
  void Dispatch(const lx::lxep::LxepMessage& message);
  bool DumpsOn() const;
  void WriteDump(const std::string& text);
  std::string Dump(std::span<const std::uint8_t> bytes) const;
  void SendAsync(std::span<const std::uint8_t> message);
  void AnswerTooLarge(std::uint32_t code, std::size_t bytes);
  void LogTooLarge(std::uint32_t code, std::size_t bytes);
  // Each message is encoded in the sending thread's frame buffer (a frame holds the largest
  // message, too large to make afresh for every one) and sent from it; what the socket does not
  // take at once is copied to wait, so notifications that cross never share or free a frame still
  // being sent, and a change handed to many connections costs none of them an allocation. Its sequence number is
  // taken and the frame queued under the connection's send lock, so that unsolicited messages
  // leave in sequence order; one whose `items` do not fit the client's largest frame goes as
  // several that do. `encode` writes a message into a frame begun for sequence number 0.
  template <class Msg, class Item, class Encode>
  void SendAsyncMessage(const Msg& message, std::vector<Item> Msg::*items, Encode encode) {
    std::lock_guard guard(m_sendLock);
    SendWithinFramesLocked(message, items, encode);
  }
  template <class Msg, class Item>
  void SendAsyncMessage(const Msg& message, std::vector<Item> Msg::*items) {
    SendAsyncMessage(message, items, [](CEECPBuffer& frame, const Msg& m) { lx::eecp::EncodeRequest(frame, 0, m); });
  }
  template <class Msg, class Item, class Encode>
  void SendWithinFramesLocked(const Msg& message, std::vector<Item> Msg::*items, Encode& encode) {
    thread_local CEECPBuffer frame;  // a part sent below is encoded anew once this one is done with
    bool fits = false;
    try {
      encode(frame, message);
      fits = frame.Bytes().size() <= lx::eecp::kMaxFrameLength;
    } catch (const CEECPBufferException&) {
      // Past the buffer's capacity: too large.
    }
    const std::vector<Item>& all = message.*items;
    if (!fits && all.size() > 1) {
      const auto middle = all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2);
      Msg part = message;
      (part.*items).assign(all.begin(), middle);
      SendWithinFramesLocked(part, items, encode);
      (part.*items).assign(middle, all.end());
      SendWithinFramesLocked(part, items, encode);
      return;
    }
    if (!fits) return DropOversizedItem();
    frame.SetWord(1, NextSequence());
    SendAsync(frame.Bytes());
  }
  void DropOversizedItem();

  const std::shared_ptr<EECPServices> m_services;
  std::unique_ptr<CLxDeviceLogicProcessor> m_deviceLogic;
  ComPtr<CEECPConnectionSink> m_sink;
  std::mutex m_distributorLock;
  ComPtr<IUnknown> m_distributor;
  std::mutex m_sendLock;  // the sequence number and queueing of unsolicited messages
  std::atomic<bool> m_extendedRegistration{false};
  std::atomic<bool> m_closed{false};
};
