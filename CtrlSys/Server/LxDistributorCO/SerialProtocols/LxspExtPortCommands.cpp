// The commands by physical level and port: take, output status, lock/protect/release, lock
// state and the tally of a range of outputs.
#include "LxspExtProtocol.h"
#include "Utilities/Core/ItemStatuses.h"

using namespace lx::lxsp_ext;

namespace {

// Markers for the 16-bit source field when an output has no input number to report. They are
// chosen by output status.
constexpr std::uint16_t kFreeSource = 0xF3F3;
constexpr std::uint16_t kSlavePort = 0xFF80;
constexpr std::uint16_t kInvalidSource = 0xFFFF;
constexpr std::uint8_t kTakeDone = 0xD0;
constexpr std::uint8_t kTally = 0xDD;
// Byte 7 of a tally frame counts at most 255 frames still to come.
constexpr std::uint32_t kMaxTallyOutputs = 256 * CLxspExtProtocol::kTallyPerFrame;

bool IsLocked(LxLockProtRel state) { return state == lprLxLock || state == lprLxPathLock; }
bool IsProtected(LxLockProtRel state) { return state == lprLxProtect || state == lprLxPathProtect; }

// The statuses for which lInput is sent as the source. HandleDstStatusCmd adds sLxPartialSuccess
// to this set, TallySource does not.
bool IsRoutedStatus(LxStatus s) {
  return s == sLxSuccess || s == sLxTLSuccess || s == sLxTLFanInBreakaway || (s >= sLxSrcChop && s <= 99);
}
bool IsSlaveStatus(LxStatus s) { return s >= sLxMCPortSlavePointToPoint && s <= sLxMCPortSlaveBroadcast; }

// The source field of one tally entry.
std::uint16_t TallySource(const LxOutputXPT& xpt) {
  if (IsRoutedStatus(xpt.eOutputStatus)) return static_cast<std::uint16_t>(xpt.lInput);
  if (xpt.eOutputStatus == sLxFreeSrc) return kFreeSource;
  if (IsSlaveStatus(xpt.eOutputStatus)) return kSlavePort;
  return kInvalidSource;
}

struct LprNames {
  const char* attempt;  // "Source Lock"
  const char* result;   // "source lock"
};

// The names only feed log texts. Every code without a case of its own, 0x58 among them, is named
// as a destination release.
LprNames NamesOf(std::uint8_t code) {
  switch (code) {
    case 0x53: return {"Source Lock", "source lock"};
    case 0x54: return {"Source Protect", "source protect"};
    case 0x55: return {"Destination Lock", "destination lock"};
    case 0x56: return {"Destination Protect", "destination protect"};
    case 0x57: return {"Source Release", "source release"};
    default: return {"Destination Release", "destination release"};
  }
}

}  // namespace

LxLPR CLxspExtProtocol::GetLPRForPort(std::int32_t level, std::int32_t port, LxDevDirection direction) {
  Log(llmLxVerboseDebug, "Entering GetLPRForPort().");
  // This default is what the caller gets when there is no router control, the query fails or it
  // returns no entry. ReplyLprState then treats the port as neither locked nor protected.
  LxLPR lpr{lprLxRelease, 0};
  if (m_rtrControl) {
    std::vector<LxLPRInfo> info;
    LxStatus status = sLxFailed;
    const LxRtrLPRRequest request{level, static_cast<std::int16_t>(port), direction};
    if (SUCCEEDED(m_rtrControl->GetLPRInfo({request}, &info, &status)) && !info.empty()) lpr = info[0].oLPR;
  }
  Log(llmLxVerboseDebug, "Leaving GetLPRForPort().");
  return lpr;
}

