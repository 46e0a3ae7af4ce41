// The model of one hybrid frame: its HS source and destination ports, the audio channels of each
// port, the tables that translate HS audio numbers to ports, channels and the frame's own audio
// ports, and the maps of the core disembedders and re-embedders. Built from the card file (one
// card slot at a time), refined by the port file, then kept in step with the frame's crosspoints.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Server/Hybrid/Model/HybridFrameTypes.h"
#include "Server/Hybrid/Model/HybridLogger.h"

namespace lx::hybrid {

// "None" in every port, channel and router-port number; "no source" in every source field.
inline constexpr std::uint32_t kNone = 0x80000000u;
inline constexpr std::uint32_t kNoSource = 0xffffu;
inline constexpr std::uint32_t kMadiNumberBase = 40000;  // HS audio numbers above it are MADI channels
inline constexpr std::uint32_t kChannelsPerPort = 16;
inline constexpr std::uint32_t kChannelsPerBlock = 144;
inline constexpr std::uint32_t kChannelsPerMadi = 64;

enum HSCardType : std::int32_t { STANDARD = 0, MADI_ONE = 1, MADI_TWO = 2, HYBRID = 3, UNKNOWN = 255 };
inline constexpr std::int32_t kInvalidKind = static_cast<std::int32_t>(kNone);

// HSPortCode bits.
inline constexpr std::uint32_t kCodeInvalid = 0x80000000u;
inline constexpr std::uint32_t kCodeDoubleCard = 1u << 24;
inline constexpr std::uint32_t kCodeChannel = 0x400;
inline constexpr std::uint32_t kCodeStandardChannel = 0x100;
inline constexpr std::uint32_t SlotByteOf(std::uint32_t code) { return (code >> 16) & 0xff; }
inline constexpr std::uint32_t FrameOf(std::uint32_t code) { return (code >> 25) & 7; }

// Port designation bits.
inline constexpr std::int32_t HSF_REEMBEDDER = 0x01;
inline constexpr std::int32_t HSF_DISEMBEDDER = 0x02;
inline constexpr std::int32_t HSF_CORE = HSF_REEMBEDDER | HSF_DISEMBEDDER;
inline constexpr std::int32_t HSF_EO = 0x10;
inline constexpr std::int32_t HSF_VO = 0x20;
inline constexpr std::int32_t HSF_TL = 0x40;

// The destinations a source channel feeds, in ascending order, each once. A frame holds tens of
// thousands of channels, nearly all feeding none or a few: the numbers are one sorted array, which
// is empty without an allocation and small in every channel record.
class DestinationSet {
 public:
  using const_iterator = std::vector<std::uint32_t>::const_iterator;
  using iterator = const_iterator;
  using value_type = std::uint32_t;

  DestinationSet() = default;
  DestinationSet(std::initializer_list<std::uint32_t> numbers);

  bool insert(std::uint32_t number);   // false when it was there
  std::size_t erase(std::uint32_t number);
  std::size_t count(std::uint32_t number) const;
  bool empty() const { return m_numbers.empty(); }
  std::size_t size() const { return m_numbers.size(); }
  const_iterator begin() const { return m_numbers.begin(); }
  const_iterator end() const { return m_numbers.end(); }
  bool operator==(const DestinationSet&) const = default;

