/*
 * Drives a DHD router over a serial port by turning each call into request and reply exchanges.
 * Initialize loads the lookup tables that the other calls use to translate ports to DHD numbers
 * and back. Detection, takes and reads all go through Exchange, which sends one request and has
 * ReceiveFrame collect frames until one concerns the wanted destination. Pending input is
 * discarded before each request, so exchanges must run one after another on the port.
 */
#include "LxRtrProtocolDHDCO/RtrProtocolDHD.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "Platform/Paths/InstallPaths.h"

namespace {

constexpr char kLookupOption = 'T';
// The option's text ends at this index of the init string (when it starts before it).
constexpr std::size_t kLastNameIndex = 24;

// A lookup name is a plain file-name part: nothing in it can leave the lookup folder.
bool IsPlainName(const std::string& name) {
  // Dots, slashes and backslashes all fail here, and so does an empty name. The unsigned char
  // parameter matters: isalnum is undefined for negative values.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '_' || c == '-';
  });
}

std::string LookupName(const std::string& initString, std::size_t t) {
  // With "S,11,38400,N81,T7" the T is at index 15, so up to 9 characters (indexes 16 to 24) are
  // taken; a longer name is cut there. A T at index 24 or later takes the whole rest.
  const std::size_t length = t < kLastNameIndex ? kLastNameIndex - t : std::string::npos;
  return initString.substr(t + 1, length);
}

// Tells a crosspoint report from other frames about the destination, which Exchange accepts too.
bool Reports(const dhd::Frame& frame, std::uint16_t destination) {
  return frame.command == dhd::kCrosspoint && frame.value1 == destination;
}

}  // namespace

LxStatus CRtrProtocolDHD::Initialize(std::int32_t controlPointID, const std::string& initString) {
  const LxStatus serial = CRtrProtocolSerialDevice::Initialize(controlPointID, initString);
  if (serial != sLxSuccess) return serial;
  // The first 'T' anywhere in the string counts, with or without a comma before it.
  const std::size_t t = initString.find(kLookupOption);
  if (t == std::string::npos) {
    Log().Log(llmLxErrors,
              "Error initializing DHD interface - No TCP Port specified in Control Point Params. Add ,Txxxx");
    return sLxRouterOffline;
  }
  const std::string name = LookupName(initString, t);
  const std::optional<std::string> base = lx::ToLinuxPath(std::string(kLookupFolder) + "dhd_" + name);
  if (!IsPlainName(name) || !base) {
    Log().Log(llmLxErrors, "Error initializing DHD interface - the lookup name \"" + name +
                               "\" is not a plain file name.");
    return sLxInvalidArgument;
  }
  // Set only after every check has passed, so a refused init string leaves the path and tables as
  // they were. Missing lookup files don't fail the call; they show later as ports without a
  // number.
  m_lookupBasePath = *base;
  m_lookup = std::make_unique<CLxLookupTable>(m_lookupBasePath);
  return sLxSuccess;
}