// Makes one take and answers in the request buffer: 0xD0 with source and destination, a lock code
// with the holder's user ID, or an error frame. m_rtrControl is used unchecked, so the command's
// table row must set needsDistributor for Dispatch to stop a null one.
void CLxspExtProtocol::HandleTakeCmd(Frame& f) {
  // Read out before any reply is built, since the reply data overwrites bytes 7 to 10.
  const std::uint16_t source = Data16(f, 0), destination = Data16(f, 2);
  const std::int32_t level = f[2], user = Sender(f);
  LxRtrTakeData2 take{level, source, destination, tmLxAutomatic, {}};
  Log(llmLxTransactions, Format("LXSP interface performing take: user=%d, level=%d, source=%d, destination=%d.", user,
                                level, source, destination));
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  const HRESULT hr = m_rtrControl->TakeByMode(user, {take}, &statuses, &status);
  const LxStatus takeStatus = lx::ItemStatuses(hr, statuses, status, 1).front();
  // Both the status of the item and that of the whole call must be success. If only the item
  // succeeded, no refusal below matches and the requester gets error 2.
  if (takeStatus == sLxSuccess && status == takeStatus) {
    Log(llmLxDebug, "LXSP interface take successful.");
    Put16(f, 7, source);
    Put16(f, 9, destination);
    Reply(f, kTakeDone, 4);
    return;
  }
  LogStatusWarning(takeStatus, "LXSP interface take failed");
  // A take refused for a lock answers who holds it.
  struct Refusal {
    LxStatus status;
    std::uint8_t code;
    LxDevDirection direction;
  };
  static constexpr Refusal kRefusals[] = {{sLxDstLocked, 0xD5, ddLxDestination},
                                          {sLxDstProtected, 0xD6, ddLxDestination},
                                          {sLxSourceLocked, 0xD3, ddLxSource},
                                          {sLxSourceProtected, 0xD4, ddLxSource}};
  for (const Refusal& r : kRefusals) {
    if (r.status != takeStatus) continue;
    // The reply names the port that carries the lock, so a source refusal reports the source and
    // not the destination of the take.
    const std::uint16_t port = r.direction == ddLxSource ? source : destination;
    // The take result tells only that a lock exists. Its owner needs this second query, which may
    // already see a newer state than the take did.
    const LxLPR lpr = GetLPRForPort(level, port, r.direction);
    Put16(f, 7, port);
    Put16(f, 9, static_cast<std::uint32_t>(lpr.lUserID));
    Reply(f, r.code, 4);
    return;
  }
  // Reached when the status is none of the four lock refusals.
  SendStatusError(f, takeStatus);
}

// Answers with the source of one output, and adds a fifth data byte only when the output or its
// input is not in the released state. The length of the reply therefore tells the controller
// whether lock bits follow.
void CLxspExtProtocol::HandleDstStatusCmd(Frame& f) {
  const std::uint16_t port = Data16(f, 0);
  const std::int32_t level = f[2];
  Log(llmLxTransactions, Format("LXSP interface getting status for port %d on level %d.", port, level));
  std::vector<LxOutputXPTExtendedInfo2> info;
  LxStatus status = sLxFailed;
  LxOutputXPTExtendedInfo2 answer{};
  // Preset to failed, so that a failed call or an empty answer ends in the error branch below
  // instead of reporting input 0.
  answer.eOutputStatus = sLxFailed;
  if (SUCCEEDED(m_rtrControl->GetXPTExtendedInfoForOutputs({{level, port}}, &info, &status)) && !info.empty()) {
    answer = info[0];
  }
  const LxStatus s = answer.eOutputStatus;
  std::uint16_t source = 0;
  if (IsRoutedStatus(s) || s == sLxPartialSuccess) {
    source = static_cast<std::uint16_t>(answer.lInput);
  } else if (s == sLxFreeSrc) {
    source = kFreeSource;
  } else if (IsSlaveStatus(s)) {
    source = kSlavePort;
  } else if (s == sLxUnknownPortStatus || s == sLxTLUnknownSrc) {
    Log(llmLxDebug, "LXSP interface status request succeeded.");
    // An unknown source is answered as success with 0xF3F3, and returns before the lock states are
    // looked at. The tally reports the same two statuses as 0xFFFF.
    Put16(f, 7, kFreeSource);
    Put16(f, 9, port);
    Reply(f, kTakeDone, 4);
    return;
  } else {
    LogStatusWarning(s, "LXSP interface status request failed");
    SendStatusError(f, s);
    return;
  }
  Log(llmLxDebug, "LXSP interface status request succeeded.");
  Put16(f, 7, source);
  Put16(f, 9, port);
  const LxLockProtRel out = answer.oOutputLPR.eState, in = answer.oInputLPR.eState;
  if (out == lprLxRelease && in == lprLxRelease) {
    Reply(f, kTakeDone, 4);
    return;
  }
  // Bits 0 and 1 are input locked and protected, bits 2 and 3 output locked and protected. A
  // locked output fed by a protected input gives 4 | 2 = 6.
  f[11] = static_cast<std::uint8_t>((IsLocked(out) ? 4 : 0) | (IsProtected(out) ? 8 : 0) | (IsLocked(in) ? 1 : 0) |
                                    (IsProtected(in) ? 2 : 0));
  Reply(f, kTakeDone, 5);
}

