/*
 * Answers crosspoint and change requests by asking the frame over the link and checking its
 * entries against the port model. GetCrosspoints and GetChanges choose the video or audio path by
 * level, then log failures and settle the final reply. Video entries pass through VideoEntry,
 * which also updates the model; audio numbers are walked in runs by card type, answered from the
 * model or by FrameSection. The paths share the active flag in m_state: a usable answer sets it,
 * and a not-active error leads to MarkNotActive.
 */
#include "CrosspointReports.h"

#include <cstdio>
#include <string>

#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::hybrid {
namespace {

using std::to_string;

// Also the error given for a failed link exchange. Like kNotActive, it makes the two public
// requests call MarkNotActive.
constexpr std::uint32_t kDeviceNotConfigured = 11;
constexpr std::uint32_t kNotActive = 20;
constexpr std::uint32_t kBypassed = 41;
constexpr std::uint32_t kMaxFrameDestinations = 1020;
constexpr std::uint32_t kMaxAudioDestinations = 1019;
// Replaces a count that is over its maximum: 1100 becomes 64, not 1020 or 1019.
constexpr std::uint32_t kCutCount = 64;

std::string Hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// The card counts from 0. In a 3432 cards 0 to 7 are low and 8 to 15 high, and so on in turn; in a
// 3433 the runs are 16 cards long. Other frames have no high cards.
bool IsHighCard(std::uint32_t frameType, std::uint32_t card) {
  if (frameType == 3432) return (card / 8) % 2 == 1;
  if (frameType == 3433) return (card / 16) % 2 == 1;
  return false;
}

}  // namespace

// The link result has to be looked at first, since the flags are set only after a good exchange.
// Both flags can be false on a good link: the reply was then neither the expected answer nor an
// error.
struct CrosspointReports::FrameAnswer {
  int link = kLinkOk;
  bool accepted = false;  // a normal answer of the request's code
  bool error = false;     // the frame's error answer
  std::vector<std::uint8_t> bytes;
  std::uint32_t Word(std::size_t i) const { return lxep::WordAt(bytes, i); }
  // Entries of `wordsEach` words from word `from` that the answer holds, at most `count`.
  std::uint32_t Held(std::uint32_t count, std::size_t from, std::size_t wordsEach) const {
    // Guards against a count larger than the bytes received. An answer of 96 bytes has 24 words,
    // so from word 8 on it holds 8 entries of two words, even if it claims 64.
    const std::size_t words = bytes.size() / 4;
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, words > from ? (words - from) / wordsEach : 0));
  }
};

CrosspointReports::FrameAnswer CrosspointReports::AskFrame(std::uint32_t code, std::initializer_list<std::uint32_t> body) {
  FrameAnswer answer;
  answer.link = m_state.link.Exchange(m_state.link.BuildRequest(code, body), answer.bytes);
  if (answer.link != kLinkOk) return answer;
  const std::uint32_t replyCode = answer.Word(lxep::kCode);
  answer.error = replyCode == lxep::kErrorReply;
  // The error flag rests on the reply code alone; acceptance also needs the frame's source id and
  // the request's own code with the reply bit.
  answer.accepted = answer.Word(0) == kFrameSourceId && replyCode == (code | lxep::kReplyBit);
  return answer;
}

// Does something just on the change from inactive to active, so the update signal and the system
// event are not repeated for each good answer.
void CrosspointReports::NoteActive(const char* line) {
  if (m_state.areWeActiveCC) return;
  m_state.areWeActiveCC = true;
  m_state.SignalUpdate();
  m_state.log.Log(kSystemEvents, to_string(m_state.log.Port()) + line);
}

