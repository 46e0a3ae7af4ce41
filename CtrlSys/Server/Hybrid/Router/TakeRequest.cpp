/*
 * Turns one take message into hybrid takes and gives each of its items a status. TakeMessage first
 * gathers the items by destination port, so that video and audio for one port form a single Group,
 * then checks the groups and passes the accepted ones to HybridTakeEngine in turn. Statuses are
 * written by an item's index in the message, so the result list must be sized before Run. The
 * overall answer is kept apart from them and becomes 0 once a group succeeds, unless a status
 * reports a lost frame.
 */
#include "TakeRequest.h"

#include <algorithm>
#include <deque>
#include <map>
#include <string>

namespace lx::hybrid {
namespace {

using std::to_string;

constexpr std::uint32_t kResourceNotAvailable = 35;
constexpr std::uint32_t kInvalidSource = 3;
constexpr std::uint32_t kUnknownError = 2;

// `index` is the item's place in the message and also in the results.
struct AudioTake {
  std::uint32_t source;
  std::size_t index;
};

// A videoIndex of SIZE_MAX means that the group has no video item and so no video status to write.
struct Group {
  std::uint32_t port = 0;
  std::uint32_t videoSource = kNone;
  std::size_t videoIndex = SIZE_MAX;
  std::map<std::uint32_t, AudioTake> audio;  // HS audio destination -> its take
};

bool IsCorePort(std::int32_t flags) { return (flags & HSF_CORE) != 0; }

// Serves one message and keeps references to the caller's vectors. Run does not clear m_queue, so
// a second Run on the same object would repeat its groups.
class TakeMessage {
 public:
  TakeMessage(HybridRouterState& state, HybridTakeEngine& engine, const std::vector<TakeItem>& takes,
              std::vector<std::uint32_t>& results)
      : m_state(state), m_engine(engine), m_takes(takes), m_results(results) {}

  std::uint32_t Run() {
    for (std::size_t k = 0; k < m_takes.size(); ++k) Place(k);
    // Groups closed early by Place are already queued and run first. With two video takes for port
    // 5, the first is queued in Place and the second stays open until here, so the later one is
    // executed last.
    for (auto& [port, group] : m_open) m_queue.push_back(std::move(group));
    for (const Group& group : m_queue) Execute(group);
    return m_result;
  }

 private:
  void Place(std::size_t k) {
    const TakeItem& take = m_takes[k];
    const bool video = take.level == m_state.videoLevel;
    std::uint32_t port = take.dest;
    if (video) {
      m_state.log.LogWithPort(kTransactions, "VideoSrc = " + to_string(take.source) + " and VideoDst = " + to_string(take.dest));
    } else {
      const HSAudioChannelEntry* entry = m_state.model.FindAudioDest(take.dest);
      port = entry && entry->port != 0 ? entry->port : kNone;
      m_state.log.LogWithPort(kTransactions, "AudioSrc = " + to_string(take.source) + " and AudioDst = " +
                                                 to_string(take.dest) + " (Port = " + to_string(port) + ")");
    }
    if (!m_state.model.DestPort(port)) {
      m_state.log.Log(kErrors, ": Take: Invalid Destination:" + to_string(take.dest) + " DstPort:" + to_string(port));
      // The item itself keeps its starting status of 2. The 14 survives only if no group succeeds,
      // because Execute runs afterwards and sets m_result to 0.
      m_result = 14;
      return;
    }
    auto open = m_open.find(port);
    // A group holds one video source but one audio take per destination number, so takes to
    // different channels of a port still share a group.
    const bool full = open != m_open.end() &&
                      (video ? open->second.videoSource != kNone : open->second.audio.count(take.dest) > 0);
    if (full) {
      m_queue.push_back(std::move(open->second));  // a second take of the same signal: a take of its own
      m_open.erase(open);
      open = m_open.end();
    }
    if (open == m_open.end()) open = m_open.emplace(port, Group{port, kNone, SIZE_MAX, {}}).first;
    if (video) {
      open->second.videoSource = take.source;
      open->second.videoIndex = k;
    } else {
      open->second.audio[take.dest] = {take.source, k};
    }
  }