 private:
  std::vector<std::uint32_t> m_numbers;
};

struct HSChannel {
  char signal = 'A';
  std::uint32_t number = 0;  // the port for video, the HS audio source number for audio
  std::uint32_t level = 2;
  std::uint32_t code = 0;
  DestinationSet destinations;  // HS destination ports (video) or HS audio destination numbers
};

// Records made when first read, by whichever reader comes first while the others wait for it:
// `state` is kRecordsBuilt once they are made, kRecordsBuilding while a reader makes them, and any
// other value tells what is still to be made; the first reader runs `build(that value)`.
inline constexpr std::uint8_t kRecordsBuilding = 0xfe;
inline constexpr std::uint8_t kRecordsBuilt = 0xff;
template <class Build>
void BuildOnce(std::atomic<std::uint8_t>& state, Build&& build) {
  std::uint8_t seen = state.load(std::memory_order_acquire);
  while (seen != kRecordsBuilt) {
    if (seen == kRecordsBuilding) {
      state.wait(kRecordsBuilding, std::memory_order_acquire);
      seen = state.load(std::memory_order_acquire);
    } else if (state.compare_exchange_weak(seen, kRecordsBuilding, std::memory_order_acquire)) {
      build(seen);
      state.store(kRecordsBuilt, std::memory_order_release);
      state.notify_all();
      return;
    }
  }
}

// The audio channels of one port. A frame session builds every port of its frame, most of them
// on cards the cards file leaves out and that nothing asks about: the channel records are made
// when they are first read, all at once, from the record and numbering the port was built with.
// Reads may come from several threads: the first builds the records and the others wait for it.
// A copy or a move is made only while the model is not shared (a frame being built or reset).
template <class Channel>
class PortChannels {
 public:
  using const_iterator = typename std::vector<Channel>::const_iterator;
  using iterator = typename std::vector<Channel>::iterator;

  PortChannels() = default;
  PortChannels(const PortChannels& other) { *this = other; }
  PortChannels& operator=(const PortChannels& other) {
    m_first = other.m_first;
    TakeNumbering(other);
    m_channels = other.m_channels;
    return *this;
  }
  PortChannels(PortChannels&& other) noexcept { *this = std::move(other); }
  PortChannels& operator=(PortChannels&& other) noexcept {
    m_first = std::move(other.m_first);
    TakeNumbering(other);
    m_channels = std::move(other.m_channels);
    return *this;
  }

  // Channels 1 to `count`, each `first` with HS audio numbers from `firstNumber` and the codes of
  // channel 1 on from `channelCode`, the channel code of index 0 (the index is its low bits).
  void Assign(std::uint32_t count, const Channel& first, std::uint32_t firstNumber, std::uint32_t channelCode) {
    m_channels.clear();
    m_first = first;
    m_count = count;
    m_firstNumber = firstNumber;
    m_channelCode = channelCode;
    m_state.store(count == 0 ? kRecordsBuilt : kUnbuilt, std::memory_order_relaxed);
  }

  std::size_t size() const { return m_count; }
  bool empty() const { return m_count == 0; }
  Channel& operator[](std::size_t i) { return Built()[i]; }
  const Channel& operator[](std::size_t i) const { return Built()[i]; }
  Channel& front() { return Built().front(); }
  const Channel& front() const { return Built().front(); }
  iterator begin() { return Built().begin(); }
  iterator end() { return Built().end(); }
  const_iterator begin() const { return Built().begin(); }
  const_iterator end() const { return Built().end(); }

 private:
  static constexpr std::uint8_t kUnbuilt = 0;

  void TakeNumbering(const PortChannels& other) {
    m_count = other.m_count;
    m_firstNumber = other.m_firstNumber;
    m_channelCode = other.m_channelCode;
    m_state.store(other.m_state.load(std::memory_order_acquire), std::memory_order_relaxed);
  }
  std::vector<Channel>& Built() const {
    if (m_state.load(std::memory_order_acquire) != kRecordsBuilt) BuildOnce(m_state, [this](std::uint8_t) { Build(); });
    return m_channels;
  }
  void Build() const {
    m_channels.assign(m_count, m_first);
    for (std::uint32_t i = 1; i <= m_count; ++i) {
      m_channels[i - 1].number = m_firstNumber + i - 1;
      m_channels[i - 1].code = m_channelCode | i;
    }
  }

