// The messages a connection sends unasked: device and router-port status changes, tieline
// changes and the database and mnemonic change notices.
#include "EECPProtocol.h"
#include "Utilities/Component/MethodTrace.h"
#include "WireCodes.h"

using namespace lx::eecp;
using lx::eecp::server::LprStateCode;

namespace {

constexpr Word32 kUnknownState = kStateNone;

// Keeps the bit pattern, so -1 goes out as 0xFFFFFFFF.
std::uint32_t U(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// The first word is a lock/protect state code for the two LPR criteria and 0 otherwise. An LPR
// record names only its own side, always in the first device and level pair, with zeros in the
// second; a crosspoint record has the destination first and the source second. Criteria other than
// the two LPR ones take the crosspoint form.
DevNotifyRecord DevRecord(const LxDevNotifyData& e) {
  const std::uint32_t status = LxStatusToEECPStatus(e.eDstStatus);
  const std::uint32_t user = U(e.oLPR.lUserID);
  switch (e.oNotifyRequest.eCriteria) {
    case dncLxDstLPR:
      return {LprStateCode(e.oLPR.eState, ddLxDestination, kUnknownState), U(e.lDstDevID), U(e.lDstVLID), 0, 0, user, status};
    case dncLxSrcLPR:
      return {LprStateCode(e.oLPR.eState, ddLxSource, kUnknownState), U(e.lSrcDevID), U(e.lSrcVLID), 0, 0, user, status};
    default:
      return {0, U(e.lDstDevID), U(e.lDstVLID), U(e.lSrcDevID), U(e.lSrcVLID), user, status};
  }
}

// The third word is the port the notice is about and the fourth its counterpart: output then input
// for an output crosspoint, input then output for an input crosspoint. The LPR forms have no
// counterpart and leave both words after the port 0. Criteria not named here are treated as an
// input lock/protect change.
RtrNotifyRecord RtrRecord(const LxRtrNotifyData3& e) {
  const std::uint32_t status = LxStatusToEECPStatus(e.ePortStatus);
  const std::uint32_t user = U(e.oLPR.lUserID);
  switch (e.eCriteria) {
    case rncLxOutputXPT:
      return {0, U(e.lPhysLvlID), U(e.lOutput), U(e.lInput), U(e.lActualRouterInput), user, status};
    case rncLxInputXPT:
      // Any property but rnpLxOutputAdded is sent as 12.
      return {e.eProperty == rnpLxOutputAdded ? 11u : 12u, U(e.lPhysLvlID), U(e.lInput), U(e.lOutput),
              U(e.lActualRouterInput), user, status};
    case rncLxOutputLPR:
      return {LprStateCode(e.oLPR.eState, ddLxDestination, kUnknownState), U(e.lPhysLvlID), U(e.lOutput), 0, 0, user, status};
    default:
      return {LprStateCode(e.oLPR.eState, ddLxSource, kUnknownState), U(e.lPhysLvlID), U(e.lInput), 0, 0, user, status};
  }
}

}  // namespace

// All events go out in one message, in the order given.
void CEECPProtocol::SendDevStatusChange(const std::vector<LxDevNotifyData>& events) {
  lx::MethodTrace trace(LogManager(), "CEECPProtocol::DevNotifyEvent");
  DevStatusChangeMessage message;
  for (const LxDevNotifyData& e : events) {
    // Must stay ahead of the logging check, whose continue would otherwise drop the event from the
    // message whenever debug logging is off.
    message.items.push_back(DevRecord(e));
    if (!IsLogging(llmLxDebug)) continue;  // the lines below name the client's address
    switch (e.oNotifyRequest.eCriteria) {
      case dncLxXPT:
        Log(llmLxDebug, "TCP/IP interface for %s received XPT notification, src level=%d src device=%d dst level=%d dst device =%d",
            RemoteAddressText().c_str(), e.lSrcVLID, e.lSrcDevID, e.lDstVLID, e.lDstDevID);
        break;
      case dncLxDstLPR:
        Log(llmLxDebug, "TCP/IP Interface received dst Lock/Protect notification, dst level=%d dst device =%d.", e.lDstVLID,
            e.lDstDevID);
        break;
      default:
        Log(llmLxDebug, "TCP/IP interface for %s received src Lock/Protect notification, src level=%d src device=%d.",
            RemoteAddressText().c_str(), e.lSrcVLID, e.lSrcDevID);
        break;
    }
  }
  SendAsyncMessage(message, &DevStatusChangeMessage::items);
}

void CEECPProtocol::SendRtrStatusChange(const std::vector<LxRtrNotifyData3>& events) {
  lx::MethodTrace trace(LogManager(), "CEECPProtocol::RtrPortNotifyEvent");
  RtrStatusChangeMessage message;
  // Set before the frame is built, since the code decides how the records are written.
  message.code = m_extendedRegistration ? kRtrStatusChangeEx : kRtrStatusChange;
  for (const LxRtrNotifyData3& e : events) {
    message.records.push_back(RtrRecord(e));
    if (!IsLogging(llmLxDebug)) continue;
    Log(llmLxDebug, "TCP/IP interface for %s received router port notification, level=%d input=%d output=%d.",
        RemoteAddressText().c_str(), e.lPhysLvlID, e.lInput, e.lOutput);
  }
  // The record layout follows the code, so the frame is built with it.
  SendAsyncMessage(message, &RtrStatusChangeMessage::records, [](CEECPBuffer& frame, const RtrStatusChangeMessage& m) {
    frame.StartRequest(m.code, 0);
    lx::eecp::AppendFields(frame, m);
  });
}

void CEECPProtocol::TielineStatusChange(const std::vector<LxTielineStatus>& changes) {
  Log(llmLxVerboseDebug, "Entering CEECPProtocol::TielineStatusChange().");
  // An empty list sends nothing and skips the "Leaving" line too.
  if (changes.empty()) return;
  TielineStatusChangeMessage message;
  for (const LxTielineStatus& change : changes) {
    TielineChange record;
    record.id = U(change.lTielineID);
    record.name = change.name;
    // The record's size sets the count, so the change must hold at least that many words.
    for (std::size_t i = 0; i < record.words.size(); ++i) record.words[i] = U(change.words[i]);
    message.items.push_back(record);
  }
  SendAsyncMessage(message, &TielineStatusChangeMessage::items);
  Log(llmLxVerboseDebug, "Leaving CEECPProtocol::TielineStatusChange().");
}

// Sends a notice that is a code and a sequence number with no fields after them; the text in what
// serves the log alone.
void CEECPProtocol::SendChangeNotice(std::uint32_t code, const char* what) {
  {
    // The number is drawn and the frame handed over under one lock, so two threads sending notices
    // can't hand them over out of sequence.
    std::lock_guard guard(m_sendLock);
    CEECPBuffer frame;
    frame.StartRequest(code, NextSequence());
    frame.SealLength();
    SendAsync(frame.Bytes());
  }
  // Logged after the lock is released, so other senders don't wait for the log.
  Log(llmLxSystemEvents, "Sent %s notification to %s", what, RemoteAddressText().c_str());
}
