/*
 * Resolves HS port and audio numbers to the model's records and keeps each destination's source in
 * step with the destination sets of the sources. A lookup goes from a number to its table or map
 * entry, then to the port record, then to the channel, and gives nullptr at the first step that
 * fails. The setters stand on these lookups, and ApplyVideoCrosspoint stands on the setters.
 * Nothing here takes a lock, so an update needs the model's lock held by the caller.
 */
#include "HybridPortModel.h"

#include <algorithm>

namespace lx::hybrid {
namespace {

const HSAudioChannelEntry* FindAudioEntry(const AudioChannelTable& table,
                                          const std::map<std::uint32_t, HSAudioChannelEntry>& madi,
                                          std::uint32_t number) {
  // 40000 itself still goes to the table; 40001 is the first number sought in the map. kNoSource
  // (65535) also takes the map path and finds nothing unless that key was entered.
  if (number > kMadiNumberBase) {
    const auto it = madi.find(number);
    return it == madi.end() ? nullptr : &it->second;
  }
  // Zero is ruled out before the subtraction, which would otherwise wrap to a huge index.
  return number >= 1 && number <= table.size() ? &table[number - 1] : nullptr;
}

}  // namespace

std::uint32_t ChangeTimeNow() { return static_cast<std::uint32_t>(std::time(nullptr)); }

DestinationSet::DestinationSet(std::initializer_list<std::uint32_t> numbers) {
  for (const std::uint32_t number : numbers) insert(number);
}

bool DestinationSet::insert(std::uint32_t number) {
  // The array stays sorted because a new number goes in front of the first one not below it: 5
  // into {3, 7} lands before 7. The searches in erase and count and the comparison of two sets
  // rely on that order.
  const auto at = std::lower_bound(m_numbers.begin(), m_numbers.end(), number);
  if (at != m_numbers.end() && *at == number) return false;
  // Invalidates iterators, so a loop over a source's destinations must not reroute them as it
  // goes; it needs a copy.
  m_numbers.insert(at, number);
  return true;
}

std::size_t DestinationSet::erase(std::uint32_t number) {
  const auto at = std::lower_bound(m_numbers.begin(), m_numbers.end(), number);
  if (at == m_numbers.end() || *at != number) return 0;
  m_numbers.erase(at);
  return 1;
}

std::size_t DestinationSet::count(std::uint32_t number) const {
  return std::binary_search(m_numbers.begin(), m_numbers.end(), number) ? 1 : 0;
}

std::int32_t HybridPortModel::TranslateToRTRAudioPort(std::uint32_t slotByte, std::uint32_t frame,
                                                      std::uint32_t number, std::int32_t cardType,
                                                      bool doubleCard) const {
  std::uint32_t block = slotByte & 0x3f;
  const std::uint32_t side = slotByte & kOutputSide;
  // Taken before frame 2 adds 64 to the block, so the test sees the slot's position within its own
  // frame.
  const bool high = IsHighBlockSlot(frameType, block, side);
  if (frameType == 3433 && frame > 1) block += 64;
  switch (cardType) {
    case STANDARD: return kInvalidKind;
    // MADI ports count from the base: 40001 gives 1. A number at or below the base has none.
    case MADI_ONE: return number > kMadiNumberBase ? static_cast<std::int32_t>(number - kMadiNumberBase) : kInvalidKind;
    case HYBRID: {
      if (number < 1) return kInvalidKind;
      const std::uint32_t offset = (number - 1) % kChannelsPerBlock;
      // Of a block's 144 channels 128 have a router port. A high block lacks the first 16 and any
      // other block the last 16, so in a low block number 128 (offset 127) is translated and 129
      // is not.
      if (high ? offset < 16 : offset > 127) return kInvalidKind;
      if (side == kOutputSide && doubleCard) {
        // A double output card spans 288 numbers, and offset alone cannot tell its halves apart.
        // With block 0, number 145 has offset 0 and second 144, which gives port 145.
        const std::uint32_t second = (number - 1) % (2 * kChannelsPerBlock) >= kChannelsPerBlock ? kChannelsPerBlock : 0;
        return static_cast<std::int32_t>(block * 2 * kChannelsPerBlock + offset + 1 + second);
      }
      return static_cast<std::int32_t>(block * kChannelsPerBlock + offset + 1);
    }
    default:
      m_log.LogWithPort(kWarnings, "TranslateToRTRAudioPort: unknown card type: " + std::to_string(cardType));
      return kInvalidKind;
  }
}

const HSAudioChannelEntry* HybridPortModel::FindAudioSource(std::uint32_t number) const {
  return FindAudioEntry(audioSrcTable, madiAudioSrcMap, number);
}

const HSAudioChannelEntry* HybridPortModel::FindAudioDest(std::uint32_t number) const {
  return FindAudioEntry(audioDstTable, madiAudioDstMap, number);
}

HSSourcePort* HybridPortModel::SourcePort(std::uint32_t port) {
  return port >= 1 && port <= inputPorts.size() ? &inputPorts[port - 1] : nullptr;
}
HSDestPort* HybridPortModel::DestPort(std::uint32_t port) {
  return port >= 1 && port <= outputPorts.size() ? &outputPorts[port - 1] : nullptr;
}
const HSSourcePort* HybridPortModel::SourcePort(std::uint32_t port) const {
  return port >= 1 && port <= inputPorts.size() ? &inputPorts[port - 1] : nullptr;
}
const HSDestPort* HybridPortModel::DestPort(std::uint32_t port) const {
  return port >= 1 && port <= outputPorts.size() ? &outputPorts[port - 1] : nullptr;
}

HSChannel* HybridPortModel::SourceChannel(std::uint32_t number) {
  const HSAudioChannelEntry* entry = FindAudioSource(number);
  HSSourcePort* port = entry ? SourcePort(entry->port) : nullptr;
  // A zero entry has port 0 and ends at the null port. The channel is checked as well, because an
  // unused entry may hold a number beyond the port's channels.
  if (!port || entry->channel < 1 || entry->channel > port->audio.size()) return nullptr;
  return &port->audio[entry->channel - 1];
}

HSDestChannel* HybridPortModel::DestChannel(std::uint32_t number) {
  const HSAudioChannelEntry* entry = FindAudioDest(number);
  HSDestPort* port = entry ? DestPort(entry->port) : nullptr;
  if (!port || entry->channel < 1 || entry->channel > port->audio.size()) return nullptr;
  return &port->audio[entry->channel - 1];
}

bool HybridPortModel::IsValidSourcePort(std::uint32_t port) const {
  const HSSourcePort* p = SourcePort(port);
  return p && p->kind != kInvalidKind;
}

void HybridPortModel::SetVideoSource(std::uint32_t destPort, std::uint32_t sourcePort) {
  HSDestPort* dest = DestPort(destPort);
  if (!dest) return;
  // Must run while videoSource still names the old source. Erasing before the insert below also
  // means that setting the same source again leaves the destination in its set.
  if (HSSourcePort* previous = SourcePort(dest->videoSource)) previous->video.destinations.erase(destPort);
  dest->videoSource = sourcePort;
  dest->changeTime = ChangeTimeNow();
  if (HSSourcePort* source = SourcePort(sourcePort)) source->video.destinations.insert(destPort);
}

void HybridPortModel::SetAudioSource(std::uint32_t destNumber, std::uint32_t sourceNumber) {
  HSDestChannel* dest = DestChannel(destNumber);
  if (!dest) return;
  if (HSChannel* previous = SourceChannel(dest->source)) previous->destinations.erase(destNumber);
  // Stored even when no channel record answers to it, as with kNoSource; then no destination set
  // gains the number.
  dest->source = sourceNumber;
  dest->changeTime = ChangeTimeNow();
  if (HSChannel* source = SourceChannel(sourceNumber)) source->destinations.insert(destNumber);
}

void HybridPortModel::ApplyVideoCrosspoint(std::uint32_t destPort, std::uint32_t sourcePort) {
  HSDestPort* dest = DestPort(destPort);
  // A repeated report changes nothing, so the change time stays and audio routed separately since
  // then is not pulled back to the video source.
  if (!dest || dest->videoSource == sourcePort) return;
  SetVideoSource(destPort, sourcePort);
  const HSSourcePort* source = SourcePort(sourcePort);
  if (dest->kind == STANDARD) {
    for (std::size_t j = 0; j < kChannelsPerPort && j < dest->audio.size(); ++j) {
      // Channel j follows channel j of the source. With no source port, or one with fewer
      // channels, the rest are set to kNoSource instead of keeping their old audio.
      const std::uint32_t number = source && j < source->audio.size() ? source->audio[j].number : kNoSource;
      SetAudioSource(dest->audio[j].number, number);
    }
  }
  // For a source outside the list the destination is already updated, but the two maps keep their
  // last source.
  if (!source) return;
  if (auto it = disembedders.find(destPort); it != disembedders.end()) {
    it->second = sourcePort;
  } else if (auto re = reEmbedders.find(destPort); re != reEmbedders.end()) {
    // Only the video source changes here; the re-embedder's audio list is left as it was.
    re->second.video = sourcePort;
  }
}

}  // namespace lx::hybrid