  Channel m_first{};
  std::uint32_t m_count = 0;
  std::uint32_t m_firstNumber = 0;
  std::uint32_t m_channelCode = 0;
  mutable std::atomic<std::uint8_t> m_state{kRecordsBuilt};
  mutable std::vector<Channel> m_channels;
};

struct HSSourcePort {
  std::uint32_t portNumber = 0;
  std::int32_t kind = kInvalidKind;  // an empty record is never a usable port
  std::int32_t flags = 0;
  std::uint32_t tiedTo = 0;
  HSChannel video{'V', 0, 1, kCodeInvalid, {}};
  PortChannels<HSChannel> audio;
};

struct HSDestChannel {
  char signal = 'A';
  std::uint32_t number = 0;  // HS audio destination number
  std::uint32_t level = 2;
  std::uint32_t code = 0;
  std::uint32_t source = kNoSource;  // HS audio source number
  std::uint32_t changeTime = 0;
};

struct HSDestPort {
  std::uint32_t portNumber = 0;
  std::int32_t kind = kInvalidKind;
  std::int32_t flags = 0;
  std::uint32_t tiedTo = 0;
  char signal = 'V';
  std::uint32_t level = 1;
  std::uint32_t code = kCodeInvalid;
  std::uint32_t videoSource = kNoSource;
  std::uint32_t changeTime = 0;
  PortChannels<HSDestChannel> audio;
};

// Without member initialisers, so that sizing a frame's tables (tens of thousands of entries,
// value-initialised to zero) is a plain fill of zeros, not a constructor run per entry; an entry is always
// made by value-initialisation or from all four fields.
struct HSAudioChannelEntry {
  std::int32_t routerPort;  // the frame's audio port, kInvalidKind for none
  std::int32_t cardType;
  std::uint32_t port;       // HS port, kNone for none
  std::uint32_t channel;    // 1-16, 1-64 on a MADI ONE port; the number itself when unused
  bool operator==(const HSAudioChannelEntry&) const = default;
};

// The entries of HS audio numbers 1 to size() of one side of a frame (index = number - 1). A frame
// has tens of thousands of them, sized for every frame session and nearly all of them on cards
// that the cards file leaves out and nothing asks about: each group of 16 (a port's channels) is
// made when first read or written, as zero entries or as the channels of an invalid port. Reads
// may come from several threads, as for a port's channels. A block of the size asked for is kept;
// it is always exactly as large as the table, so that a read past its end is still outside the
// allocation.
class AudioChannelTable {
 public:
  static constexpr std::size_t kGroupSize = kChannelsPerPort;

  // size() zero entries in place of the old ones.
  void Assign(std::size_t size);
  // No entries; the block stays for the next Assign of its size (out of bounds for a checked
  // build until then).
  void Clear();
  // The entries of numbers `firstNumber` to `firstNumber` + 15, one group, as channels 1-16 of
  // port `port` that has no usable channel: {kInvalidKind, cardType, port, channel}.
  void EnterInvalidPort(std::uint32_t firstNumber, std::uint32_t port, std::int32_t cardType);
  // Whether `firstNumber` begins a group that lies in the table.
  bool IsGroupStart(std::uint32_t firstNumber) const {
    return firstNumber >= 1 && (firstNumber - 1) % kGroupSize == 0 && firstNumber - 1 + kGroupSize <= m_size;
  }
  std::size_t size() const { return m_size; }
  HSAudioChannelEntry& operator[](std::size_t i) { return Entry(i); }
  const HSAudioChannelEntry& operator[](std::size_t i) const { return Entry(i); }

 private:
  static constexpr std::uint8_t kZero = 0, kInvalidPort = 1;
  struct Group {
    std::atomic<std::uint8_t> state{kZero};
    std::int32_t cardType = 0;  // of an invalid port
    std::uint32_t port = 0;
  };
  struct Free {
    void operator()(HSAudioChannelEntry* entries) const { std::free(entries); }
  };

