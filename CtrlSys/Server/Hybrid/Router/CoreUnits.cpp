/*
 * Traces signals through core units, reports a port's audio numbers and frees idle disembedders. A
 * core unit is a destination port and a source port joined by tiedTo: the signal enters at the
 * first and comes back at the second. A trace therefore steps from source port to tied destination
 * port to the source feeding that one. The queries just read the port model, while the freeing
 * pass makes takes through m_crosspoints, which need a ready session.
 */
#include "CoreUnits.h"

#include <set>
#include <string>

#include "Server/Hybrid/Frame/HybridStatus.h"

namespace lx::hybrid {

// Video numbers already are ports and get channel 0; audio numbers go through the model's table.
// Whatever cannot be resolved comes back with port kNone, which callers test for.
CoreUnits::Resolved CoreUnits::ResolveSource(SignalForm form, std::uint32_t number) const {
  if (IsNoNumber(number)) return {};
  if (form == SignalForm::kVideo) return {number, 0};
  const HSAudioChannelEntry* entry = m_state.model.FindAudioSource(number);
  return entry ? Resolved{entry->port, entry->channel} : Resolved{};
}

// The trace and the status are separate results: `source` is rewritten even if the status is
// nonzero, and the status is judged by the source as it was asked for.
std::uint32_t CoreUnits::CheckToSeeIfSpecial(SignalForm form, std::uint32_t dest, std::uint32_t& source) const {
  const HybridPortModel& model = m_state.model;
  const Resolved first = ResolveSource(form, source);
  Resolved destination;
  if (!IsNoNumber(dest)) {
    if (form == SignalForm::kVideo) {
      destination = {dest, 0};
    } else if (const HSAudioChannelEntry* entry = model.FindAudioDest(dest)) {
      destination = {entry->port, entry->channel};
    }
  }
  // Trace back through the core units; each port is visited once, so a loop of units ends.
  std::set<std::uint32_t> visitedSources{first.port};
  std::set<std::uint32_t> visitedDests;
  Resolved at = first;
  // Ends at the first port that is missing, invalid or no core unit. If source 600 is a core port
  // tied to destination 20, and 20 takes video from the ordinary port 5, then `source` becomes 5.
  for (const HSSourcePort* port = model.SourcePort(at.port);
       port && port->kind != kInvalidKind && (port->flags & HSF_CORE) != 0;
       port = model.SourcePort(at.port)) {
    if (!visitedDests.insert(port->tiedTo).second) break;
    const HSDestPort* tied = model.DestPort(port->tiedTo);
    // Stays kNoSource when the tied port is missing or the channel is out of its range; it then
    // resolves to kNone and ends the trace.
    std::uint32_t next = kNoSource;
    if (tied && form == SignalForm::kVideo) next = tied->videoSource;
    // A channel keeps its position through a unit: channel 3 of the returned port is fed by
    // channel 3 of the tied port, index 2.
    if (tied && form == SignalForm::kAudio && at.channel >= 1 && at.channel <= tied->audio.size()) {
      next = tied->audio[at.channel - 1].source;
    }
    const Resolved resolved = ResolveSource(form, next);
    // Tested before `source` is replaced, so a unit that nothing feeds is reported as the source
    // itself.
    if (resolved.port == kNone || !visitedSources.insert(resolved.port).second) break;
    source = next;
    at = resolved;
  }
  if (destination.port == kNone) return 0;
  const HSDestPort* destPort = model.DestPort(destination.port);
  if (!destPort) return 4;
  // An audio destination is judged by its channel's own code; video, or a channel outside the
  // port, by the code of the port.
  const std::uint32_t code = form == SignalForm::kVideo || destination.channel < 1 || destination.channel > destPort->audio.size()
                                 ? destPort->code
                                 : destPort->audio[destination.channel - 1].code;
  if ((code & kCodeInvalid) != 0) return 3;
  // The destination side is decided first: a disembedder's output routed to a re-embedder gives
  // 45, not 42.
  if ((destPort->flags & HSF_CORE) != 0) return (destPort->flags & HSF_REEMBEDDER) ? 45 : 44;
  const HSSourcePort* sourcePort = model.SourcePort(first.port);
  if (sourcePort && (sourcePort->flags & HSF_CORE) != 0) return (sourcePort->flags & HSF_REEMBEDDER) ? 43 : 42;
  return 0;
}

// `last` is written only when the kind is known and the port holds enough channels. Otherwise the
// caller's value remains although the answer is true.
bool CoreUnits::GetAudioChannelRange(PortSide side, std::uint32_t port, std::uint32_t& first,
                                     std::uint32_t& last) const {
  if (port == 0 || IsNoNumber(port)) return false;
  std::int32_t kind = kInvalidKind;
  std::vector<std::uint32_t> numbers;
  if (side == PortSide::kSource) {
    if (const HSSourcePort* p = m_state.model.SourcePort(port)) {
      kind = p->kind;
      for (const HSChannel& c : p->audio) numbers.push_back(c.number);
    }
  } else if (const HSDestPort* p = m_state.model.DestPort(port)) {
    kind = p->kind;
    for (const HSDestChannel& c : p->audio) numbers.push_back(c.number);
  }
  if (numbers.empty()) return false;
  first = numbers.front();
  // A 16-channel HYBRID port numbered from 9217, with 8 configured channels, gives 9217 to 9224. A
  // MADI ONE port ignores the configured count.
  const std::size_t count = kind == MADI_ONE ? kChannelsPerMadi : m_state.model.configuredChannels;
  if ((kind == STANDARD || kind == HYBRID || kind == MADI_ONE) && count <= numbers.size()) last = numbers[count - 1];
  return true;
}

bool CoreUnits::SessionReady() const {
  return !m_state.stopRequested && m_state.crosspointsInitialized && m_state.areWeActiveCC &&
         m_state.controllerActive && m_state.routerInitialized;
}

// A missing or invalid port answers false, so a broken tie does not make a disembedder look
// unused.
bool CoreUnits::FeedsNothing(std::uint32_t sourcePort) const {
  const HSSourcePort* port = m_state.model.SourcePort(sourcePort);
  if (!port || port->kind == kInvalidKind || !port->video.destinations.empty()) return false;
  for (std::size_t i = 0; i < kChannelsPerPort && i < port->audio.size(); ++i) {
    if (!port->audio[i].destinations.empty()) return false;
  }
  return true;
}

void CoreUnits::CheckToSeeIfDisembedderFreed(std::uint32_t userId) {
  HybridPortModel& model = m_state.model;
  const std::uint32_t freeSource = model.freeSource;
  for (auto& [port, carried] : model.disembedders) {
    // Asked again before each unit, since the session can end between two takes.
    if (!SessionReady()) return;
    const HSDestPort* dest = model.DestPort(port);
    // Units already on the free source are passed over, so repeated calls do not repeat their
    // takes.
    if (!dest || dest->videoSource == freeSource) continue;
    if (!FeedsNothing(dest->tiedTo)) continue;
    m_state.log.LogWithPort(kAllEvents, "CheckToSeeIfDisembedderFreed: Found an unused disembedder: " + std::to_string(port));
    const std::uint32_t status = m_crosspoints.TakePortToPort(userId, freeSource, port);
    const std::string what = std::to_string(freeSource) + " to free disembedder: " + std::to_string(port);
    if (status != 0) {
      m_state.log.LogWithPort(kErrors, "CheckToSeeIfDisembedderFreed: Failed to clear- TakePortToPort src port: " + what +
                                           " Status:(" + std::to_string(status) + "):" + HybridStatusText(status));
      // The first failed take ends the pass; the remaining units are not tried in this call.
      return;
    }
    m_state.log.LogWithPort(kTransactions, "CheckToSeeIfDisembedderFreed: Successfully took source port: " + what);
    // Reached after a successful take, so the map names the free source for a unit only once the
    // unit really has it.
    carried = freeSource;
  }
}

}  // namespace lx::hybrid