// The reply starts with three words, the third being the number of entries, followed by a status
// and a source for each destination.
ReportReply CrosspointReports::GetCrosspoints(std::uint32_t level, std::uint32_t first, std::uint32_t count) {
  m_state.log.LogWithPort(kAllEvents, "RX LX4K XPT req: " + to_string(count) + " dsts; level: " + to_string(level) +
                                          " start dst: " + to_string(first));
  ReportReply reply;
  if (level == 1) {
    reply = VideoCrosspoints(first, count);
  } else if (level == 2) {
    reply = AudioCrosspoints(level, first, count);
  } else {
    reply.result = 1;
    reply.error = m_state.areWeActiveCC ? 0 : kNotActive;
  }
  // The log comes before MarkNotActive because its level depends on the active flag: a failed link
  // is a warning while active and a debug line after that.
  if (reply.result != 0 && (reply.error == kNotActive || reply.error == kDeviceNotConfigured)) {
    m_state.log.LogWithPort(m_state.areWeActiveCC ? kWarnings : kDebug,
                            "Unable to retrieve xpts: startdst:" + to_string(first) + " level:" + to_string(level) +
                                " error:" + to_string(reply.error));
    m_state.MarkNotActive();
  } else if (reply.result != 0) {
    m_state.log.LogWithPort(kErrors, "Unable to retrieve xpts: startdst:" + to_string(first) + " level:" +
                                         to_string(level) + " error:" + to_string(reply.error));
  }
  // Early returns leave fewer than three words, which counts as no entries.
  const std::uint32_t n = reply.words.size() >= 3 ? reply.words[2] : 0;
  if (reply.result != 0 || n == 0) {
    reply.words.clear();  // no entries: the link answers with an error
    // Even a reply with result 0 gets a nonzero error if it has no entries, such as after a wrong
    // message from the frame.
    if (reply.error == 0) reply.error = 1;
  } else if (n != kCutCount) {
    m_state.log.LogWithPort(kDebug, "Returned " + to_string(n) + " crosspoints");
  }
  return reply;
}

// Turns one frame entry into the reported one: refuse bad numbers, enter the crosspoint in the
// model, trace the source back through core units, then choose the status. The model gets the
// source as the frame named it; the report gets the traced one.
CrosspointReports::Entry CrosspointReports::VideoEntry(std::uint32_t frameStatus, std::uint32_t dest,
                                                        std::uint32_t source, bool change) {
  HybridPortModel& model = m_state.model;
  HSDestPort* port = model.DestPort(dest);
  // A change names a source port; a crosspoint answer may also say "no source" (0xffff).
  const bool badSource = source == 0 || (change && source > model.inputPorts.size());
  const char* what = change ? "SortOutSrcDst" : "ncsRtrXPTRequest";
  if (badSource || !port) {
    const bool invalidCode = port && (port->code & kCodeInvalid);
    m_state.log.LogWithPort(kWarnings, std::string(what) + ":Dest " + to_string(dest) + " = " + to_string(source) +
                                           " (0x" + Hex(source) + ") and is not valid - stat = " +
                                           to_string(invalidCode ? 4 : 3));
    // A destination marked invalid hides the source behind kNoSource; in the other refused cases
    // the source is given back as received, with status 3.
    return invalidCode ? Entry{4, kNoSource} : Entry{3, source};
  }
  if (port->kind == MADI_ONE || port->kind == MADI_TWO) return {4, kNoSource};
  if (port->kind == kInvalidKind) return {3, kNoSource};
  // Without the lock the crosspoint is not entered; the model is marked stale instead, and the
  // entry is still reported.
  if (auto lock = m_state.LockModel()) {
    model.ApplyVideoCrosspoint(dest, source);
  } else {
    m_state.log.LogWithPort(kWarnings, change ? "Error receiving Mutex in video output changes request"
                                              : "Error receiving Mutex in video XPT request");
    m_state.MarkModelStale();
  }
  const std::uint32_t special = m_core.CheckToSeeIfSpecial(SignalForm::kVideo, dest, source);
  // Flags are indexed from 0 and ports from 1. A port beyond the flags has no bypass tracking,
  // hence the null checks below.
  std::atomic<std::uint8_t>* bypass = dest <= m_state.bypassFlags.size() ? &m_state.bypassFlags[dest - 1] : nullptr;
  // A nonzero frame status wins over the one from the core-unit check. Status 41 also sets the
  // bypass flag, and since the flag is tested first, the change is logged once and not on each
  // report.
  if (frameStatus != 0) {
    if (frameStatus == kBypassed && bypass && !*bypass) {
      *bypass = 1;
      m_state.log.LogWithPort(kTransactions, "DstPort: " + to_string(dest) + " has embedder in BYPASS mode - src: " +
                                                 to_string(source) + " and specStat:" + Hex(special));
    }
    return {frameStatus, source};
  }
  // A frame status of 0 ends a noted bypass, again with a single log line.
  if (bypass && *bypass) {
    *bypass = 0;
    m_state.log.LogWithPort(kTransactions, "DstPort: " + to_string(dest) + " has BYPASS now OFF - src: " +
                                               to_string(source) + " and specStat:" + to_string(special));
  }
  return {special, source};
}

