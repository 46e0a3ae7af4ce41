// Router-port changes: the level dimensions asked of the distributor's client protocol server,
// the registration for every output's changes, the list of changes waiting for a poll and the
// poll itself (0x5A).
#include <arpa/inet.h>

#include "LxspExtProtocol.h"
#include "Utilities/Comm/EnetConnLxep.h"

using namespace lx::lxsp_ext;

namespace {

constexpr std::uint32_t kGetPhysLevelDims = 0x3014;
constexpr std::uint32_t kClientProtocolId = 14;
// The reply code is the request code with the top bit set: 0x80000000 | 0x3014 gives 0x80003014.
constexpr std::uint32_t kLevelDimsReply = 0x80000000 | kGetPhysLevelDims;
constexpr std::size_t kWordsPerLevel = 6;
// Six header words come first, the last of them (index 5) holding the level count; the second
// level's entry therefore starts at word 12.
constexpr std::size_t kFirstLevelWord = 6;
constexpr std::uint32_t kExchangeTimeoutMs = 500;
constexpr int kExchangeRetries = 3;
constexpr std::uint32_t kExchangePauseMs = 10;
constexpr std::uint8_t kChanges = 0xDA;
constexpr std::size_t kChangeBytes = 4;

}  // namespace

// Uses one short connection to the server on this host. m_levels is replaced only after the whole
// reply has been checked, so a false return leaves the previous dimensions in place.
bool CLxspExtProtocol::ReadLevelDims() {
  CEnetConnLxep connection;
  CEnetConnectionStatus opened;
  if (!connection.OpenTcp(m_services.clientProtocolPort, htonl(INADDR_LOOPBACK), 0, opened)) return false;
  connection.SetConnected(true);
  // Header {source 14, sequence 0, length 20, code}, then a word the server does not read.
  const std::uint32_t request[] = {htonl(kClientProtocolId), 0, htonl(20), htonl(kGetPhysLevelDims), 0};
  std::vector<std::uint32_t> reply;
  CEnetConnLxepStatus status;
  const bool answered = connection.Transact(request, kLevelDimsReply, reply, status, kExchangeTimeoutMs,
                                            kExchangeRetries, kExchangePauseMs);
  connection.CloseTcp();
  if (!answered || reply.size() < kFirstLevelWord) return false;
  const std::size_t count = ntohl(reply[5]);
  // Dividing the room, not multiplying the count, keeps a huge count from overflowing. A reply of
  // 18 words has room for (18 - 6) / 6 = 2 levels, so a count of 3 is refused.
  if (count > (reply.size() - kFirstLevelWord) / kWordsPerLevel) {
    Log(llmLxErrors, "LXSP interface: the level dimensions reply counts more levels than it holds.");
    return false;
  }
  std::vector<LevelDims> levels;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t* w = &reply[kFirstLevelWord + i * kWordsPerLevel];
    const LevelDims level{static_cast<std::int32_t>(ntohl(w[0])), static_cast<std::int32_t>(ntohl(w[2])),
                          static_cast<std::int32_t>(ntohl(w[3])), static_cast<std::int32_t>(ntohl(w[4])),
                          static_cast<std::int32_t>(ntohl(w[5]))};
    // Port numbers travel as 16 bits on the serial line.
    if (level.firstOutput < 0 || level.lastOutput > 0xFFFF || level.firstOutput > level.lastOutput) continue;
    levels.push_back(level);
  }
  m_levels = std::move(levels);
  return true;
}

// The flag is set only after the loop, so a call that finds no dimensions or no distributor leaves
// it clear and a later call tries again. The lock covers the exchange too: a second caller waits,
// then finds the work done.
void CLxspExtProtocol::RegisterForRouterChanges() {
  std::lock_guard guard(m_registrationLock);
  if (m_routerRegistered || !m_rtrControl) return;
  ComPtr<ILxRtrPortNotifySource4Itf> source = DistributorAs<ILxRtrPortNotifySource4Itf>();
  if (!ReadLevelDims() || !source) return;
  for (const LevelDims& level : m_levels) {
    for (std::int32_t output = level.firstOutput; output <= level.lastOutput; ++output) {
      LxStatus status = sLxSuccess;
      source->RtrPortRegisterNotify(this, {{level.level, output, rncLxOutputXPT}}, &status);
    }
  }
  m_routerRegistered = true;
}

// Keeps one entry per level and output, in order of first change. If output 7 goes to input 3 and
// then to input 5 between polls, its single entry reports input 5.
HRESULT CLxspExtProtocol::RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& events, LxStatus* peStatus) {
  {
    std::lock_guard guard(m_changesLock);
    for (const LxRtrNotifyData3& e : events) {
      const auto same = std::find_if(m_changes.begin(), m_changes.end(), [&](const PendingChange& c) {
        return c.level == e.lPhysLvlID && c.output == e.lOutput;
      });
      if (same != m_changes.end()) {
        same->input = e.lInput;
      } else {
        m_changes.push_back({e.lPhysLvlID, e.lOutput, e.lInput});
      }
    }
  }
  if (peStatus) *peStatus = sLxSuccess;
  return S_OK;
}

void CLxspExtProtocol::HandleStatusChangesCmd(Frame& f) {
  const std::size_t perFrame = Length(f) == 3 ? Data16(f, 0) : kDefaultChangesPerFrame;
  if (perFrame == 0 || perFrame > kDefaultChangesPerFrame) {
    // 0 changes per frame would never end, more than 61 do not fit one frame.
    SendRequesterError(f, ErrorByte::kInvalidData);
    return;
  }
  const std::int32_t level = f[2];
  // Byte 7 counts at most 255 frames to come: changes past 256 frames wait for the next poll.
  const std::size_t most = perFrame * 256;
  std::vector<PendingChange> drained;
  {
    std::lock_guard guard(m_changesLock);
    std::vector<PendingChange> kept;
    // Splits the list in order: changes of the asked level go out until the limit is reached,
    // while other levels and the surplus stay for later polls.
    for (const PendingChange& c : m_changes) {
      (c.level == level && drained.size() < most ? drained : kept).push_back(c);
    }
    m_changes.swap(kept);
  }
  const std::size_t total = drained.size();
  if (total == 0) {
    f[7] = 0;
    f[8] = 0;
    Reply(f, kChanges, 2);
    return;
  }
  // Rounds up. With 130 changes at 61 per frame, (130 + 60) / 61 = 3 frames carry 61, 61 and 8
  // changes, and byte 7 counts down 2, 1, 0.
  const std::size_t frames = (total + perFrame - 1) / perFrame;
  for (std::size_t i = 0; i < frames; ++i) {
    Frame reply = f;
    const std::size_t start = i * perFrame;
    const std::size_t inFrame = std::min(perFrame, total - start);
    reply[7] = static_cast<std::uint8_t>(frames - 1 - i);
    reply[8] = static_cast<std::uint8_t>(total);
    for (std::size_t j = 0; j < inFrame; ++j) {
      // Each change takes four bytes, input before output: the first at 9 and 11, the second at 13
      // and 15.
      Put16(reply, 9 + kChangeBytes * j, static_cast<std::uint32_t>(drained[start + j].input));
      Put16(reply, 11 + kChangeBytes * j, static_cast<std::uint32_t>(drained[start + j].output));
    }
    Reply(reply, kChanges, 2 + kChangeBytes * inFrame);
  }
}