  // Refuses what touches the core units' ports; 0 when the group may be carried out.
  std::uint32_t Check(const Group& group) {
    // Place has already refused ports without a record, so dest is not null. One refused audio
    // item stops the whole group: it gets 35, while items with nothing against them keep the 2
    // they started with.
    HybridPortModel& model = m_state.model;
    std::uint32_t status = 0;
    const HSDestPort* dest = model.DestPort(group.port);
    // A video item with source 0 or kNone skips the video port checks and reaches the engine as a
    // take without a requested video.
    const bool hasVideo = group.videoSource != 0 && group.videoSource != kNone;
    if (hasVideo) {
      const HSSourcePort* source = model.SourcePort(group.videoSource);
      if (IsCorePort(dest->flags)) {
        m_state.log.LogWithPort(kWarnings, "Invalid destination: port " + to_string(group.port) +
                                               "is reserved for ZRK Core processing!");
        status = kResourceNotAvailable;
      } else if (source && IsCorePort(source->flags)) {
        m_state.log.LogWithPort(kWarnings, "Invalid source: port " + to_string(group.videoSource) +
                                               "is reserved for ZRK Core processing!");
        status = kResourceNotAvailable;
      }
      if (status != 0) m_results[group.videoIndex] = status;
    } else {
      m_state.log.Log(kAllEvents, ": Take to Dst:" + to_string(group.port) + ": Not Switching Video");
    }
    for (const auto& [destNumber, take] : group.audio) {
      const HSAudioChannelEntry* entry = model.FindAudioSource(take.source);
      const std::uint32_t sourcePort = entry ? entry->port : kNone;
      if (take.source > kMadiNumberBase && !entry) {
        m_state.log.Log(kWarnings, ": Invalid MADI Source:" + to_string(take.source) + " SourcePort:" + to_string(sourcePort));
        m_results[take.index] = kInvalidSource;
      }
      const HSSourcePort* source = model.SourcePort(sourcePort);
      if (source && IsCorePort(source->flags)) {
        m_state.log.LogWithPort(kWarnings, "Invalid audio source:" + to_string(take.source) + " port: " +
                                               to_string(sourcePort) + "is reserved for ZRK Core processing!");
        status = m_results[take.index] = kResourceNotAvailable;
      }
      if (IsCorePort(dest->flags)) {
        m_state.log.LogWithPort(kWarnings, "Invalid audio dstport: " + to_string(group.port) +
                                               "is reserved for ZRK Core processing!");
        status = m_results[take.index] = kResourceNotAvailable;
      }
    }
    return status;
  }

  void Execute(const Group& group) {
    // A refused group leaves m_result alone, so if all groups are refused the answer stays 1, or
    // 14 if an item had no valid destination.
    if (Check(group) != 0) return;
    HybridTakeRequest request{group.videoSource, {}};
    for (const auto& [destNumber, take] : group.audio) request.audio[destNumber] = take.source;
    std::uint32_t status = kUnknownError;
    // The user of the message's last item is passed for all groups.
    if (m_engine.HybridTake(m_takes.back().userId, group.port, request, status)) {
      m_state.log.LogWithPort(kTransactions, "HybridTake succeeded, status = " + to_string(status));
      m_result = 0;
    } else if (status == 0) {
      m_state.log.LogWithPort(kErrors, "Unknown error during take");
      // A false return with status 0 would read as success in the results, so it is reported as 2.
      status = kUnknownError;
    } else {
      m_state.log.LogWithPort(kErrors, "HybridTake returned false, status = " + to_string(status));
    }
    // The engine gives one status per group, and it is copied to all of the group's items.
    if (group.videoIndex != SIZE_MAX) m_results[group.videoIndex] = status;
    for (const auto& [destNumber, take] : group.audio) m_results[take.index] = status;
  }

  HybridRouterState& m_state;
  HybridTakeEngine& m_engine;
  const std::vector<TakeItem>& m_takes;
  std::vector<std::uint32_t>& m_results;
  std::map<std::uint32_t, Group> m_open;  // by destination port: queued in ascending order at the end
  std::deque<Group> m_queue;
  std::uint32_t m_result = 1;
};

}  // namespace

std::uint32_t TakeRequest(HybridRouterState& state, HybridTakeEngine& engine, const std::vector<TakeItem>& takes,
                          std::vector<std::uint32_t>& results) {
  results.assign(takes.size(), kUnknownError);
  state.log.LogWithPort(kTransactions, "Received Take request from LX4000 for " + to_string(takes.size()) + " Dests:");
  if (!state.crosspointsInitialized) {
    state.SignalUpdate();
    return kTakeNotInitialized;
  }
  if (takes.empty()) return 1;
  const std::uint32_t outcome = TakeMessage(state, engine, takes, results).Run();
  // A lost frame outweighs success elsewhere: with one status 0 and another kStatusFrameLost, the
  // answer is kStatusFrameLost.
  const bool frameLost = std::find(results.begin(), results.end(), kStatusFrameLost) != results.end();
  return frameLost ? kStatusFrameLost : outcome;
}

}  // namespace lx::hybrid