ReportReply CrosspointReports::VideoCrosspoints(std::uint32_t first, std::uint32_t count) {
  // The error starts as 11 so that the link failure return carries it; it is set to 0 once the
  // frame has given something other than an error.
  ReportReply reply{0, kDeviceNotConfigured, {}};
  // The request is not refused before the first update: it asks for one and still goes to the
  // frame.
  if (!m_state.crosspointsInitialized) {
    m_state.SignalUpdate();
    m_state.log.LogWithPort(kAllEvents, "SendSignalToUpdate in GetVideoLevelXPTs");
  }
  const FrameAnswer answer = AskFrame(kFrameCodeCrosspoints, {1, first, count});
  if (answer.link != kLinkOk) {
    m_state.log.LogWithPort(kWarnings, "Unable to send message to RTR in GetXPTs video section");
    reply.result = answer.link;
    return reply;
  }
  if (answer.error) {
    reply.error = answer.Word(5);
    if (reply.error == kNotActive) {
      m_state.log.LogWithPort(m_state.areWeActiveCC ? kWarnings : kAllEvents,
                              "Video Section: Get XPTs: This Router Control Card Not Active: err:20 :mbAreWeActiveCC set to False");
      m_state.MarkNotActive();
    } else {
      m_state.log.LogWithPort(kErrors, "Video Section: Get XPTs: Router Error = " + to_string(reply.error));
    }
    reply.result = 1;
    return reply;
  }
  reply.error = 0;
  if (!answer.accepted) {
    m_state.log.LogWithPort(kWarnings, "Received wrong message in GetVideoXpts");
    // Result 0 without words; GetCrosspoints turns this into error 1.
    return reply;
  }
  std::uint32_t n = answer.Word(7);
  if (n > kMaxFrameDestinations) {
    m_state.log.Log(kWarnings, to_string(m_state.log.Port()) + ": Video XPT response has too many destinations: " +
                                   to_string(n) + " :setting to 64");
    n = kCutCount;
  }
  // Applied after the cut above, so both limits hold: a claimed 1100 becomes 64, and then 40 if
  // the answer carries just 40 pairs.
  n = answer.Held(n, 8, 2);
  reply.words = {answer.Word(5), answer.Word(6), n};
  if (n == 0) {
    m_state.log.Log(kWarnings, to_string(m_state.log.Port()) + ": GetVideoXPTs: Number of Destinations = 0.");
    return reply;
  }
  NoteActive(": GetVideoLevelXPTS: mbAreWeActiveCC = TRUE!");
  for (std::uint32_t k = 0; k < n; ++k) {
    // Destinations are not listed but follow from the first one: if word 6 is 33, then k = 2 is
    // destination 35, with its status in word 12 and its source in word 13.
    const Entry e = VideoEntry(answer.Word(8 + 2 * k), answer.Word(6) + k, answer.Word(9 + 2 * k), false);
    reply.words.insert(reply.words.end(), {e.status, e.source});
  }
  return reply;
}

// Builds an audio entry without the frame. Status 3 means the session is not ready or the channel
// has no source, 4 that the number leads to no channel of a port; otherwise the source is traced
// and the core-unit status reported.
CrosspointReports::Entry CrosspointReports::ModelAudioEntry(std::uint32_t number) const {
  if (!(m_state.areWeActiveCC && m_state.crosspointsInitialized && m_state.routerInitialized) || m_state.stopRequested) {
    return {3, kNoSource};
  }
  const HSAudioChannelEntry* entry = m_state.model.FindAudioDest(number);
  const HSDestPort* port = entry && entry->port >= 1 ? m_state.model.DestPort(entry->port) : nullptr;
  if (!port || entry->channel < 1 || entry->channel > port->audio.size()) return {4, kNoSource};
  std::uint32_t source = port->audio[entry->channel - 1].source;
  if (source == kNoSource) return {3, kNoSource};
  const std::uint32_t status = m_core.CheckToSeeIfSpecial(SignalForm::kAudio, number, source);
  return {status, source};
}

