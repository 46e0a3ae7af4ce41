/*
 * Turns a byte stream into whole replies. ReadFrameReply has GetHybridMessageHeader search for the
 * start of a header, checks the length word against both limits, and then reads the remaining
 * bytes. The status tells the caller whether to keep the connection: a time-out or a bad length
 * leaves it open, other failures come back as kLinkClosed.
 */
#include "FrameReplyReader.h"

#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::hybrid {
namespace {

constexpr const char* kExchange = "SendHybridMessageReceiveVarySizeResp: ";

bool IsReplySource(std::uint8_t lastByte) { return lastByte == 10 || lastByte == 12; }

// A timed-out read leaves the stream usable; any other failure leaves it out of step.
int StreamStatus(int status) { return status == kLinkTimedOut ? kLinkTimedOut : kLinkClosed; }

}  // namespace

// Reads byte by byte until the four-byte pattern is complete, then the remaining header in one
// read. `headerSize` must be at least 4, as the pattern is copied into `buffer` and subtracted
// from the size.
int GetHybridMessageHeader(ByteSource& source, std::uint8_t* buffer, std::size_t headerSize,
                           unsigned timeoutMs, unsigned* falseStarts, const HybridLogger& log) {
  unsigned skipped = 0;
  const auto finish = [&](int status) {
    if (falseStarts) *falseStarts = skipped;
    return status;
  };
  std::uint8_t start[4];
  std::size_t matched = 0;
  while (matched < 4) {
    const int status = source.ReceiveBytes(&start[matched], 1, matched == 0 ? kFrameWaitMs : timeoutMs);
    if (status != kLinkOk) return finish(status);
    const bool fits = matched < 3 ? start[matched] == 0 : IsReplySource(start[matched]);
    if (fits) {
      ++matched;
    } else {
      // Counts broken matches, not skipped bytes: 1 0 0 5 adds one, for the 0 0 that 5 broke.
      if (matched > 0) ++skipped;
      matched = 0;  // the byte that broke the match is not a new first byte
    }
  }
  std::copy(start, start + 4, buffer);
  const int status = source.ReceiveBytes(buffer + 4, headerSize - 4, kFrameWaitMs);
  if (status != kLinkOk) log.LogWithPort(kWarnings, "GetHybridMessageHeader:Unable to get message");
  return finish(status);
}

int ReadFrameReply(ByteSource& source, std::vector<std::uint8_t>& reply, const HybridLogger& log) {
  reply.assign(kFrameReplyHeaderBytes, 0);
  int status = GetHybridMessageHeader(source, reply.data(), kFrameReplyHeaderBytes, kFrameWaitMs, nullptr, log);
  if (status != kLinkOk) {
    log.LogWithPort(kWarnings, std::string(kExchange) + "Unable to get message header.");
    if (status == kLinkTimedOut) log.LogWithPort(kWarnings, std::string(kExchange) + "TimedOut getting message header.");
    return StreamStatus(status);
  }
  const std::uint32_t length = lxep::WordAt(reply, lxep::kLength);
  // Tested before the length is used in the subtraction below, which would wrap for less than 20.
  if (length < kFrameReplyHeaderBytes) {
    log.LogWithPort(kWarnings, "Error receiving header");
    return kLinkBadDataSize;
  }
  if (length > kFrameMaxMessageBytes) {
    log.LogWithPort(kWarnings, "Message larger than max size");
    return kLinkBadDataSize;
  }
  reply.resize(length);
  if (length == kFrameReplyHeaderBytes) return kLinkOk;
  // The reply already has its full length here, so after a failed read its size says nothing about
  // how much arrived.
  status = source.ReceiveBytes(reply.data() + kFrameReplyHeaderBytes, length - kFrameReplyHeaderBytes, kFrameWaitMs);
  if (status == kLinkOk) return kLinkOk;
  log.LogWithPort(kWarnings, std::string(kExchange) + "Unable to get rest of message.");
  if (status == kLinkTimedOut) {
    log.LogWithPort(kWarnings, std::string(kExchange) + "TimedOut getting rest of message.");
  } else {
    log.LogWithPort(kWarnings, std::string(kExchange) + "Closing Socket.");
  }
  return StreamStatus(status);
}

}  // namespace lx::hybrid
