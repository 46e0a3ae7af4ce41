// The message layer: frames out and in, the wait for an expected reply and the renewal of a
// session the control system no longer knows.
#include "LxRtrProtocolTesselCO/RtrProtocolTessel.h"

namespace lx::tessel {
namespace {

// However chatty the control system is, one reply is waited for at most this many receive
// time-outs, so that the router server's thread is never held by a peer that never answers.
constexpr int kReplyDeadlineTimeouts = 8;

// GetResponse tests renewals++ against this limit: the first lost-session reply sees 0 >= 1 and
// renews, the second sees 1 >= 1 and ends the wait.
constexpr int kMaxRenewalsPerReply = 1;

bool IsSessionLost(int code) { return code == 0x8D || code == 0xA8; }

}  // namespace

// The caller takes one deadline and hands it down, so retries and a renewal within the wait share
// it instead of each starting afresh. The product is formed in 64 bits so that a large time-out
// cannot overflow an int; 500 ms gives 4000 ms.
RtrProtocolTessel::Clock::time_point RtrProtocolTessel::ReplyDeadline() const {
  return Clock::now() + std::chrono::milliseconds(std::int64_t{m_receiveTimeoutMs} * kReplyDeadlineTimeouts);
}

RtrProtocolTessel::Tx RtrProtocolTessel::SendMessage(CNPMessage& message) {
  // An RCL frame takes the session and number current at this moment, before Seal closes it. The
  // number is used up even if sealing or sending then fails, so the next frame goes out with a
  // gap.
  if (message.IsRclForm()) {
    message.SetSession({m_rclSession, 2});
    message.SetSequence(++m_rclSequence);
  }
  if (!message.Seal()) return Tx::NotSealed;
  if (m_conn.SendTCPMsg(message.Frame()) != 0) return Tx::Socket;
  Log().Log(llmLxDebug, "RtrProtocolTessel::SendMessage() : Sent:\t" + message.ToText());
  return Tx::Sent;
}

// A null line means the caller wants that kind of failure unlogged; the status returned is the
// same either way.
LxStatus RtrProtocolTessel::SendOutcome(Tx tx, LxLocalLogMode level, const char* socketLine, const char* otherLine) {
  if (tx == Tx::Sent) return sLxSuccess;
  if (tx == Tx::Socket && socketLine != nullptr) Log().Log(level, socketLine);
  if (tx != Tx::Socket && otherLine != nullptr) Log().Log(level, otherLine);
  return tx == Tx::Socket ? sLxRouterOffline : sLxFailed;
}

RtrProtocolTessel::Tx RtrProtocolTessel::SendCommandText(const std::string& text) {
  CNPMessage message = NewMessage();
  if (!message.SetCommand(text)) return Tx::NotSealed;
  return SendMessage(message);
}

// Takes one byte at a time: until SOH arrives the message stays empty, after that each byte is
// collected up to EOT. The message must come in empty, since Empty() tells the two phases apart.
// Once the deadline has passed the socket is no longer read, but a read begun just before it may
// still last a full receive time-out.
RtrProtocolTessel::Rx RtrProtocolTessel::ReceiveMessage(CNPMessage& message, Clock::time_point deadline) {
  bool droppedLogged = false;
  for (;;) {
    std::uint8_t byte = 0;
    const auto got = Clock::now() < deadline ? m_conn.RecvByte(byte, m_receiveTimeoutMs) : CNPEnetConn::RecvResult::Timeout;
    if (got != CNPEnetConn::RecvResult::Byte) {
      // A time-out or socket failure inside a frame counts as a frame error. GetResponse then
      // clears the message and reads again, and a lasting failure shows itself as Timeout or
      // Socket on that pass.
      if (!message.Empty()) {
        Log().Log(llmLxErrors, "RtrProtocolTessel::ReceiveMessage() Error: MSG_ERROR_nEOT.");
        return Rx::FrameError;
      }
      if (got == CNPEnetConn::RecvResult::Timeout) return Rx::Timeout;
      Log().Log(llmLxErrors, got == CNPEnetConn::RecvResult::NoSocket ? "RtrProtocolTessel::ReceiveMessage() Error: MSG_ERROR_SOCKET."
                                                                      : "RtrProtocolTessel::ReceiveMessage() Error: MSG_ERROR_WSA.");
      return Rx::Socket;
    }
    if (message.Empty()) {
      if (byte == kSoh) {
        message.Append(byte);
      } else if (!droppedLogged) {
        Log().Log(llmLxErrors, "RtrProtocolTessel::ReceiveMessage() Error: No SOH.");
        droppedLogged = true;
      }
      continue;
    }
    if (!message.Append(byte)) {
      Log().Log(llmLxErrors, "RtrProtocolTessel::ReceiveMessage() Error: MSG_ERROR_LENGTH.");
      return Rx::FrameError;
    }
    if (byte == kEot) {
      if (!message.Validate()) {
        Log().Log(llmLxErrors, "RtrProtocolTessel::ReceiveMessage() Error: MSG_ERROR_FORMAT.");
        return Rx::FrameError;
      }
      Log().Log(llmLxDebug, "Received:\t" + message.ToText());
      return Rx::Frame;
    }
  }
}

// Reads frames until one starts with the expected text, dropping the others; a null expected
// accepts the first valid frame. The prefix is tested before the session codes, so a caller that
// expects an error reply gets it without a renewal. Frame errors are retried here, so the result
// is Frame, Timeout or Socket.
RtrProtocolTessel::Rx RtrProtocolTessel::GetResponse(CNPMessage& message, const char* expected,
                                                     Clock::time_point deadline) {
  int renewals = 0;
  for (;;) {
    message.Clear();
    const Rx rx = ReceiveMessage(message, deadline);
    if (rx == Rx::Timeout || rx == Rx::Socket) return rx;
    if (rx == Rx::FrameError) {
      Log().Log(llmLxErrors, "RtrProtocolTessel::GetResponse() Message checksum or format error.");
      continue;
    }
    if (expected == nullptr || message.PayloadStartsWith(expected)) return Rx::Frame;
    if (message.IsRclForm() && IsSessionLost(message.GetErrorCode())) {
      // One renewal per reply awaited, none within a renewal, all by this reply's deadline: a
      // control system that keeps forgetting the session ends the wait instead of recursing.
      if (m_renewingSession || renewals++ >= kMaxRenewalsPerReply) {
        Log().Log(llmLxErrors, "RtrProtocolTessel::GetResponse() The control system forgot the session again.");
        return Rx::Timeout;
      }
      const Rx renewed = ReEstablishSession({"RtrProtocolTessel::GetResponse() Sending of RC failed after ER response.",
                                             "RtrProtocolTessel::GetResponse() Message RA timeout."},
                                            deadline);
      if (renewed != Rx::Frame) return renewed;
    }
  }
}

// RenewSession waits for its own replies through GetResponse, and the flag tells that inner call
// not to renew again. It must be cleared on each way out, or later waits would give up at the
// first lost session.
RtrProtocolTessel::Rx RtrProtocolTessel::ReEstablishSession(const SessionTexts& texts, Clock::time_point deadline) {
  m_renewingSession = true;
  const Rx rx = RenewSession(texts, deadline);
  m_renewingSession = false;
  return rx;
}

RtrProtocolTessel::Rx RtrProtocolTessel::RenewSession(const SessionTexts& texts, Clock::time_point deadline) {
  // RC goes out under session 00. That value also stays when no RA arrives or its first field has
  // fewer than two characters.
  m_rclSession[0] = m_rclSession[1] = '0';
  if (SendCommandText("RC") != Tx::Sent) Log().Log(llmLxErrors, texts.rcFailed);
  CNPMessage reply = NewMessage();
  const Rx ra = GetResponse(reply, "RA", deadline);
  if (ra == Rx::Socket) return Rx::Socket;
  // A missing RA does not end the renewal: BK is still sent, and its reply decides the outcome
  // within what is left of the deadline.
  if (ra == Rx::Timeout) {
    Log().Log(llmLxErrors, texts.raTimeout);
    reply.Clear();
  }
  std::string session;
  reply.RewindFields();
  reply.GetFieldText(session);
  if (session.size() >= 2) std::copy_n(session.begin(), 2, m_rclSession);
  // SendMessage increments before use, so a BK in the RCL form carries sequence 2.
  m_rclSequence = 1;
  if (SendCommandText("BK\tD") != Tx::Sent) return Rx::Timeout;
  return GetResponse(reply, "ER\t00\tBK", deadline);
}

}  // namespace lx::tessel