// Walks the audio numbers from `first` until `count` entries exist. Each turn looks up the card
// type at the current number and handles a run that ends at the latest with the block, since the
// next block may belong to another card. STANDARD runs come from the model, HYBRID and MADI
// channel runs from the frame.
ReportReply CrosspointReports::AudioCrosspoints(std::uint32_t level, std::uint32_t first, std::uint32_t count) {
  HybridPortModel& model = m_state.model;
  ReportReply reply{0, 0, {}};
  if (!m_state.crosspointsInitialized) {
    m_state.SignalUpdate();
    m_state.log.LogWithPort(kAllEvents, "SendSignalToUpdate in GetAudioLevelXPTs");
  }
  if (level > model.levels.size()) {
    m_state.log.LogWithPort(kErrors, "Hybrid Router Level invalid");
    return {1, 1, {}};
  }
  if (count > kMaxAudioDestinations) {
    m_state.log.LogWithPort(kWarnings, "The number of destinations " + to_string(count) +
                                           " exceeds maximum allowed - setting to 64.");
    count = kCutCount;
  }
  const HybridLevelInfo& info = model.levels[level - 1];
  const std::uint32_t levelOutputs = info.endOutput - info.startOutput + 1;
  std::vector<Entry> entries;
  bool askedFrame = false;
  // Stops at `count`, so filling the rest of a block near the end of the request does not add too
  // many entries.
  const auto fill = [&](std::size_t n, Entry e) {
    for (std::size_t i = 0; i < n && entries.size() < count; ++i) entries.push_back(e);
  };
  for (std::uint32_t x = first; entries.size() < count;) {
    const bool madiNumber = x > kMadiNumberBase;
    // Ordinary numbers start at 1 and MADI numbers just above their base; both become offsets from
    // 0. With blocks of 144, x = 150 has offset 149 and position 5, leaving 139 numbers in its
    // block.
    const std::uint32_t offset = madiNumber ? x - kMadiNumberBase - 1 : x - 1;
    const std::uint32_t position = offset % kChannelsPerBlock;
    const std::size_t restOfBlock = kChannelsPerBlock - position;
    const HSAudioChannelEntry* entry = nullptr;
    // A number outside the level keeps a null entry, which reads as kInvalidKind below and fills
    // the rest of the block with status 4.
    if (!madiNumber && x >= 1 && x <= levelOutputs) entry = model.FindAudioDest(x);
    if (madiNumber) {
      entry = model.FindAudioDest(x);
      if (!entry) {
        fill(1, {4, kNoSource});
        ++x;
        continue;
      }
    }
    // A 3432 card spans 288 numbers, elsewhere a card spans one block: offset 300 is card 1 in a
    // 3432.
    std::uint32_t card = model.frameType == 3432 ? offset / 288 : offset / kChannelsPerBlock;
    // Cards of a second 3433 frame are folded onto the first, so card 70 is judged as card 6. What
    // is still above 63 counts as no card.
    if (model.frameType == 3433 && card > 63) card -= 64;
    if (card > 63) entry = nullptr;
    const std::int32_t type = entry ? entry->cardType : kInvalidKind;
    const std::size_t before = entries.size();
    if (type == STANDARD || (type == MADI_ONE && x < kMadiNumberBase)) {
      for (std::size_t i = 0; i < restOfBlock && entries.size() < count; ++i) entries.push_back(ModelAudioEntry(x + static_cast<std::uint32_t>(i)));
    } else if (type == MADI_ONE && x == kMadiNumberBase) {
      fill(restOfBlock, {4, kNoSource});
    } else if (type == MADI_ONE) {
      // The MADI channels fill part of a block: positions 0 to 63 on a low card, 16 to 79 on a
      // high one. Positions outside get status 3 one at a time until the window or the next block
      // begins.
      const std::uint32_t windowFirst = IsHighCard(model.frameType, card) ? 16 : 0;
      const std::uint32_t windowLast = windowFirst + kChannelsPerMadi - 1;
      if (position < windowFirst || position > windowLast) {
        fill(1, {3, kNoSource});
      } else {
        askedFrame = true;
        // Limited by the request and by the window: at position 60 of a low card at most 4 numbers
        // are asked for.
        const std::uint32_t n = std::min<std::uint32_t>(count - static_cast<std::uint32_t>(entries.size()), windowLast - position + 1);
        // The MADI base is taken off because the frame has its own numbering. False means the link
        // failed; the reply then already holds that error and the collected entries are dropped.
        if (!FrameSection(true, level, x - kMadiNumberBase, n, entries, reply)) return reply;
      }
    } else if (type == HYBRID) {
      // A HYBRID number can be without a router port, which leaves nothing to ask the frame for.
      if (entry->routerPort == kInvalidKind) {
        fill(1, {4, kNoSource});
      } else {
        askedFrame = true;
        const std::uint32_t n = std::min<std::uint32_t>(count - static_cast<std::uint32_t>(entries.size()),
                                                        static_cast<std::uint32_t>(restOfBlock));
        if (!FrameSection(false, level, static_cast<std::uint32_t>(entry->routerPort), n, entries, reply)) return reply;
      }
    } else if (type == MADI_TWO) {
      m_state.log.LogWithPort(kErrors, "HandleXPTS: found card type MADI_TWO - invalid!! dest = " + to_string(x));
      fill(1, {4, kNoSource});
    } else {
      fill(restOfBlock, {4, kNoSource});
    }
    if (reply.error != 0) break;  // the frame's error ends the walk
    if (entries.size() == before) fill(1, {3, kNoSource});  // every number advances the walk
    // Advances by what this turn added, whichever branch ran: 5 entries from x = 10 lead to 15.
    x += static_cast<std::uint32_t>(entries.size() - before);
  }
  if (!askedFrame) {
    // Answered from the model alone: the frame is still asked whether it is there.
    m_state.log.LogWithPort(kAllEvents, "XPT msg not sent to rtr - sending port present");
    const FrameAnswer answer = AskFrame(kFrameCodePortPresent, {});
    if (answer.link != kLinkOk) {
      m_state.log.Log(kWarnings, to_string(m_state.log.Port()) + ": GetXpts: PP: Cannot communicate with router");
      return {answer.link, kDeviceNotConfigured, {}};
    }
    // A not-active answer changes the state but not the reply: the entries found in the model are
    // still returned.
    if (answer.error && answer.Word(5) == kNotActive) {
      m_state.MarkNotActive();
      m_state.log.Log(kSystemEvents, to_string(m_state.log.Port()) + ": GetAudioLevelXPTS(PPE): mbAreWeActiveCC = False!");
    }
  }
  reply.words = {level, first, static_cast<std::uint32_t>(entries.size())};
  for (const Entry& e : entries) reply.words.insert(reply.words.end(), {e.status, e.source});
  return reply;
}