// Shared by the state queries and by refused lock commands. A held port is answered with port and
// user ID (4 data bytes), one that is not held with the port alone (2 data bytes). Put16 sends the
// low 16 bits of the user ID.
void CLxspExtProtocol::ReplyLprState(Frame& f, std::uint16_t port, const LxLPR& lpr, LxDevDirection direction,
                                     std::uint8_t otherCode) {
  const bool source = direction == ddLxSource;
  Put16(f, 7, port);
  if (IsLocked(lpr.eState) || IsProtected(lpr.eState)) {
    Put16(f, 9, static_cast<std::uint32_t>(lpr.lUserID));
    const std::uint8_t code = IsLocked(lpr.eState) ? (source ? 0xD3 : 0xD5) : (source ? 0xD4 : 0xD6);
    Reply(f, code, 4);
  } else {
    Reply(f, otherCode, 2);
  }
}

// Does all six lock, protect and release commands. The handlers in the header fix kind and
// direction, while the code byte serves for the log names and as the fallback reply code.
void CLxspExtProtocol::HandleLprCmd(Frame& f, LprKind kind, LxDevDirection direction) {
  // Qualified, because inside the class the plain name Command means the table row type.
  const std::uint8_t code = lx::lxsp_ext::Command(f);
  const std::uint16_t port = Data16(f, 0);
  const std::int32_t level = f[2], user = Sender(f);
  const LprNames names = NamesOf(code);
  const LxLockProtRel operation = kind == LprKind::kLock ? lprLxLock : kind == LprKind::kProtect ? lprLxProtect : lprLxRelease;
  Log(llmLxTransactions, Format("LXSP interface attempting %s: level=%d port=%d.", names.attempt, level, port));
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  const LxRtrLPRSetData request{level, static_cast<std::int16_t>(port), operation, direction};
  const HRESULT hr = m_rtrControl->SetLPR(user, {request}, &statuses, &status);
  const LxStatus result = lx::ItemStatuses(hr, statuses, status, 1).front();
  const std::string failed = std::string("LXSP interface ") + names.result + " failed";
  switch (result) {
    case sLxSuccess: {
      if (code != 0x58) Log(llmLxDebug, std::string("LXSP interface ") + names.result + " succeeded.");
      const bool source = direction == ddLxSource;
      Put16(f, 7, port);
      if (kind == LprKind::kRelease) {
        Reply(f, source ? 0xD7 : 0xD8, 2);
      } else {
        // The new holder is the requester, so its ID is echoed without asking the router server
        // again.
        Put16(f, 9, static_cast<std::uint32_t>(user));
        Reply(f, kind == LprKind::kLock ? (source ? 0xD3 : 0xD5) : (source ? 0xD4 : 0xD6), 4);
      }
      break;
    }
    case sLxInvalidRouterPort:
    case sLxInvalidLevel:
      LogStatusWarning(result, failed);
      SendRequesterError(f, ErrorByte::kInvalidData);
      break;
    case sLxDstLocked:
    case sLxDstProtected:
    case sLxNotOwnerOfLockProtect:
    case sLxSourceLocked:
    case sLxSourceProtected:
      LogStatusWarning(result, failed);
      // Someone else's lock is in the way, so the reply shows the current holder. If the port
      // turns out not to be held by the time of this query, the request's own code goes back with
      // the port alone.
      ReplyLprState(f, port, GetLPRForPort(level, port, direction), direction, code);
      break;
    default:
      LogStatusWarning(result, failed);
      // Any other status is error 2. Unlike a take, where SendStatusError picks the error byte,
      // the invalid port and level cases are sorted out by the switch.
      SendRequesterError(f, ErrorByte::kCannotExecute);
  }
}

