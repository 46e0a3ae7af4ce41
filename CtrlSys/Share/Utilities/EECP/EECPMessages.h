// The client protocol's message set: every request, reply and asynchronous message, with its
// code and its fields. Each message type has kCode, Encode(Writer&) and a static Decode(Reader&);
// a reply's fields are those after the answered sequence number. Statuses are EECP codes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Utilities/EECP/EECPWire.h"

namespace lx::eecp {

using Word32 = std::uint32_t;

// ---- codes -------------------------------------------------------------------------------------
enum Code : Word32 {
  // These numbers go on the wire, so an existing value must not change. The enum is unscoped with
  // Word32 beneath it, which lets a code serve as a template argument, a case label and an operand
  // of ReplyCode without a cast.
  kDevTake = 0x3000, kRtrTake = 0x3001, kSetDevLPR = 0x3002, kSetRtrLPR = 0x3003,
  kDevRegister = 0x3004, kRtrRegister = 0x3005, kDevXPTStatus = 0x3006, kRtrXPTStatus = 0x3007,
  kDevLPRStatus = 0x3008, kRtrLPRStatus = 0x3009, kSalvo = 0x300A, kDevStatusChange = 0x300B,
  kRtrStatusChange = 0x300C, kDevFreeSource = 0x300D, kPreviousSource = 0x3011,
  kGetMnemonics = 0x3012, kFindMnemonics = 0x3013, kGetPhysLevelDims = 0x3014,
  kGetMnemonicsForPort = 0x3015, kDeviceSimpleTake = 0x3016, kDeviceSimpleStatus = 0x3017,
  kGetDeviceLevels = 0x3018, kGetPhysLevelDimsEx = 0x301F, kRtrXPTStatusEx = 0x3020,
  kSetLogicalSource = 0x3021, kGetMnemonicsEx = 0x3022, kFindMnemonicsEx = 0x3023,
  kPutMnemonicsEx = 0x3024, kGetMnemonicsForPortEx = 0x3025, kGetMnemonicsStrictEx = 0x3026,
  kGetPreset = 0x3027, kDevTakeSrcToDstByLevel = 0x302A, kGetContentsForCategory = 0x302B,
  kReservePaths = 0x302C, kGetTielineStatus = 0x302D, kTielineRegister = 0x302F,
  kTielineStatusChange = 0x3030, kTielineUnregister = 0x3033, kGetFile = 0x3100,
  kRtrRegisterEx = 0x3101, kRtrStatusChangeEx = 0x3102, kSystemStatus = 0x3103,
  kUpdatePanel = 0x3104, kChangePanelID = 0x3105, kRebootPanel = 0x3106, kGetFileEx = 0x3108,
  kNotifyMnemonicChange = 0x310C, kNotifyDatabaseChange = 0x310D, kRegisterForDBChanges = 0x310E,
  kManualNotifyDataChange = 0x310F, kGetOutputsForInput = 0x3110,
  kDeviceSimpleTakeByName = 0x3200, kDeviceSimpleStatusByName = 0x3201, kDevSetLPRByName = 0x3202,
  kDevLPRRequestByName = 0x3203, kGetSoftwareVersion = 0x0500, kEnumerateFiles = 0x0706,
  kReadSystemStatus = 0x5000,
};

// Sets the bit with OR instead of adding, so applying it to a code that already is a reply changes
// nothing. Being constexpr, it can supply the kCode of reply types and the case labels in
// DecodeAnyFields.
constexpr Word32 ReplyCode(Word32 request) { return request | kReplyBit; }

// The reply code a request is answered with (several requests share another's reply).
Word32 ExpectedReplyCode(Word32 request);

// ---- wire codes of enumerated fields ----------------------------------------------------------
// Lock/protect operation code: twice the operation (lock 0, protect 1, release 2, force release 3,
// path protect 4, path lock 5) plus 1 on the source side. Path operations thereby get their own
// codes 8 to 11 instead of travelling without one.
constexpr Word32 LprOperationCode(Word32 operation, bool source) {
  // The lowest bit holds the side and the bits above it the operation. Force release on the source
  // side is 2 * 3 + 1 = 7; path protect on the destination side is 2 * 4 + 0 = 8. Halving a code
  // therefore gives back the operation.
  return 2 * operation + (source ? 1 : 0);
}
// Path lock on the source side, 2 * 5 + 1. It has to rise by 2 for each operation added.
inline constexpr Word32 kMaxLprOperationCode = 11;

// The kTake values are single bits with no overlap, so they combine by OR: kTakeAutomatic with
// kTakeChop is 0x10001. A new flag must take an unused bit.
inline constexpr Word32 kTakeAutomatic = 0x1;
inline constexpr Word32 kTakeMCFlag1 = 0x100;
inline constexpr Word32 kTakeMCFlag2 = 0x200;
inline constexpr Word32 kTakeChop = 0x10000;
inline constexpr Word32 kTakeFreeSource = 0x20000;
inline constexpr Word32 kTakeNoTielines = 0x1000000;
inline constexpr Word32 kTakeSync1 = 0x2000000;
inline constexpr Word32 kTakeSync2 = 0x4000000;
inline constexpr Word32 kTakeSimple = 0x8000000;

inline constexpr Word32 kStateNone = 0xFFFFFFFFu;
inline constexpr Word32 kAllPorts = 0xF0F0F0F0u;

// ---- records -----------------------------------------------------------------------------------
#define LX_EECP_FIELDS(...) static constexpr auto kFields = std::tuple{__VA_ARGS__}

// kFields names the members in wire order, separately from their declaration, so a new word has to
// be added to both. The item size 16 given to DevTakeRequest, four words of 4 bytes, has to grow
// with it. The same holds for the other records that have kFields.
struct DevTakeItem { Word32 dstVL = 0, srcDev = 0, srcVL = 0, flags = 0;
  LX_EECP_FIELDS(&DevTakeItem::dstVL, &DevTakeItem::srcDev, &DevTakeItem::srcVL, &DevTakeItem::flags); };
// The source port comes first and the destination port third, with the level between them, an
// order that differs from DevTakeItem, where the destination leads.
struct RtrTakeItem { Word32 srcPort = 0, physLevel = 0, dstPort = 0, flags = 0;
  LX_EECP_FIELDS(&RtrTakeItem::srcPort, &RtrTakeItem::physLevel, &RtrTakeItem::dstPort, &RtrTakeItem::flags); };
// Lock/protect item by device (device, virtual level) or by level (physical level, port).
struct LprItem { Word32 operation = 0, id = 0, sub = 0;
  // One layout serves both SetDevLPRRequest and SetRtrLPRRequest; the meaning of id and sub
  // follows from the message, not from the record. The value of operation is one of the codes
  // built by LprOperationCode.
  LX_EECP_FIELDS(&LprItem::operation, &LprItem::id, &LprItem::sub); };
struct DevRegisterItem { Word32 code = 0, device = 0;
  LX_EECP_FIELDS(&DevRegisterItem::code, &DevRegisterItem::device); };
struct RtrRegisterItem { Word32 code = 0, physLevel = 0, port = 0;
  LX_EECP_FIELDS(&RtrRegisterItem::code, &RtrRegisterItem::physLevel, &RtrRegisterItem::port); };
// (device, virtual level) or (physical level, port).
struct IdPair { Word32 id = 0, sub = 0;
  LX_EECP_FIELDS(&IdPair::id, &IdPair::sub); };
// Five words, 20 bytes, shared by the replies to kDevXPTStatus and kPreviousSource, so a change of
// layout affects both.
struct DevXptEntry { Word32 device = 0, vl = 0, srcDev = 0, srcVL = 0, status = 0;
  LX_EECP_FIELDS(&DevXptEntry::device, &DevXptEntry::vl, &DevXptEntry::srcDev, &DevXptEntry::srcVL, &DevXptEntry::status); };
struct RtrXptEntry { Word32 physLevel = 0, output = 0, input = 0, status = 0;
  LX_EECP_FIELDS(&RtrXptEntry::physLevel, &RtrXptEntry::output, &RtrXptEntry::input, &RtrXptEntry::status); };
// RtrXptEntry with actualInput inserted before the status. That makes 20 bytes instead of 16, so
// the two replies cannot be decoded with each other's type.
struct RtrXptExEntry { Word32 physLevel = 0, output = 0, input = 0, actualInput = 0, status = 0;
  LX_EECP_FIELDS(&RtrXptExEntry::physLevel, &RtrXptExEntry::output, &RtrXptExEntry::input, &RtrXptExEntry::actualInput, &RtrXptExEntry::status); };
// Lock/protect query: (device, virtual level) or (physical level, port), then 0 destination, 1 source.
struct LprQuery { Word32 id = 0, sub = 0, direction = 0;
  LX_EECP_FIELDS(&LprQuery::id, &LprQuery::sub, &LprQuery::direction); };
// Unlike LprQuery this has no direction, so a reply entry does not say which side it describes.
struct LprEntry { Word32 id = 0, sub = 0, state = 0, userId = 0;
  LX_EECP_FIELDS(&LprEntry::id, &LprEntry::sub, &LprEntry::state, &LprEntry::userId); };
struct KindId { Word32 kind = 0, id = 0;
  LX_EECP_FIELDS(&KindId::kind, &KindId::id); };
// Six fixed words, 24 bytes. PhysLevelDimsEx carries the same port ranges together with a name and
// needs its own codec for that reason.
struct PhysLevelDims { Word32 levelId = 0, signalType = 0, firstIn = 0, lastIn = 0, firstOut = 0, lastOut = 0;
  LX_EECP_FIELDS(&PhysLevelDims::levelId, &PhysLevelDims::signalType, &PhysLevelDims::firstIn, &PhysLevelDims::lastIn, &PhysLevelDims::firstOut, &PhysLevelDims::lastOut); };
// The first three words of PortMnemonic and PortMnemonicEx repeat these fields, which lets a reply
// entry be matched with its query.
struct PortQuery { Word32 physLevel = 0, port = 0, direction = 0;
  LX_EECP_FIELDS(&PortQuery::physLevel, &PortQuery::port, &PortQuery::direction); };
struct SimpleTakePair { Word32 srcDev = 0, dstDev = 0;
  LX_EECP_FIELDS(&SimpleTakePair::srcDev, &SimpleTakePair::dstDev); };
struct SimpleStatusItem { Word32 device = 0, isDestination = 0;
  LX_EECP_FIELDS(&SimpleStatusItem::device, &SimpleStatusItem::isDestination); };
// The widest of the kFields requests: seven words, hence the item size 28 in
// SetLogicalSourceRequest.
struct LogicalSourceItem { Word32 physLevel = 0, input = 0, inputStatus = 0, srcDev = 0, srcVL = 0, logicalLevel = 0, logicalPort = 0;
  LX_EECP_FIELDS(&LogicalSourceItem::physLevel, &LogicalSourceItem::input, &LogicalSourceItem::inputStatus, &LogicalSourceItem::srcDev, &LogicalSourceItem::srcVL, &LogicalSourceItem::logicalLevel, &LogicalSourceItem::logicalPort); };
struct PresetPair { Word32 first = 0, second = 0, status = 0;
  LX_EECP_FIELDS(&PresetPair::first, &PresetPair::second, &PresetPair::status); };
// Carries the destination device in each item, whereas DevTakeRequest states one destination
// device in its head for all items.
struct DevTakeByLevelItem { Word32 dstDev = 0, dstVL = 0, srcDev = 0, srcVL = 0, flags = 0;
  LX_EECP_FIELDS(&DevTakeByLevelItem::dstDev, &DevTakeByLevelItem::dstVL, &DevTakeByLevelItem::srcDev, &DevTakeByLevelItem::srcVL, &DevTakeByLevelItem::flags); };
struct OneWord { Word32 value = 0;
  LX_EECP_FIELDS(&OneWord::value); };
// Device notification record: type, device, level, source device, source level, user, status.
struct DevNotifyRecord { Word32 type = 0, device = 0, vl = 0, srcDev = 0, srcVL = 0, userId = 0, status = 0;
  LX_EECP_FIELDS(&DevNotifyRecord::type, &DevNotifyRecord::device, &DevNotifyRecord::vl, &DevNotifyRecord::srcDev, &DevNotifyRecord::srcVL, &DevNotifyRecord::userId, &DevNotifyRecord::status); };
// Has no kFields because its layout is not fixed: actualInput travels only in the extended
// message. RtrStatusChangeMessage writes and reads the words itself, and actualInput stays 0 after
// decoding the short form.
struct RtrNotifyRecord { Word32 type = 0, physLevel = 0, port = 0, otherPort = 0, actualInput = 0, userId = 0, status = 0; };

using WordArray5 = std::array<Word32, 5>;   // reservation result
using WordArray6 = std::array<Word32, 6>;   // words 3 to 8 of a tieline path request
using WordArray13 = std::array<Word32, 13>; // a tieline's state words
using NameBytes = std::array<std::uint8_t, 16>;

// The name travels in a fixed field whose width depends on the wide flag, which the entry does not
// hold. MnemonicsReply therefore encodes it directly, and there is no Put or Get for this type.
struct MnemonicEntry { Word32 kind = 0, id = 0; std::string name; };
// Fixed-width name as in MnemonicEntry, so this too is coded by its reply type and not by a Put
// and Get pair.
struct PortMnemonic { Word32 physLevel = 0, port = 0, direction = 0, deviceId = 0; std::string name; };
// Here the name is counted UTF-8, so no wide flag is needed and its length is not tied to a fixed
// field.
struct MnemonicEx { Word32 id = 0; std::string name; };
struct PortMnemonicEx { Word32 physLevel = 0, port = 0, direction = 0, deviceId = 0; std::string name; };
// On the wire each vector is preceded by its own count. The least size is three words, the device
// and two zero counts, which is the 12 in GetDeviceLevelsReply.
struct DeviceLevels { Word32 device = 0; std::vector<Word32> srcLevels, dstLevels; };
// The least size is 36 bytes: three words, the count of an empty name and five words. The member
// order is the wire order, with the name in the middle.
struct PhysLevelDimsEx { Word32 routerId = 0, levelId = 0, levelNumber = 0; std::string name;
  Word32 signalType = 0, firstIn = 0, lastIn = 0, firstOut = 0, lastOut = 0; };
// A list inside a list: each category holds its own counted devices, and each device its own
// counted name. An empty category is 8 bytes, the id and a zero count.
struct CategoryContents { Word32 categoryId = 0; std::vector<MnemonicEx> devices; };
// The name is kept as raw bytes, so it may lack a closing zero; code that shows it as text has to
// stop after 16 bytes.
struct TielineState { NameBytes name{}; WordArray13 words{}; };
// TielineState with an id in front, 4 + 16 + 52 = 72 bytes, the item size of
// TielineStatusChangeMessage.
struct TielineChange { Word32 id = 0; NameBytes name{}; WordArray13 words{}; };
// The device name is sent in 8 bytes; a longer one is cut by Encode, so two names that share their
// first 8 characters become the same on the wire.
struct NamedLprItem { Word32 operation = 0; std::string device; Word32 vl = 0; };

// These overloads are the element codecs for records that kFields cannot describe because they
// hold strings, vectors or byte arrays. A Put and its Get must handle the same fields in the same
// order, since nothing in the bytes marks where a field starts.
void Put(Writer& w, const MnemonicEx& e);
void Get(Reader& r, MnemonicEx& e);
void Put(Writer& w, const PortMnemonicEx& e);
void Get(Reader& r, PortMnemonicEx& e);
void Put(Writer& w, const DeviceLevels& e);
void Get(Reader& r, DeviceLevels& e);
void Put(Writer& w, const PhysLevelDimsEx& e);
void Get(Reader& r, PhysLevelDimsEx& e);
void Put(Writer& w, const CategoryContents& e);
void Get(Reader& r, CategoryContents& e);
void Put(Writer& w, const TielineState& e);
void Get(Reader& r, TielineState& e);
void Put(Writer& w, const TielineChange& e);
void Get(Reader& r, TielineChange& e);
// The array goes out without a count, because N is part of the type on both sides. With N = 6 an
// item is 24 bytes, as in ReservePathsRequest.
template <std::size_t N> void Put(Writer& w, const std::array<Word32, N>& a) { w.Words(a); }
template <std::size_t N> void Get(Reader& r, std::array<Word32, N>& a) { for (Word32& v : a) v = r.Word(); }
// Lets a bare word be a list item, as in the status lists and the level lists of DeviceLevels.
inline void Put(Writer& w, Word32 v) { w.Word(v); }
inline void Get(Reader& r, Word32& v) { v = r.Word(); }

// ---- generic message shapes ---------------------------------------------------------------------
// No fields at all (change notices, tieline (un)registration, acknowledgement).
template <Word32 C>
struct EmptyMessage {
  // The code is the only thing that tells two instances apart: it makes each a distinct type,
  // although none has any data.
  static constexpr Word32 kCode = C;
  void Encode(Writer&) const {}
  // Consumes nothing, so bytes that a sender put in the body stay in the reader and raise no
  // error.
  static EmptyMessage Decode(Reader&) { return {}; }
};

// Fixed leading words, then a counted list of items.
template <Word32 C, std::size_t NHead, class Item, std::size_t MinItem = 4>
struct ListMessage {
  // The item size must match the layout of Item: the fixed size for plain words, the least size
  // for items with counted parts. The default of 4 fits a single Word32.
  static constexpr Word32 kCode = C;
  // Positional words whose meaning differs by message; the notes beside the aliases give their
  // order. With NHead = 0 the array is empty, and the message starts with the count.
  std::array<Word32, NHead> head{};
  std::vector<Item> items;
  void Encode(Writer& w) const {
    // The head precedes the count. A DevTakeRequest with one item is thus 8 bytes of head, 4 of
    // count and 16 of item, 28 in all.
    w.Words(head);
    PutList(w, items);
  }
  static ListMessage Decode(Reader& r) {
    ListMessage m;
    // Must run before GetList, otherwise the first head word would be taken for the item count.
    for (Word32& v : m.head) v = r.Word();
    m.items = GetList<Item>(r, MinItem);
    return m;
  }
};

// Fixed words only.
template <Word32 C, std::size_t N>
struct WordsMessage {
  // No count is sent, so N has to equal what the other side uses; a body that is too short shows
  // only when a word is read.
  static constexpr Word32 kCode = C;
  std::array<Word32, N> words{};
  void Encode(Writer& w) const { w.Words(words); }
  static WordsMessage Decode(Reader& r) {
    WordsMessage m;
    // Reads exactly N words and ignores anything after them. SalvoRequest with N = 2 takes 8
    // bytes.
    for (Word32& v : m.words) v = r.Word();
    return m;
  }
};

// The rest of the frame as opaque bytes (panel relays, status sections).
template <Word32 C>
struct OpaqueMessage {
  // For bodies that are passed along without being interpreted, so the layout inside is not
  // checked here.
  static constexpr Word32 kCode = C;
  std::vector<std::uint8_t> body;
  void Encode(Writer& w) const { w.Raw(body); }
  // Asks for everything that is left, so the reader must already stand at the start of the body,
  // and nothing can be read after it.
  static OpaqueMessage Decode(Reader& r) { return {r.Raw(r.Remaining())}; }
};

// A path or file as counted bytes.
template <Word32 C>
struct BytesMessage {
  // Unlike OpaqueMessage the bytes carry their own length, so the end of the data does not depend
  // on the end of the frame.
  static constexpr Word32 kCode = C;
  std::vector<std::uint8_t> bytes;
  void Encode(Writer& w) const { w.Bytes(bytes); }
  static BytesMessage Decode(Reader& r) { return {r.Bytes()}; }
};

// A zero-word head, so the body is a count and that many statuses: two results take 12 bytes.
// kMultiStatusReply also exists with a leading word, as PutMnemonicsExReply, so the request that
// was sent decides which of the two types to decode with.
template <Word32 C> using StatusListReply = ListMessage<C, 0, Word32>;

// ---- requests and their replies -----------------------------------------------------------------
using DevTakeRequest = ListMessage<kDevTake, 2, DevTakeItem, 16>;             // user, dst device
using DevTakeReply = StatusListReply<ReplyCode(kDevTake)>;
using RtrTakeRequest = ListMessage<kRtrTake, 1, RtrTakeItem, 16>;             // user
using RtrTakeReply = StatusListReply<ReplyCode(kRtrTake)>;
using SetDevLPRRequest = ListMessage<kSetDevLPR, 1, LprItem, 12>;             // user
using SetDevLPRReply = StatusListReply<ReplyCode(kSetDevLPR)>;
using SetRtrLPRRequest = ListMessage<kSetRtrLPR, 1, LprItem, 12>;             // user
using SetRtrLPRReply = StatusListReply<ReplyCode(kSetRtrLPR)>;
using DevRegisterRequest = ListMessage<kDevRegister, 0, DevRegisterItem, 8>;
using DevRegisterReply = StatusListReply<ReplyCode(kDevRegister)>;
using RtrRegisterRequest = ListMessage<kRtrRegister, 0, RtrRegisterItem, 12>;
using RtrRegisterExRequest = ListMessage<kRtrRegisterEx, 0, RtrRegisterItem, 12>;
using RtrRegisterReply = StatusListReply<ReplyCode(kRtrRegister)>;          // also for 0x3101
using DevXPTStatusRequest = ListMessage<kDevXPTStatus, 0, IdPair, 8>;
using PreviousSourceRequest = ListMessage<kPreviousSource, 0, IdPair, 8>;
using DevXPTStatusReply = ListMessage<ReplyCode(kDevXPTStatus), 0, DevXptEntry, 20>;  // also 0x3017
using PreviousSourceReply = ListMessage<ReplyCode(kPreviousSource), 0, DevXptEntry, 20>;
using RtrXPTStatusRequest = ListMessage<kRtrXPTStatus, 0, IdPair, 8>;
using RtrXPTStatusReply = ListMessage<ReplyCode(kRtrXPTStatus), 0, RtrXptEntry, 16>;  // also 0x3110
using RtrXPTStatusExRequest = ListMessage<kRtrXPTStatusEx, 0, IdPair, 8>;
using RtrXPTStatusExReply = ListMessage<ReplyCode(kRtrXPTStatusEx), 0, RtrXptExEntry, 20>;
using DevLPRStatusRequest = ListMessage<kDevLPRStatus, 0, LprQuery, 12>;
using DevLPRStatusReply = ListMessage<ReplyCode(kDevLPRStatus), 0, LprEntry, 16>;
using RtrLPRStatusRequest = ListMessage<kRtrLPRStatus, 0, LprQuery, 12>;
using RtrLPRStatusReply = ListMessage<ReplyCode(kRtrLPRStatus), 0, LprEntry, 16>;
using SalvoRequest = WordsMessage<kSalvo, 2>;                                  // user, salvo
using SalvoReply = WordsMessage<ReplyCode(kSalvo), 1>;                         // status
using DevFreeSourceRequest = ListMessage<kDevFreeSource, 2, Word32>;           // user, dst device
using DevFreeSourceReply = StatusListReply<ReplyCode(kDevFreeSource)>;

struct GetMnemonicsRequest {  // also the shape of GetMnemonicsEx/StrictEx without the wide flag
  static constexpr Word32 kCode = kGetMnemonics;
  // The wide value sent here has to be kept until the answer comes, since MnemonicsReply::Decode
  // needs it. By default the request asks for up to 100 entries from position 0 in the wide form.
  Word32 kind = 0, wide = 1, maxCount = 100, start = 0;
  void Encode(Writer& w) const { w.Words(std::array{kind, wide, maxCount, start}); }
  static GetMnemonicsRequest Decode(Reader& r);
};
// Reply of GetMnemonics and FindMnemonics: the name form follows the request's wide flag.
struct MnemonicsReply {
  static constexpr Word32 kCode = ReplyCode(kGetMnemonics);
  // Local knowledge and not a wire field: Encode uses it to choose the name form, and Decode
  // copies it from its argument.
  bool wide = true;
  std::vector<MnemonicEntry> entries;
  void Encode(Writer& w) const;
  // The extra parameter is why this type cannot go through the one-argument decoding used for most
  // messages. It must equal the flag of the request being answered.
  static MnemonicsReply Decode(Reader& r, bool wide);
};
struct FindMnemonicsRequest {
  static constexpr Word32 kCode = kFindMnemonics;
  // A word on the wire but a bool in the reply type, so the caller converts it when decoding the
  // answer.
  Word32 wide = 1;
  std::vector<KindId> items;
  // The flag precedes the counted list. The body matches a ListMessage with one head word, but the
  // flag has a name and a default of 1 here.
  void Encode(Writer& w) const { w.Word(wide); PutList(w, items); }
  static FindMnemonicsRequest Decode(Reader& r);
};
using GetPhysLevelDimsRequest = EmptyMessage<kGetPhysLevelDims>;
using GetPhysLevelDimsReply = ListMessage<ReplyCode(kGetPhysLevelDims), 0, PhysLevelDims, 24>;
struct GetMnemonicsForPortRequest {
  static constexpr Word32 kCode = kGetMnemonicsForPort;
  Word32 wide = 1;
  std::vector<PortQuery> items;
  // Each query is three words, so two queries make 4 + 4 + 24 = 32 bytes with the flag and the
  // count.
  void Encode(Writer& w) const { w.Word(wide); PutList(w, items); }
  static GetMnemonicsForPortRequest Decode(Reader& r);
};
struct MnemonicsForPortReply {
  static constexpr Word32 kCode = ReplyCode(kGetMnemonicsForPort);
  // Has to follow the request's flag, as in MnemonicsReply; a mismatch changes the entry size
  // between 32 and 24 bytes.
  bool wide = true;
  std::vector<PortMnemonic> entries;
  void Encode(Writer& w) const;
  static MnemonicsForPortReply Decode(Reader& r, bool wide);
};
using DeviceSimpleTakeRequest = ListMessage<kDeviceSimpleTake, 2, SimpleTakePair, 8>;  // user, flags
using DeviceSimpleTakeReply = StatusListReply<ReplyCode(kDeviceSimpleTake)>;
using DeviceSimpleStatusRequest = ListMessage<kDeviceSimpleStatus, 0, SimpleStatusItem, 8>;
using GetDeviceLevelsRequest = ListMessage<kGetDeviceLevels, 0, Word32>;
using GetDeviceLevelsReply = ListMessage<ReplyCode(kGetDeviceLevels), 0, DeviceLevels, 12>;
using GetPhysLevelDimsExRequest = EmptyMessage<kGetPhysLevelDimsEx>;
using GetPhysLevelDimsExReply = ListMessage<ReplyCode(kGetPhysLevelDimsEx), 0, PhysLevelDimsEx, 36>;
using SetLogicalSourceRequest = ListMessage<kSetLogicalSource, 0, LogicalSourceItem, 28>;
using MultiStatusReply = StatusListReply<kMultiStatusReply>;                   // 0x3021, 0x302A
using GetMnemonicsExRequest = WordsMessage<kGetMnemonicsEx, 3>;                // table, count, start
using GetMnemonicsStrictExRequest = WordsMessage<kGetMnemonicsStrictEx, 3>;
using MnemonicsExReply = ListMessage<ReplyCode(kGetMnemonicsEx), 1, MnemonicEx, 8>;  // table
using FindMnemonicsExRequest = ListMessage<kFindMnemonicsEx, 1, Word32>;       // table
using PutMnemonicsExRequest = ListMessage<kPutMnemonicsEx, 1, MnemonicEx, 8>;  // table
using PutMnemonicsExReply = ListMessage<kMultiStatusReply, 1, Word32>;         // 0, statuses
using GetMnemonicsForPortExRequest = ListMessage<kGetMnemonicsForPortEx, 1, PortQuery, 12>;
using MnemonicsForPortExReply = ListMessage<ReplyCode(kGetMnemonicsForPortEx), 1, PortMnemonicEx, 20>;
using GetPresetRequest = WordsMessage<kGetPreset, 2>;
using GetPresetReply = ListMessage<ReplyCode(kGetPreset), 0, PresetPair, 12>;
using DevTakeSrcToDstByLevelRequest = ListMessage<kDevTakeSrcToDstByLevel, 1, DevTakeByLevelItem, 20>;
using GetContentsForCategoryRequest = ListMessage<kGetContentsForCategory, 1, Word32>;  // device type
using GetContentsForCategoryReply = ListMessage<ReplyCode(kGetContentsForCategory), 0, CategoryContents, 8>;
using ReservePathsRequest = ListMessage<kReservePaths, 1, WordArray6, 24>;     // header word
using ReservePathsReply = ListMessage<ReplyCode(kReservePaths), 0, WordArray5, 20>;
using GetTielineStatusRequest = WordsMessage<kGetTielineStatus, 2>;            // start, max
using GetTielineStatusReply = ListMessage<ReplyCode(kGetTielineStatus), 1, TielineState, 68>;  // start
using TielineRegisterRequest = EmptyMessage<kTielineRegister>;
using TielineUnregisterRequest = EmptyMessage<kTielineUnregister>;
using GetFileRequest = BytesMessage<kGetFile>;
using GetFileReply = BytesMessage<ReplyCode(kGetFile)>;
// GetFileEx is answered with an error reply carrying the classification of its path.
using GetFileExRequest = BytesMessage<kGetFileEx>;
using SystemStatusRequest = WordsMessage<kSystemStatus, 2>;                    // 1, 0xFFFF
using SystemStatusReply = OpaqueMessage<ReplyCode(kSystemStatus)>;
using UpdatePanelRequest = OpaqueMessage<kUpdatePanel>;
using ChangePanelIDRequest = OpaqueMessage<kChangePanelID>;
using RebootPanelRequest = OpaqueMessage<kRebootPanel>;
using NotifyMnemonicChangeMessage = EmptyMessage<kNotifyMnemonicChange>;
using NotifyDatabaseChangeMessage = EmptyMessage<kNotifyDatabaseChange>;
using RegisterForDBChangesRequest = EmptyMessage<kRegisterForDBChanges>;
using ManualNotifyDataChangeMessage = EmptyMessage<kManualNotifyDataChange>;
using GetOutputsForInputRequest = WordsMessage<kGetOutputsForInput, 2>;        // level, input
struct DeviceSimpleTakeByNameRequest {
  static constexpr Word32 kCode = kDeviceSimpleTakeByName;
  // Set by the caller and sent as it stands; Encode does not derive it from the text. For
  // "CAM1,MON1;CAM2,MON2;" it is 2.
  Word32 pairs = 0;
  // The source comes first here, while the entries of DeviceSimpleStatusByNameReply put the
  // destination first.
  std::string text;  // "src,dst;" pairs
  void Encode(Writer& w) const { w.Word(pairs); w.CountedUtf8(text); }
  static DeviceSimpleTakeByNameRequest Decode(Reader& r);
};
using DeviceSimpleTakeByNameReply = StatusListReply<ReplyCode(kDeviceSimpleTakeByName)>;
// The by-name requests carry device names one byte per character, each ended by "," and the
// last by 0x04 (or by the end of the message).
inline constexpr std::uint8_t kNameListEnd = 0x04;
// Writes only the joined names. Its callers send the count themselves, as
// DevLPRRequestByNameRequest places another word between the two.
void PutNameList(Writer& w, const std::vector<std::string>& names);
// `count` names; a name runs to its separator or the end of the body, never past it.
std::vector<std::string> GetNameList(Reader& r, Word32 count);

struct DeviceSimpleStatusByNameRequest {
  static constexpr Word32 kCode = kDeviceSimpleStatusByName;
  std::vector<std::string> names;
  // The count comes from the vector itself, so it agrees with the names as long as none of them
  // contains a separator.
  void Encode(Writer& w) const { w.Word(static_cast<Word32>(names.size())); PutNameList(w, names); }
  static DeviceSimpleStatusByNameRequest Decode(Reader& r);
};
// The count, then "<destination>,<source>;" per entry, the last ";" replaced by 0x04.
struct DeviceSimpleStatusByNameReply {
  static constexpr Word32 kCode = ReplyCode(kDeviceSimpleStatusByName);
  // Pairs are kept in wire order and duplicates are preserved. Neither string may contain ",", ";"
  // or 0x04, because Decode ends a field at any of them.
  std::vector<std::pair<std::string, std::string>> entries;  // destination, source
  void Encode(Writer& w) const;
  static DeviceSimpleStatusByNameReply Decode(Reader& r);
};
struct DevSetLPRByNameRequest {
  static constexpr Word32 kCode = kDevSetLPRByName;
  // At most 15 bytes of the name reach the wire, the sixteenth being the closing zero. A longer
  // name is cut without an error, so it does not come back whole from Decode.
  std::string user;  // 16 bytes, zero-terminated
  std::vector<NamedLprItem> items;
  void Encode(Writer& w) const;
  static DevSetLPRByNameRequest Decode(Reader& r);
};
using DevSetLPRByNameReply = StatusListReply<ReplyCode(kDevSetLPRByName)>;
struct DevLPRRequestByNameRequest {
  static constexpr Word32 kCode = kDevLPRRequestByName;
  // One level applies to all names in the request; DevSetLPRByNameRequest, by contrast, has a
  // level in each item.
  Word32 vl = 0;
  std::vector<std::string> names;
  void Encode(Writer& w) const;
  static DevLPRRequestByNameRequest Decode(Reader& r);
};
// Per entry: device, virtual level, state code and the holder's user name in 16 bytes.
inline constexpr std::size_t kUserNameBytes = 16;
// Devices come back as numbers although the request gave names, so an entry contains no name to
// match against the request. The user may fill all 16 bytes without a closing zero, and decoding
// still returns it complete.
struct NamedLprEntry { Word32 device = 0, vl = 0, state = 0; std::string user; };
struct DevLPRRequestByNameReply {
  static constexpr Word32 kCode = ReplyCode(kDevLPRRequestByName);
  std::vector<NamedLprEntry> entries;
  void Encode(Writer& w) const;
  static DevLPRRequestByNameReply Decode(Reader& r);
};
using GetSoftwareVersionRequest = WordsMessage<kGetSoftwareVersion, 1>;
using GetSoftwareVersionReply = WordsMessage<ReplyCode(kGetSoftwareVersion), 12>;
using EnumerateFilesRequest = WordsMessage<kEnumerateFiles, 1>;
struct EnumerateFilesReply {
  static constexpr Word32 kCode = ReplyCode(kEnumerateFiles);
  // Paths are sent as counted wide strings, so their length is not limited by a fixed field, and
  // an empty path takes only its count.
  std::vector<std::string> paths;
  void Encode(Writer& w) const;
  static EnumerateFilesReply Decode(Reader& r);
};
using ReadSystemStatusRequest = EmptyMessage<kReadSystemStatus>;
using ReadSystemStatusReply = WordsMessage<ReplyCode(kReadSystemStatus), 4>;
using ErrorReply = WordsMessage<kErrorReply, 1>;                               // status
using AckReply = EmptyMessage<kAckReply>;

// ---- asynchronous messages ----------------------------------------------------------------------
using DevStatusChangeMessage = ListMessage<kDevStatusChange, 0, DevNotifyRecord, 28>;
// Router changes: 24-byte records (0x300C) or 28-byte records with the actual input (0x3102).
struct RtrStatusChangeMessage {
  // A member instead of the static kCode of the other types, because one type serves two codes. It
  // must be set before Encode, as it decides whether actualInput is written.
  Word32 code = kRtrStatusChange;
  std::vector<RtrNotifyRecord> records;
  // Any code other than 0x3102 counts as the short form, so both Encode and Decode fall back to
  // 24-byte records.
  bool Extended() const { return code == kRtrStatusChangeEx; }
  void Encode(Writer& w) const;
  // The code comes from the frame, since the body does not reveal its record size: 168 bytes of
  // records could be seven short or six extended ones.
  static RtrStatusChangeMessage Decode(Reader& r, Word32 code);
};
using TielineStatusChangeMessage = ListMessage<kTielineStatusChange, 0, TielineChange, 72>;

// Decodes the fields of any frame by its code, for checking robustness against any input;
// throws DecodeError when they do not fit.
void DecodeAnyFields(Word32 code, Reader& r);

}  // namespace lx::eecp