// Asks the frame for one run and appends its entries. Only a link failure returns false. A frame
// error returns true with reply.error set, which ends the caller's walk; in the remaining cases
// exactly `count` entries are added, so the walk keeps its place.
bool CrosspointReports::FrameSection(bool madi, std::uint32_t level, std::uint32_t routerDest, std::uint32_t count,
                                     std::vector<Entry>& entries, ReportReply& reply) {
  const std::string port = to_string(m_state.log.Port());
  const char* section = madi ? "M" : "H";
  const FrameAnswer answer = AskFrame(kFrameCodeCrosspoints, {level, routerDest, count});
  if (answer.link != kLinkOk) {
    m_state.log.Log(kWarnings, port + ": GetXpts: " + section + ": Cannot communicate with router");
    reply = {answer.link, kDeviceNotConfigured, {}};
    return false;
  }
  if (answer.error) {
    reply.error = answer.Word(5);
    const std::string name = madi ? "MADI Section: Get XPTs: " : "Hybrid Section: Get XPTs: ";
    if (reply.error == kNotActive) {
      m_state.log.LogWithPort(m_state.areWeActiveCC ? kWarnings : kAllEvents, name + "This Router Control Card Not Active.");
      m_state.MarkNotActive();
    } else {
      m_state.log.LogWithPort(kErrors, name + "Router Error = " + to_string(reply.error));
    }
    return true;
  }
  // The smallest of what was asked, claimed and received: 16 asked, 20 claimed and 10 held give
  // 10. An answer that was not accepted counts as none.
  const std::uint32_t m = answer.accepted ? answer.Held(std::min(answer.Word(7), count), 8, 2) : 0;
  if (m == 0) {
    m_state.log.Log(kWarnings, port + (madi ? ": GetAudioLevelXPTs(M): Rtr did not return any dests"
                                            : ": GetAudioLevelXPTs(H): Rtr did not return any dests"));
    for (std::uint32_t i = 0; i < count; ++i) entries.push_back({3, kNoSource});
    return true;
  }
  if (!m_state.areWeActiveCC) {
    m_state.areWeActiveCC = true;
    m_state.SignalUpdate();
    m_state.log.LogWithPort(kTransactions, madi ? "Setting ActiveCC = TRUE in tally HM" : "Setting ActiveCC = TRUE in tally H");
  }
  std::uint32_t previous = 0;
  for (std::uint32_t k = 0; k < m; ++k) {
    const std::uint32_t t = answer.Word(8 + 2 * k);
    std::uint32_t source = answer.Word(9 + 2 * k);
    std::uint32_t dest = answer.Word(6) + k;
    // The starting status, kept if none of the branches below applies: a MADI entry takes over
    // that of the entry before it, 0 for the first, and a HYBRID entry the frame's own.
    std::uint32_t status = madi ? previous : t;
    if (source == 0) {
      status = 3;
    } else if (dest == 0 || dest == kNoSource) {
      status = 4;
    } else if (m_state.routerInitialized && m_state.areWeActiveCC && m_state.crosspointsInitialized) {
      std::uint32_t unravelled = 0;
      m_status.UnravelAudioXPTStatusFromRTR(t, source, dest, unravelled);
      // The two sections differ when the unravelled status is 0: with a frame status of 41, a MADI
      // entry reports 0 and a HYBRID entry keeps 41.
      status = madi || unravelled != 0 ? unravelled : t;
    }
    entries.push_back({status, source});
    previous = status;
  }
  for (std::uint32_t k = m; k < count; ++k) entries.push_back({3, kNoSource});  // positions the frame left out
  return true;
}