void CLxspExtProtocol::HandleLprStateCmd(Frame& f, LxDevDirection direction) {
  const std::uint16_t port = Data16(f, 0);
  const std::int32_t level = f[2];
  const bool source = direction == ddLxSource;
  Log(llmLxTransactions, Format(source ? "LXSP interface getting source Lock/Protect status: level=%d port=%d."
                                       : "LXSP interface getting destination Lock/Protect status: level=%d port=%d.",
                                level, port));
  // A port that is not held answers with the same code as a successful release, 0xD7 or 0xD8.
  ReplyLprState(f, port, GetLPRForPort(level, port, direction), direction, source ? 0xD7 : 0xD8);
}

// Reads the sources of a run of outputs with one call and sends them in frames of up to 64
// entries. All checks come before the first frame, so a request gets either one error frame or the
// full set of tally frames.
void CLxspExtProtocol::HandleTallyCmd(Frame& f) {
  // Widened to 32 bits, so that first + count below cannot wrap.
  const std::uint32_t first = Data16(f, 0), count = Data16(f, 2);
  const std::int32_t level = f[2];
  // Handled on its own, since zero outputs would make zero frames and could leave the controller
  // without an answer.
  if (count == 0) {
    LogStatusWarning(sLxSuccess, "LXSP interface tally request failed, invalid data.");
    SendRequesterError(f, ErrorByte::kCannotExecute);
    return;
  }
  // The limit is 256 * 64 = 16384 outputs. For the port range, first 65520 with count 16 ends at
  // 65535 and passes, count 17 is refused.
  if (count > kMaxTallyOutputs || first + count - 1 > 0xFFFF) {
    // More frames than byte 7 can count, or ports past the last one.
    LogStatusWarning(sLxInvalidRouterPort, "LXSP interface tally request failed, invalid data.");
    SendRequesterError(f, ErrorByte::kInvalidData);
    return;
  }
  Log(llmLxTransactions, Format("LXSP interface getting status: starting port=%d number of ports:%d.", first, count));
  std::vector<LxRtrPort2> outputs;
  for (std::uint32_t i = 0; i < count; ++i) outputs.push_back({level, static_cast<std::int32_t>(first + i)});
  std::vector<LxOutputXPT> xpts(count);
  LxStatus status = sLxFailed;
  const HRESULT hr = m_rtrControl->GetXPTForOutputs(outputs, &xpts, &status);
  // A partial success is still sent, with each output judged by its own status. The size must
  // match because the loop below indexes xpts up to count - 1.
  if (FAILED(hr) || (status != sLxSuccess && status != sLxPartialSuccess) || xpts.size() != count) {
    LogStatusWarning(status, "LXSP interface tally request failed");
    SendRequesterError(f, ErrorByte::kCannotExecute);
    return;
  }
  Log(llmLxDebug, "LXSP interface status request succeeded.");
  // Rounds up: 130 outputs give (130 + 63) / 64 = 3 frames with 64, 64 and 2 entries.
  const std::size_t frames = (count + kTallyPerFrame - 1) / kTallyPerFrame;
  for (std::size_t i = 0; i < frames; ++i) {
    // Each frame starts from the untouched request, because Reply swaps the header in place and a
    // second Reply on the same buffer would swap it back.
    Frame reply = f;
    const std::size_t start = i * kTallyPerFrame;
    const std::size_t inFrame = std::min<std::size_t>(kTallyPerFrame, count - start);
    // Counts down to 0 in the last frame: 2, 1, 0 for three frames. The next fields are the first
    // port of this frame and its number of entries.
    reply[7] = static_cast<std::uint8_t>(frames - 1 - i);
    Put16(reply, 8, first + start);
    reply[10] = static_cast<std::uint8_t>(inFrame);
    for (std::size_t j = 0; j < inFrame; ++j) {
      const LxOutputXPT& xpt = xpts[start + j];
      const std::uint16_t source = TallySource(xpt);
      // An unknown source is an ordinary answer and is not logged. Only the other statuses that
      // end up as 0xFFFF are.
      if (source == kInvalidSource && xpt.eOutputStatus != sLxUnknownPortStatus && xpt.eOutputStatus != sLxTLUnknownSrc) {
        Log(llmLxDebug, Format("LXSP interface tally status for port %d is invalid", first + start + j));
      }
      Put16(reply, 11 + 2 * j, source);
    }
    // The 4 are bytes 7 to 10. A full frame has 4 + 128 = 132 data bytes, which makes n 133 and
    // the frame 140 bytes long.
    Reply(reply, kTally, 4 + 2 * inFrame);
  }
}