  HSAudioChannelEntry& Entry(std::size_t i) const {
    Group& group = m_groups[i / kGroupSize];
    if (group.state.load(std::memory_order_acquire) != kRecordsBuilt) {
      BuildOnce(group.state, [this, i](std::uint8_t what) { MakeGroup(i / kGroupSize, what); });
    }
    return m_entries.get()[i];
  }
  void MakeGroup(std::size_t group, std::uint8_t what) const;

  std::unique_ptr<HSAudioChannelEntry, Free> m_entries;
  std::unique_ptr<Group[]> m_groups;
  std::size_t m_size = 0;
  std::size_t m_blockSize = 0;  // entries the block holds
};

// The words of the frame configuration record, in the order the diagnostics client reads them.
enum FrameConfigWord : std::size_t {
  kFrameType, kListenPort, kFreeSource, kMaxInputCards, kMaxOutputCards, kInputCardsFound,
  kOutputCardsFound, kStdInputCards, kStdOutputCards, kHybridInputCards, kHybridOutputCards,
  kMadiInputCards, kMadiOutputCards, kBadInputCards, kBadOutputCards, kNumOutputs, kNumInputs,
  kChannelsPerCard, kChannelsPerPortWord, kConfiguredChannels, kChannelsPerMadiWord, kStdInputPorts,
  kStdOutputPorts, kHybridInputPorts, kHybridOutputPorts, kMadiInputPorts, kMadiOutputPorts,
  kLevelCount, kFrameConfigWords
};

struct HybridFrameConfig {
  std::string frameIp;
  std::array<std::uint32_t, kFrameConfigWords> words{};
  std::uint32_t& operator[](FrameConfigWord w) { return words[w]; }
  std::uint32_t operator[](FrameConfigWord w) const { return words[w]; }
};

// What a re-embedder was last given: its video source and its audio sources in channel order.
struct ReEmbedderSources {
  std::uint32_t video = kNoSource;
  std::vector<std::uint32_t> audio;
};

// One level of the frame that the service controls, as the frame's level dimensions give it.
struct HybridLevelInfo {
  std::uint32_t level = 0, physLevelId = 0, signalType = 0;
  std::uint32_t startInput = 0, endInput = 0, ctrlrInputStart = 0;
  std::uint32_t startOutput = 0, endOutput = 0, ctrlrOutputStart = 0;
};

// What the card file says about one slot.
enum class CardBuild { kStandard, kMadiOne, kHybrid, kMissing };

class HybridPortModel {
 public:
  explicit HybridPortModel(HybridLogger logger = {}) : m_log(std::move(logger)) {}

  // The defaults of a new frame session: every table empty, the record's default dimensions.
  // The port lists and audio tables keep their storage for a frame of the same dimensions.
  void Reset(std::uint32_t listenPort, std::uint32_t freeSource);
  // Sets the dimensions of the frame type and sizes the port lists and audio tables.
  void DeclareFrame(const FrameDimensions& dimensions);

  // Builds the ports of the card in `internalSlot` (1-64) of frame `frame` (1 or 2) on one side.
  void BuildCard(CardBuild card, std::uint32_t frame, std::uint32_t internalSlot, std::uint32_t side);

  // The frame's own audio port of HS audio number `number` of a port with this code's slot byte
  // and frame; kInvalidKind when the card type has none.
  std::int32_t TranslateToRTRAudioPort(std::uint32_t slotByte, std::uint32_t frame, std::uint32_t number,
                                       std::int32_t cardType, bool doubleCard) const;

  // The table entry of an HS audio source or destination number; nullptr when it has none.
  const HSAudioChannelEntry* FindAudioSource(std::uint32_t number) const;
  const HSAudioChannelEntry* FindAudioDest(std::uint32_t number) const;
  HSSourcePort* SourcePort(std::uint32_t port);  // nullptr outside the list
  HSDestPort* DestPort(std::uint32_t port);
  const HSSourcePort* SourcePort(std::uint32_t port) const;
  const HSDestPort* DestPort(std::uint32_t port) const;