// Unlike GetCrosspoints, this does not go to the frame before the crosspoints are initialized; it
// asks for an update and answers error 11.
ReportReply CrosspointReports::GetChanges(std::uint32_t format, std::uint32_t level) {
  if (!m_state.crosspointsInitialized) {
    m_state.SignalUpdate();
    return {1, kDeviceNotConfigured, {}};
  }
  m_state.log.LogWithPort(kAllEvents, "RX LX4K OUT CH req: level: " + to_string(level) + " format: " + to_string(format));
  // Stands as the answer for a level other than 1 or 2: a failure with error 0 while active, or 20
  // if not.
  ReportReply reply{1, m_state.areWeActiveCC ? 0u : kNotActive, {}};
  if (level == 1) reply = VideoChanges(format);
  if (level == 2) reply = AudioChanges(format);
  if (reply.result != 0) {
    const bool notActive = reply.error == kNotActive || reply.error == kDeviceNotConfigured;
    m_state.log.LogWithPort(notActive ? (m_state.areWeActiveCC ? kWarnings : kDebug) : kErrors,
                            "Unable to retrieve changes format:" + to_string(format) + " level:" + to_string(level) +
                                " error:" + to_string(reply.error));
    if (notActive) m_state.MarkNotActive();
    // A failed request hands over no entries, whatever its path had collected.
    reply.words.clear();
  }
  return reply;
}