std::optional<std::uint16_t> CRtrProtocolDHD::DhdDestination(std::int32_t output) const {
  const auto entry = m_lookup->Destinations().Lookup(output);
  // The frame has 16 bits for the number; without this test 65536 would be cast to destination 0.
  if (!entry || entry->number < 0 || entry->number > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(entry->number);
}

bool CRtrProtocolDHD::ReceiveFrame(std::string& frame, std::chrono::steady_clock::time_point deadline) {
  frame.clear();
  std::string byte;
  while (std::chrono::steady_clock::now() < deadline) {
    // The silence limit applies to each byte, the deadline to the whole wait. The deadline is
    // checked only between reads, so a read begun just before it can still run on past it.
    if (!Port().Read(1, byte, kReplyTimeoutMs) || byte.empty()) return false;
    const auto b = static_cast<std::uint8_t>(byte[0]);
    // Dropped even in mid-frame: payload bytes with these values arrive escaped, so no data is
    // lost.
    if (b == dhd::kAck || b == dhd::kNak) continue;
    // A start byte always begins afresh, which throws away a frame that was broken off.
    if (b == dhd::kStart) frame.clear();
    if (frame.empty() && b != dhd::kStart) continue;  // a stray byte outside any frame
    // The frame is emptied, so the rest of the overlong message is skipped as stray bytes until
    // the next start byte.
    if (frame.size() == dhd::kMaxFrame) {
      Log().Log(llmLxErrors, "Received message too long.");
      frame.clear();
      continue;
    }
    frame += byte;
    if (b == dhd::kEnd) return true;
  }
  return false;
}

LxStatus CRtrProtocolDHD::Exchange(const std::string& request, std::uint16_t destination, dhd::Frame& reply) {
  // Late answers to an earlier request must go, or one about the same destination would pass for
  // this reply.
  Port().DiscardPendingInput();
  if (!Port().Send(request)) return CommFailure(sLxRouterOffline, "The request could not be sent to the router.");
  // One deadline covers all the frames of this exchange, so traffic about other destinations can't
  // extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongestWaitMs);
  std::string bytes;
  while (ReceiveFrame(bytes, deadline)) {
    const std::optional<dhd::Frame> frame = dhd::ParseFrame(bytes);
    // A frame that doesn't parse is answered with NAK and the wait goes on; the request itself is
    // not sent again.
    const char answer = static_cast<char>(frame ? dhd::kAck : dhd::kNak);
    Port().Send(std::string_view(&answer, 1));
    // Frames about other destinations are acknowledged and dropped.
    if (frame && frame->value1 == destination) {
      reply = *frame;
      return sLxSuccess;
    }
  }
  return CommFailure(sLxRouterOffline, "The router did not answer for DHD destination " + std::to_string(destination) + ".");
}

LxStatus CRtrProtocolDHD::PerformDetectRouter() {
  // Output 1, or the first output the lookup table has.
  std::optional<std::uint16_t> destination = DhdDestination(1);
  if (!destination) {
    if (const auto first = m_lookup->Destinations().FirstPort()) destination = DhdDestination(*first);
  }
  if (!destination) return CommFailure(sLxRouterOffline, "The DHD lookup table holds no destination to detect with.");
  dhd::Frame reply;
  return Exchange(dhd::StatusRequest(*destination), *destination, reply);
}

LxStatus CRtrProtocolDHD::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t, std::int32_t input,
                                       std::int32_t output) {
  // The output is checked before the input, so when neither has a usable number the caller gets
  // sLxInvalidDst.
  const std::optional<std::uint16_t> destination = DhdDestination(output);
  if (!destination) return sLxInvalidDst;
  const auto source = m_lookup->Sources().Lookup(input);
  if (!source || source->number < 0 || source->number > 0xFFFF) return sLxInvalidSrc;
  dhd::Frame reply;
  return Exchange(dhd::CrosspointRequest(*destination, static_cast<std::uint16_t>(source->number)), *destination, reply);
}

LxStatus CRtrProtocolDHD::GetOutputXPTs(std::int32_t, std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  // Entries are marked unknown up front, so whichever way the loop is left, an unread one doesn't
  // look valid.
  FailEntries(xpts, sLxUnknownPortStatus);
  // Becomes success with the first output reported. A block in which no output has a DHD number
  // therefore returns sLxRouterOffline without a request being sent.
  LxStatus result = sLxRouterOffline;
  for (std::size_t i = 0; i < xpts.size(); ++i) {
    const std::int32_t output = startOutput + static_cast<std::int32_t>(i);
    const std::optional<std::uint16_t> destination = DhdDestination(output);
    if (!destination) {
      xpts[i].eOutputStatus = sLxInvalidDst;
      continue;
    }
    dhd::Frame reply;
    // A router that says nothing for one output is not asked for the others of the block.
    if (Exchange(dhd::StatusRequest(*destination), *destination, reply) != sLxSuccess) return sLxRouterOffline;
    const auto reported = m_lookup->Destinations().ReverseLookup(reply.value1);
    // When two outputs share a DHD number, the reverse lookup gives the first one in the file; the
    // other is skipped here and stays unknown.
    if (!Reports(reply, *destination) || !reported || reported->number != output) continue;
    result = sLxSuccess;
    if (reply.value2 == 0 || reply.value2 == dhd::kNoSource) continue;  // no source: unknown
    // A source without a router port leaves the entry unknown, though the call still counts as a
    // success.
    if (const auto input = m_lookup->Sources().ReverseLookup(reply.value2)) xpts[i] = {input->number, sLxSuccess};
  }
  return result;
}