  // The channel record of an HS audio source number, the entry of an HS audio destination
  // number; nullptr when the tables do not lead to one.
  HSChannel* SourceChannel(std::uint32_t number);
  HSDestChannel* DestChannel(std::uint32_t number);
  bool IsValidSourcePort(std::uint32_t port) const;

  // The crosspoint updates, made under the model's lock: the destination's source and change
  // time, and the destination sets of the previous and the new source.
  void SetVideoSource(std::uint32_t destPort, std::uint32_t sourcePort);
  void SetAudioSource(std::uint32_t destNumber, std::uint32_t sourceNumber);
  // A video crosspoint the frame reports: the destination's source and, on a STANDARD
  // destination, its embedded channels, which follow the video; a disembedder or re-embedder fed
  // from the destination records the new source.
  void ApplyVideoCrosspoint(std::uint32_t destPort, std::uint32_t sourcePort);

  const HybridLogger& Logger() const { return m_log; }

  HybridFrameConfig config;
  std::vector<HSSourcePort> inputPorts;   // index = HS source port - 1
  std::vector<HSDestPort> outputPorts;    // index = HS destination port - 1
  AudioChannelTable audioSrcTable;
  AudioChannelTable audioDstTable;
  std::map<std::uint32_t, HSAudioChannelEntry> madiAudioSrcMap;
  std::map<std::uint32_t, HSAudioChannelEntry> madiAudioDstMap;
  std::map<std::int32_t, std::uint32_t> aInRtrToHs;   // router audio input -> HS audio source number
  std::map<std::int32_t, std::uint32_t> aOutRtrToHs;  // router audio output -> HS audio destination number
  std::map<std::uint32_t, std::uint32_t> disembedders;      // destination feeding it -> source it carries
  std::map<std::uint32_t, ReEmbedderSources> reEmbedders;   // destination feeding it -> its sources
  std::map<std::uint32_t, std::int32_t> cardMap;            // card key -> card type
  std::vector<HybridLevelInfo> levels;
  std::uint32_t frameType = 0;
  std::uint32_t freeSource = 1;
  std::uint32_t configuredChannels = kChannelsPerPort;
  bool useEffectiveStatus = true;

 private:
  struct Placement;
  Placement PlaceCard(std::uint32_t frame, std::uint32_t blockIndex, std::uint32_t side) const;
  void BuildBlock(const Placement& at, CardBuild card, std::int32_t cardType, bool high, bool secondBlock);
  void AddSourcePort(std::uint32_t port, std::int32_t kind, std::int32_t cardType, std::uint32_t firstNumber,
                     std::uint32_t count, std::uint32_t code);
  void AddDestPort(std::uint32_t port, std::int32_t kind, std::int32_t cardType, std::uint32_t firstNumber,
                   std::uint32_t count, std::uint32_t code, bool doubleCard);
  // Enters channels 1 to `count` of a port, HS audio numbers from `firstNumber`, in the audio
  // tables, with the frame's own audio port of each.
  void EnterPortChannels(bool input, std::uint32_t port, std::int32_t kind, std::int32_t cardType,
                         std::uint32_t firstNumber, std::uint32_t count, std::uint32_t code, bool doubleCard);
  void MarkUnusedChannels(std::uint32_t firstNumber, std::uint32_t count, std::int32_t cardType, bool input);
  void EnterAudioChannel(AudioChannelTable& table, std::map<std::uint32_t, HSAudioChannelEntry>& madi,
                         std::uint32_t number, const HSAudioChannelEntry& entry, const char* side);
  void CountPort(std::int32_t kind, bool input);

  HybridLogger m_log;
};

// The change time stamped on a destination when it is built or its source is set: whole seconds
// since the epoch.
std::uint32_t ChangeTimeNow();

// Audio channel code of channel `index` of a port: the port code with the channel bit and index,
// marked standard or invalid as the port is.
std::uint32_t AudioChannelCode(std::uint32_t portCode, std::int32_t kind, std::uint32_t index);

}  // namespace lx::hybrid