ReportReply CrosspointReports::VideoChanges(std::uint32_t format) {
  const FrameAnswer answer = AskFrame(kFrameCodeChanges, {format, 1});
  if (answer.link != kLinkOk) {
    m_state.log.LogWithPort(kErrors, "GetVideoLevelChanges: Error sending message to router");
    return {answer.link, kDeviceNotConfigured, {}};
  }
  if (answer.error) {
    const std::uint32_t code = answer.Word(5);
    if (code == kNotActive) m_state.MarkNotActive();
    m_state.log.LogWithPort(code == kNotActive ? kWarnings : kErrors,
                            "Video Section: Get XPT Changes: Router Error = " + to_string(code));
    return {1, code, {}};
  }
  if (!answer.accepted) {
    m_state.log.LogWithPort(kErrors, "GetVideoLevelChanges received wrong message in response to request");
    // An unexpected message is not reported as a failure: result 0 and no words, so GetChanges
    // passes on an empty reply.
    return {0, 0, {}};
  }
  NoteActive(": GetVideoLevelChanges: mbAreWeActiveCC is TRUE!");
  // Format 2 entries have five words, others three. Entries start at word 9, so a format 2 answer
  // of 39 words holds (39 - 9) / 5 = 6 of them.
  const std::size_t wordsEach = answer.Word(5) == 2 ? 5 : 3;
  const std::uint32_t n = answer.Held(answer.Word(7), 9, wordsEach);
  ReportReply reply{0, 0, {answer.Word(5), answer.Word(6), n, answer.Word(8)}};
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::size_t w = 9 + wordsEach * k;
    Entry e{3, kNoSource};
    // Changes name their destination themselves, so it is read from the entry and not counted up.
    // If word 6 of the answer is not 1, the entry stays at status 3 without a source and the model
    // is not touched.
    if (answer.Word(6) == 1) e = VideoEntry(answer.Word(w), answer.Word(w + 1), answer.Word(w + 2), true);
    reply.words.insert(reply.words.end(), {e.status, answer.Word(w + 1), e.source});
    // The two extra words of format 2 are passed on as the frame sent them.
    if (wordsEach == 5) reply.words.insert(reply.words.end(), {answer.Word(w + 3), answer.Word(w + 4)});
  }
  return reply;
}

ReportReply CrosspointReports::AudioChanges(std::uint32_t format) {
  // Checked before the frame is asked, because the request below is for level 2.
  if (m_state.model.levels.size() < 2) {
    m_state.log.LogWithPort(kErrors, "Hybrid Router Level invalid");
    return {1, 1, {}};
  }
  const FrameAnswer answer = AskFrame(kFrameCodeChanges, {format, 2});
  if (answer.link != kLinkOk) {
    m_state.log.LogWithPort(kErrors, "GetAudioLevelChanges: Error sending message to router");
    return {answer.link, kDeviceNotConfigured, {}};
  }
  if (answer.error) {
    const std::uint32_t code = answer.Word(5);
    if (code == kNotActive) m_state.MarkNotActive();
    m_state.log.LogWithPort(code == kNotActive ? kWarnings : kErrors,
                            "Audio Section: Get XPT Changes: Router Error = " + to_string(code));
    return {1, code, {}};
  }
  if (!answer.accepted) {
    m_state.log.LogWithPort(kErrors, "GetAudioLevelChanges: Received wrong message in response to request");
    return {0, 0, {}};
  }
  NoteActive(": GetAudioLevelChanges: mbAreWeActiveCC is TRUE!");
  const std::uint32_t frameFormat = answer.Word(5);
  // The size of an entry depends on the format, so with another format none can be read: the
  // header goes back with a count of 0 and result 0.
  if (frameFormat != 1 && frameFormat != 2) {
    m_state.log.LogWithPort(kWarnings, "Invalid Format in Get Changes Response");
    return {0, 0, {frameFormat, answer.Word(6), 0, answer.Word(8)}};
  }
  const std::size_t wordsEach = frameFormat == 2 ? 5 : 3;
  const std::uint32_t n = answer.Held(answer.Word(7), 9, wordsEach);
  ReportReply reply{0, 0, {frameFormat, answer.Word(6), n, answer.Word(8)}};
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::size_t w = 9 + wordsEach * k;
    // Status 3 remains if the controller is active but the router or its crosspoints are not
    // initialized; source and destination are then reported as received.
    std::uint32_t status = 3, source = answer.Word(w + 2), dest = answer.Word(w + 1);
    if (m_state.routerInitialized && m_state.areWeActiveCC && m_state.crosspointsInitialized) {
      m_status.UnravelAudioXPTStatusFromRTR(answer.Word(w), source, dest, status);
    } else if (!m_state.areWeActiveCC) {
      // NoteActive set the flag before this loop, so this is met if it has been cleared since. The
      // entries gathered so far are given up for error 20, on which GetChanges calls
      // MarkNotActive.
      return {1, kNotActive, {}};
    }
    reply.words.insert(reply.words.end(), {status, dest, source});
    if (wordsEach == 5) reply.words.insert(reply.words.end(), {answer.Word(w + 3), answer.Word(w + 4)});
  }
  return reply;
}

}  // namespace lx::hybrid
