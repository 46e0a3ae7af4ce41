// Building the port model: a frame's port lists and audio tables, and the ports of each card
// slot the cards file names or leaves out. The loops here run over every port and channel of a
// frame, tens of thousands of records per frame session.
#include "HybridPortModel.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <new>

namespace lx::hybrid {

struct HybridPortModel::Placement {
  std::uint32_t firstPort;
  std::uint32_t firstNumber;
  std::uint32_t code;
  bool input;
  bool doubleCard;
};

namespace {

// The ports of one 144-number card block, in port order: kind, where the channels start within
// the block, and the port index written into the code on an input card and in an output card's
// first and second block.
struct Layout {
  std::array<std::uint32_t, 9> kinds;
  std::array<std::uint32_t, 9> offsets;
  std::array<std::uint32_t, 9> inputIndex;
  std::array<std::uint32_t, 9> firstBlockIndex;
  std::array<std::uint32_t, 9> secondBlockIndex;
  std::uint32_t unusedOffset;  // 16 audio numbers of the block that no port uses, from here
  bool hasUnused;
};

constexpr std::uint32_t S = STANDARD, H = HYBRID, M = MADI_ONE, X = kNone;
constexpr std::array<std::uint32_t, 9> kInOrder{0, 16, 32, 48, 64, 80, 96, 112, 128};
constexpr std::array<std::uint32_t, 9> kOneToNine{1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr std::array<std::uint32_t, 9> kTenTo18{10, 11, 12, 13, 14, 15, 16, 17, 18};

// A MADI ONE port's 64 channels are numbered from its offset; the other ports have 16 each.
constexpr Layout kStandard{{S, S, S, S, S, S, S, S, S}, kInOrder, kOneToNine, kOneToNine, kTenTo18, 0, false};
constexpr Layout kMissing{{X, X, X, X, X, X, X, X, X}, kInOrder, kOneToNine, kOneToNine, kTenTo18, 0, false};
constexpr Layout kHybridLow{{H, H, H, H, H, H, H, H, X}, kInOrder, kOneToNine, kOneToNine, kTenTo18, 0, false};
constexpr Layout kHybridHigh{{X, H, H, H, H, H, H, H, H}, kInOrder, kOneToNine, kOneToNine, kTenTo18, 0, false};
constexpr Layout kMadiLow{{S, S, S, S, S, S, S, S, M},
                          {0, 16, 32, 48, 64, 80, 96, 112, 0},
                          kOneToNine,
                          kOneToNine,
                          {9, 10, 11, 12, 13, 14, 15, 16, 17},
                          128,
                          true};
constexpr Layout kMadiHigh{{M, S, S, S, S, S, S, S, S},
                           {16, 16, 32, 48, 64, 80, 96, 112, 128},
                           {9, 1, 2, 3, 4, 5, 6, 7, 8},
                           {1, 1, 2, 3, 4, 5, 6, 7, 8},
                           {10, 10, 11, 12, 13, 14, 15, 16, 17},
                           0,
                           true};

const Layout& LayoutOf(CardBuild card, bool high) {
  switch (card) {
    case CardBuild::kStandard: return kStandard;
    case CardBuild::kHybrid: return high ? kHybridHigh : kHybridLow;
    case CardBuild::kMadiOne: return high ? kMadiHigh : kMadiLow;
    case CardBuild::kMissing: break;
  }
  return kMissing;
}

std::int32_t CardTypeOf(CardBuild card) {
  switch (card) {
    case CardBuild::kStandard: return STANDARD;
    case CardBuild::kHybrid: return HYBRID;
    case CardBuild::kMadiOne: return MADI_ONE;
    case CardBuild::kMissing: break;
  }
  return UNKNOWN;
}

// A frame session's port list sized to `size` records, its storage exactly that large (kept when
// it already is): the records of a list kept past a reset are made again in place.
template <class Port>
void SizeExactly(std::vector<Port>& ports, std::size_t size) {
  if (ports.capacity() != size) {
    std::vector<Port> exact;
    exact.reserve(size);
    const auto kept = static_cast<std::ptrdiff_t>(std::min(size, ports.size()));
    std::move(ports.begin(), ports.begin() + kept, std::back_inserter(exact));
    ports.swap(exact);
  }
  ports.resize(size);
}

}  // namespace

void AudioChannelTable::Assign(std::size_t size) {
  const std::size_t groups = (size + kGroupSize - 1) / kGroupSize;
  if (m_entries && m_blockSize == size) {
    ASAN_UNPOISON_MEMORY_REGION(m_entries.get(), size * sizeof(HSAudioChannelEntry));
    for (std::size_t g = 0; g < groups; ++g) m_groups[g].state.store(kZero, std::memory_order_relaxed);
  } else {
    // Each group's entries are written when it is made, not here.
    m_entries.reset(static_cast<HSAudioChannelEntry*>(std::malloc((size == 0 ? 1 : size) * sizeof(HSAudioChannelEntry))));
    if (!m_entries) throw std::bad_alloc();
    m_groups = std::make_unique<Group[]>(groups);
    m_blockSize = size;
  }
  m_size = size;
}

void AudioChannelTable::Clear() {
  if (m_entries) ASAN_POISON_MEMORY_REGION(m_entries.get(), m_blockSize * sizeof(HSAudioChannelEntry));
  m_size = 0;
}

void AudioChannelTable::EnterInvalidPort(std::uint32_t firstNumber, std::uint32_t port, std::int32_t cardType) {
  Group& group = m_groups[(firstNumber - 1) / kGroupSize];
  group.cardType = cardType;
  group.port = port;
  group.state.store(kInvalidPort, std::memory_order_relaxed);
}

void AudioChannelTable::MakeGroup(std::size_t group, std::uint8_t what) const {
  const std::size_t first = group * kGroupSize;
  const std::size_t count = std::min(kGroupSize, m_size - first);
  HSAudioChannelEntry* const entries = m_entries.get() + first;
  const Group& g = m_groups[group];
  for (std::size_t i = 0; i < count; ++i) {
    entries[i] = what == kInvalidPort ? HSAudioChannelEntry{kInvalidKind, g.cardType, g.port, static_cast<std::uint32_t>(i + 1)}
                                      : HSAudioChannelEntry{};
  }
}

std::uint32_t AudioChannelCode(std::uint32_t portCode, std::int32_t kind, std::uint32_t index) {
  std::uint32_t code = portCode | kCodeChannel | index;
  if (kind == STANDARD) code |= kCodeStandardChannel;
  if (kind == kInvalidKind) code = (code & ~kCodeStandardChannel) | kCodeInvalid;
  return code;
}

void HybridPortModel::Reset(std::uint32_t listenPort, std::uint32_t freeSourcePort) {
  HybridPortModel fresh(m_log);
  fresh.config.frameIp = std::move(config.frameIp);
  // A frame session started again declares the same frame: its port records and table entries
  // are then made in the storage of the last one, without an allocation.
  inputPorts.clear();
  outputPorts.clear();
  audioSrcTable.Clear();
  audioDstTable.Clear();
  fresh.inputPorts.swap(inputPorts);
  fresh.outputPorts.swap(outputPorts);
  std::swap(fresh.audioSrcTable, audioSrcTable);
  std::swap(fresh.audioDstTable, audioDstTable);
  *this = std::move(fresh);
  freeSource = freeSourcePort;
  config[kListenPort] = listenPort;
  config[kFreeSource] = freeSourcePort;
  config[kMaxInputCards] = 64;
  config[kMaxOutputCards] = 64;
  config[kNumOutputs] = 1152;
  config[kNumInputs] = 1152;
  config[kChannelsPerCard] = kChannelsPerBlock;
  config[kChannelsPerPortWord] = kChannelsPerPort;
  config[kConfiguredChannels] = configuredChannels;
  config[kChannelsPerMadiWord] = kChannelsPerMadi;
}

void HybridPortModel::DeclareFrame(const FrameDimensions& d) {
  frameType = d.frameType;
  config[kFrameType] = d.frameType;
  config[kMaxInputCards] = d.inputCards;
  config[kMaxOutputCards] = d.outputCards;
  config[kNumInputs] = d.numInputs;
  config[kNumOutputs] = d.numOutputs;
  SizeExactly(inputPorts, d.numInputs);
  SizeExactly(outputPorts, d.numOutputs);
  audioSrcTable.Assign(static_cast<std::size_t>(d.numInputs) * kChannelsPerPort);
  audioDstTable.Assign(static_cast<std::size_t>(d.numOutputs) * kChannelsPerPort);
}

HybridPortModel::Placement HybridPortModel::PlaceCard(std::uint32_t frame, std::uint32_t blockIndex,
                                                      std::uint32_t side) const {
  const FrameDimensions d = FindFrameDimensions(frameType).value_or(FrameDimensions{});
  // The second frame of a two-frame 3433 numbers its ports and channels after the first's.
  const std::uint32_t numberingBlock = blockIndex + ((frameType == 3433 && frame > 1) ? 64 : 0);
  const std::uint32_t frameBits = (frame & 7) << 25;
  if (side != kOutputSide) {
    return {numberingBlock * d.portsPerInputCard + 1, numberingBlock * kChannelsPerBlock + 1,
            frameBits | blockIndex << 16, true, false};
  }
  const bool doubleCard = d.doubleOutputCards;
  return {numberingBlock * d.portsPerOutputCard + 1,
          numberingBlock * kChannelsPerBlock * (doubleCard ? 2 : 1) + 1,
          frameBits | (kOutputSide | blockIndex) << 16 | (doubleCard ? kCodeDoubleCard : 0), false, doubleCard};
}

void HybridPortModel::BuildCard(CardBuild card, std::uint32_t frame, std::uint32_t internalSlot,
                                std::uint32_t side) {
  const std::uint32_t blockIndex = (internalSlot - 1) % 64;
  Placement at = PlaceCard(frame, blockIndex, side);
  if (card == CardBuild::kMissing) at.code |= kCodeInvalid;
  const bool high = card != CardBuild::kMissing && IsHighBlockSlot(frameType, blockIndex, side);
  BuildBlock(at, card, CardTypeOf(card), high, false);
  if (at.doubleCard) BuildBlock(at, card, CardTypeOf(card), high, true);
}

void HybridPortModel::BuildBlock(const Placement& at, CardBuild card, std::int32_t cardType, bool high,
                                 bool secondBlock) {
  const Layout& layout = LayoutOf(card, high);
  const std::uint32_t firstNumber = at.firstNumber + (secondBlock ? kChannelsPerBlock : 0);
  const std::uint32_t firstPort = at.firstPort + (secondBlock ? 9 : 0);
  if (layout.hasUnused) MarkUnusedChannels(firstNumber + layout.unusedOffset, kChannelsPerPort, cardType, at.input);
  for (std::size_t i = 0; i < layout.kinds.size(); ++i) {
    const auto kind = static_cast<std::int32_t>(layout.kinds[i]);
    const std::uint32_t index =
        at.input ? layout.inputIndex[i] : (secondBlock ? layout.secondBlockIndex[i] : layout.firstBlockIndex[i]);
    const std::uint32_t code = at.code | index << 11;
    const bool madi = kind == MADI_ONE;
    const std::uint32_t number = firstNumber + layout.offsets[i] + (madi ? kMadiNumberBase : 0);
    const std::uint32_t count = madi ? kChannelsPerMadi : kChannelsPerPort;
    const std::uint32_t port = firstPort + static_cast<std::uint32_t>(i);
    if (at.input) {
      AddSourcePort(port, kind, cardType, number, count, code);
    } else {
      AddDestPort(port, kind, cardType, number, count, code, at.doubleCard);
    }
  }
}

void HybridPortModel::CountPort(std::int32_t kind, bool input) {
  switch (kind) {
    case STANDARD: ++config[input ? kStdInputPorts : kStdOutputPorts]; break;
    case HYBRID: ++config[input ? kHybridInputPorts : kHybridOutputPorts]; break;
    case MADI_ONE: ++config[input ? kMadiInputPorts : kMadiOutputPorts]; break;
    default: break;
  }
}

void HybridPortModel::EnterAudioChannel(AudioChannelTable& table,
                                        std::map<std::uint32_t, HSAudioChannelEntry>& madi, std::uint32_t number,
                                        const HSAudioChannelEntry& entry, const char* side) {
  if (number > kMadiNumberBase) {
    madi.emplace(number, entry);
  } else if (number >= 1 && number <= table.size()) {
    table[number - 1] = entry;
  } else {
    m_log.LogWithPort(kWarnings, std::string("Audio ") + side + " Channel:" + std::to_string(number) +
                                     " is out of range!");
  }
}

void HybridPortModel::AddSourcePort(std::uint32_t port, std::int32_t kind, std::int32_t cardType,
                                    std::uint32_t firstNumber, std::uint32_t count, std::uint32_t code) {
  if (port < 1 || port > inputPorts.size()) return;
  // Built in its place in the list: a frame has thousands of ports of 16 to 64 channels each, and
  // a record made aside and moved in costs a copy and a release per channel list.
  HSSourcePort& record = inputPorts[port - 1];
  record.portNumber = port;
  record.kind = kind;
  record.flags = 0;
  record.tiedTo = 0;
  const bool noVideo = kind != STANDARD && kind != HYBRID;
  record.video = HSChannel{'V', port, 1, code | (noVideo ? kCodeInvalid : 0), {}};
  // No destinations kept from a card built before in this place.
  record.audio.Assign(count, HSChannel{}, firstNumber, AudioChannelCode(code, kind, 0));
  EnterPortChannels(true, port, kind, cardType, firstNumber, count, code, false);
  CountPort(kind, true);
}

void HybridPortModel::AddDestPort(std::uint32_t port, std::int32_t kind, std::int32_t cardType,
                                  std::uint32_t firstNumber, std::uint32_t count, std::uint32_t code,
                                  bool doubleCard) {
  if (port < 1 || port > outputPorts.size()) return;
  const std::uint32_t now = ChangeTimeNow();
  HSDestPort& record = outputPorts[port - 1];  // in its place, as a source port
  record.portNumber = port;
  record.kind = kind;
  record.flags = 0;
  record.tiedTo = 0;
  record.signal = 'V';
  record.level = 1;
  record.code = code | ((kind != STANDARD && kind != HYBRID) ? kCodeInvalid : 0);
  record.videoSource = kNoSource;
  record.changeTime = now;
  record.audio.Assign(count, HSDestChannel{'A', 0, 2, 0, kNoSource, now}, firstNumber, AudioChannelCode(code, kind, 0));
  EnterPortChannels(false, port, kind, cardType, firstNumber, count, code, doubleCard);
  CountPort(kind, false);
}

void HybridPortModel::EnterPortChannels(bool input, std::uint32_t port, std::int32_t kind, std::int32_t cardType,
                                        std::uint32_t firstNumber, std::uint32_t count, std::uint32_t code,
                                        bool doubleCard) {
  AudioChannelTable& table = input ? audioSrcTable : audioDstTable;
  std::map<std::uint32_t, HSAudioChannelEntry>& madi = input ? madiAudioSrcMap : madiAudioDstMap;
  // An invalid port (most of them on missing cards) whose 16 channels are one group of the table:
  // the most ports of a sparsely filled frame, their entries made only when read.
  if (kind == kInvalidKind && count == AudioChannelTable::kGroupSize && firstNumber + count - 1 <= kMadiNumberBase &&
      table.IsGroupStart(firstNumber)) {
    return table.EnterInvalidPort(firstNumber, port, cardType);
  }
  std::map<std::int32_t, std::uint32_t>& rtrToHs = input ? aInRtrToHs : aOutRtrToHs;
  for (std::uint32_t i = 1; i <= count; ++i) {
    const std::uint32_t number = firstNumber + i - 1;
    std::int32_t routerPort = kInvalidKind;
    if (kind != kInvalidKind) {
      routerPort = TranslateToRTRAudioPort(SlotByteOf(code), FrameOf(code), number, cardType, doubleCard);
      if (routerPort != kInvalidKind) rtrToHs.emplace(routerPort, number);
    }
    EnterAudioChannel(table, madi, number, {routerPort, cardType, port, i}, input ? "Input" : "Output");
  }
}

void HybridPortModel::MarkUnusedChannels(std::uint32_t firstNumber, std::uint32_t count, std::int32_t cardType,
                                         bool input) {
  AudioChannelTable& table = input ? audioSrcTable : audioDstTable;
  for (std::uint32_t m = firstNumber; m < firstNumber + count; ++m) {
    if (m >= 1 && m <= table.size()) table[m - 1] = {kInvalidKind, cardType, kNone, m};
  }
}

}  // namespace lx::hybrid
