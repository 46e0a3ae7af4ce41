/*
 * Converts message fields to wire bytes and back for the shapes that the generic templates in the
 * header do not cover, and maps a request to the code of its reply. An encoder appends to a Writer
 * and the matching decoder takes from a Reader in the same field order, so the two must change
 * together. Records with names or nested lists have Put and Get overloads, which serve as the
 * element codecs of PutList and GetList. Some layouts depend on something outside the body, a wide
 * flag or the message code, which the caller passes in. DecodeAnyFields picks a decoder by code
 * and drops the result.
 */
#include "Utilities/EECP/EECPMessages.h"

#include <cstring>

namespace lx::eecp {
namespace {

// Requests answered with another message's reply code (the rest use request | 0x80000000).
struct SharedReply {
  Word32 request;
  Word32 reply;
};
// Scanned from the front by ExpectedReplyCode; a request without a row gets its own code with the
// reply bit. A new request that borrows another's reply needs a row here, or its answer would not
// match the expected code.
constexpr SharedReply kSharedReplies[] = {
    {kFindMnemonics, ReplyCode(kGetMnemonics)},
    {kDeviceSimpleStatus, ReplyCode(kDevXPTStatus)},
    {kSetLogicalSource, kMultiStatusReply},
    {kFindMnemonicsEx, ReplyCode(kGetMnemonicsEx)},
    {kPutMnemonicsEx, kMultiStatusReply},
    {kGetMnemonicsStrictEx, ReplyCode(kGetMnemonicsEx)},
    {kDevTakeSrcToDstByLevel, kMultiStatusReply},
    {kTielineRegister, kAckReply},
    {kTielineUnregister, kAckReply},
    {kRtrRegisterEx, ReplyCode(kRtrRegister)},
    {kUpdatePanel, kAckReply},
    {kChangePanelID, kAckReply},
    {kRebootPanel, kAckReply},
    {kNotifyMnemonicChange, kAckReply},
    {kNotifyDatabaseChange, kAckReply},
    {kRegisterForDBChanges, kAckReply},
    {kManualNotifyDataChange, kAckReply},
    {kGetOutputsForInput, ReplyCode(kRtrXPTStatus)},
};

// Takes exactly n bytes and keeps those before the first zero. Eight bytes holding "CAM1" and four
// zeros give "CAM1"; a field without a zero gives all n characters, since the length test stops
// the scan before raw[n].
std::string FixedText(Reader& r, std::size_t n) {
  std::vector<std::uint8_t> raw = r.Raw(n);
  std::size_t len = 0;
  while (len < n && raw[len] != 0) ++len;
  return std::string(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(len));
}

// Starts from n zero bytes, so a short text is padded and a long one is cut at n. A text of n
// bytes or more leaves no closing zero, which FixedText accepts; a caller that needs one shortens
// the text first, as DevSetLPRByNameRequest::Encode does.
void PutFixedText(Writer& w, const std::string& text, std::size_t n) {
  std::vector<std::uint8_t> raw(n, 0);
  std::memcpy(raw.data(), text.data(), std::min(n, text.size()));
  w.Raw(raw);
}

// A name fills 16 bytes in the wide form and 8 in the narrow one, which is where the entry sizes
// given to Count in the two mnemonic decoders come from.
void PutName(Writer& w, const std::string& name, bool wide) {
  if (wide) w.ShortName(name);
  else w.NarrowShortName(name);
}

// Needs the same wide value that PutName was given; nothing here detects the form from the bytes.
std::string GetName(Reader& r, bool wide) { return wide ? r.ShortName() : r.NarrowShortName(); }

}  // namespace

// 0x3013 has a row and gives 0x80003012, while 0x3000 has none and gives 0x80003000. Since several
// requests share one code, the reply code alone does not say which request was answered; the
// caller has to remember that.
Word32 ExpectedReplyCode(Word32 request) {
  for (const SharedReply& s : kSharedReplies)
    if (s.request == request) return s.reply;
  return ReplyCode(request);
}

// The name carries its own length, so entries vary in size. The least is 8 bytes: the id and the
// count of an empty name.
void Put(Writer& w, const MnemonicEx& e) { w.Word(e.id); w.CountedUtf8(e.name); }
void Get(Reader& r, MnemonicEx& e) { e.id = r.Word(); e.name = r.CountedUtf8(); }

void Put(Writer& w, const PortMnemonicEx& e) {
  w.Words(std::array{e.physLevel, e.port, e.direction, e.deviceId});
  w.CountedUtf8(e.name);
}
void Get(Reader& r, PortMnemonicEx& e) {
  // Separate assignments fix the order of the reads; as arguments of one call they could be
  // evaluated in any order.
  e.physLevel = r.Word(); e.port = r.Word(); e.direction = r.Word(); e.deviceId = r.Word();
  e.name = r.CountedUtf8();
}

// Each list has its own count, so either may be empty. A device with source levels 1 and 2 and no
// destination levels takes five words: device, 2, 1, 2, 0.
void Put(Writer& w, const DeviceLevels& e) {
  w.Word(e.device);
  PutList(w, e.srcLevels);
  PutList(w, e.dstLevels);
}
void Get(Reader& r, DeviceLevels& e) {
  e.device = r.Word();
  e.srcLevels = GetList<Word32>(r, 4);
  e.dstLevels = GetList<Word32>(r, 4);
}

void Put(Writer& w, const PhysLevelDimsEx& e) {
  w.Words(std::array{e.routerId, e.levelId, e.levelNumber});
  // The name has a variable length and sits in the middle, so the five words behind it have no
  // fixed offset and can be read only once the name has been consumed.
  w.CountedWide(e.name);
  w.Words(std::array{e.signalType, e.firstIn, e.lastIn, e.firstOut, e.lastOut});
}
void Get(Reader& r, PhysLevelDimsEx& e) {
  e.routerId = r.Word(); e.levelId = r.Word(); e.levelNumber = r.Word();
  e.name = r.CountedWide();
  e.signalType = r.Word(); e.firstIn = r.Word(); e.lastIn = r.Word();
  e.firstOut = r.Word(); e.lastOut = r.Word();
}

void Put(Writer& w, const CategoryContents& e) { w.Word(e.categoryId); PutList(w, e.devices); }
void Get(Reader& r, CategoryContents& e) {
  e.categoryId = r.Word();
  // 8 is the smallest device entry: a 4-byte id and the 4-byte count of an empty name.
  e.devices = GetList<MnemonicEx>(r, 8);
}

// The name goes out as 16 raw bytes without a count. With 13 words behind it an entry is 16 + 52 =
// 68 bytes, the item size GetTielineStatusReply states.
void Put(Writer& w, const TielineState& e) { w.Raw(e.name); w.Words(e.words); }
void Get(Reader& r, TielineState& e) {
  std::vector<std::uint8_t> name = r.Raw(16);
  // All 16 bytes are kept, zeros included, unlike FixedText. The destination array holds exactly
  // 16, so the size asked of Raw must not grow without it.
  std::copy(name.begin(), name.end(), e.name.begin());
  // Resolves to the std::array overload, which reads 13 words because that is the array's size.
  Get(r, e.words);
}

void Put(Writer& w, const TielineChange& e) { w.Word(e.id); w.Raw(e.name); w.Words(e.words); }
void Get(Reader& r, TielineChange& e) {
  e.id = r.Word();
  std::vector<std::uint8_t> name = r.Raw(16);
  std::copy(name.begin(), name.end(), e.name.begin());
  Get(r, e.words);
}

GetMnemonicsRequest GetMnemonicsRequest::Decode(Reader& r) {
  GetMnemonicsRequest m;
  m.kind = r.Word(); m.wide = r.Word(); m.maxCount = r.Word(); m.start = r.Word();
  return m;
}

// The wide flag itself is not sent, so the receiver must know the form from its own request.
void MnemonicsReply::Encode(Writer& w) const {
  w.Word(static_cast<Word32>(entries.size()));
  for (const MnemonicEntry& e : entries) {
    w.Word(e.kind);
    w.Word(e.id);
    PutName(w, e.name, wide);
  }
}

MnemonicsReply MnemonicsReply::Decode(Reader& r, bool wide) {
  MnemonicsReply m;
  m.wide = wide;
  // Two words plus the name: 8 + 16 = 24 bytes wide, 8 + 8 = 16 narrow. With the wrong flag the
  // second entry would already be read from the wrong offset.
  m.entries.resize(r.Count(wide ? 24 : 16));
  for (MnemonicEntry& e : m.entries) {
    e.kind = r.Word();
    e.id = r.Word();
    e.name = GetName(r, wide);
  }
  return m;
}

FindMnemonicsRequest FindMnemonicsRequest::Decode(Reader& r) {
  FindMnemonicsRequest m;
  m.wide = r.Word();
  m.items = GetList<KindId>(r);
  return m;
}

GetMnemonicsForPortRequest GetMnemonicsForPortRequest::Decode(Reader& r) {
  GetMnemonicsForPortRequest m;
  m.wide = r.Word();
  m.items = GetList<PortQuery>(r);
  return m;
}

void MnemonicsForPortReply::Encode(Writer& w) const {
  w.Word(static_cast<Word32>(entries.size()));
  for (const PortMnemonic& e : entries) {
    w.Words(std::array{e.physLevel, e.port, e.direction, e.deviceId});
    PutName(w, e.name, wide);
  }
}

MnemonicsForPortReply MnemonicsForPortReply::Decode(Reader& r, bool wide) {
  MnemonicsForPortReply m;
  m.wide = wide;
  // Four words plus the name: 16 + 16 = 32 bytes wide, 16 + 8 = 24 narrow.
  m.entries.resize(r.Count(wide ? 32 : 24));
  for (PortMnemonic& e : m.entries) {
    e.physLevel = r.Word(); e.port = r.Word(); e.direction = r.Word(); e.deviceId = r.Word();
    e.name = GetName(r, wide);
  }
  return m;
}

DeviceSimpleTakeByNameRequest DeviceSimpleTakeByNameRequest::Decode(Reader& r) {
  DeviceSimpleTakeByNameRequest m;
  m.pairs = r.Word();
  // The text is kept whole; it is neither split here nor compared with the pair count.
  m.text = r.CountedUtf8();
  return m;
}

// Writes no count, so the caller sends that first. The names "CAM1" and "VTR" become "CAM1,VTR"
// and a 0x04 byte. A name must not contain a comma or 0x04, because GetNameList would end it
// there.
void PutNameList(Writer& w, const std::vector<std::string>& names) {
  std::vector<std::uint8_t> raw;
  for (const std::string& name : names) {
    raw.insert(raw.end(), name.begin(), name.end());
    raw.push_back(',');
  }
  // Turns the comma after the last name into the end mark. The test is needed because an empty
  // list has no last byte; it then writes nothing.
  if (!raw.empty()) raw.back() = kNameListEnd;
  w.Raw(raw);
}

std::vector<std::string> GetNameList(Reader& r, Word32 count) {
  std::vector<std::string> names;
  // Each pass takes at least one byte, so the length of the body bounds the loop however large the
  // count is. A count of 0 reads nothing.
  while (names.size() < count && r.Remaining() > 0) {
    std::string name;
    for (;;) {
      if (r.Remaining() == 0) break;
      const std::uint8_t c = r.Raw(1)[0];
      // Both marks just end the current name; 0x04 does not end the list, the count does.
      if (c == ',' || c == kNameListEnd) break;
      name.push_back(static_cast<char>(c));
    }
    names.push_back(std::move(name));
  }
  // Reached with too few names when the body ran out first: a count of 2 with "CAM1" and 0x04
  // yields one name and throws.
  if (names.size() < count) throw DecodeError("client-protocol name list ends before its count");
  return names;
}

DeviceSimpleStatusByNameRequest DeviceSimpleStatusByNameRequest::Decode(Reader& r) {
  DeviceSimpleStatusByNameRequest m;
  const Word32 count = r.Word();
  m.names = GetNameList(r, count);
  return m;
}

// Two entries, MON1 fed by CAM1 and MON2 by VTR, become "MON1,CAM1;MON2,VTR" and 0x04 after a
// count of 2. With no entries only the count 0 is sent.
void DeviceSimpleStatusByNameReply::Encode(Writer& w) const {
  w.Word(static_cast<Word32>(entries.size()));
  std::vector<std::uint8_t> raw;
  for (const auto& [dst, src] : entries) {
    raw.insert(raw.end(), dst.begin(), dst.end());
    raw.push_back(',');
    raw.insert(raw.end(), src.begin(), src.end());
    raw.push_back(';');
  }
  if (!raw.empty()) raw.back() = kNameListEnd;
  w.Raw(raw);
}

DeviceSimpleStatusByNameReply DeviceSimpleStatusByNameReply::Decode(Reader& r) {
  DeviceSimpleStatusByNameReply m;
  const Word32 count = r.Word();
  while (m.entries.size() < count && r.Remaining() > 0) {
    std::string fields[2];
    for (std::string& field : fields) {
      while (r.Remaining() > 0) {
        const std::uint8_t c = r.Raw(1)[0];
        // Any of the three marks ends either field, so a text becomes destination or source by its
        // position alone. If the body ends after the destination, the source stays empty and the
        // entry still counts.
        if (c == ',' || c == ';' || c == kNameListEnd) break;
        field.push_back(static_cast<char>(c));
      }
    }
    m.entries.emplace_back(std::move(fields[0]), std::move(fields[1]));
  }
  if (m.entries.size() < count) throw DecodeError("client-protocol name list ends before its count");
  return m;
}

void DevSetLPRByNameRequest::Encode(Writer& w) const {
  // Cutting to 15 bytes leaves at least one zero in the 16-byte field, so the user name is always
  // terminated. The device name below may use all 8 of its bytes.
  PutFixedText(w, user.substr(0, 15), 16);
  w.Word(static_cast<Word32>(items.size()));
  for (const NamedLprItem& item : items) {
    w.Word(item.operation);
    PutFixedText(w, item.device, 8);
    w.Word(item.vl);
  }
}

DevSetLPRByNameRequest DevSetLPRByNameRequest::Decode(Reader& r) {
  DevSetLPRByNameRequest m;
  m.user = FixedText(r, 16);
  // An item is 4 + 8 + 4 = 16 bytes: operation, device name, level.
  m.items.resize(r.Count(16));
  for (NamedLprItem& item : m.items) {
    item.operation = r.Word();
    item.device = FixedText(r, 8);
    item.vl = r.Word();
  }
  return m;
}

void DevLPRRequestByNameRequest::Encode(Writer& w) const {
  w.Word(static_cast<Word32>(names.size()));
  w.Word(vl);
  PutNameList(w, names);
}

DevLPRRequestByNameRequest DevLPRRequestByNameRequest::Decode(Reader& r) {
  DevLPRRequestByNameRequest m;
  // The level stands between the count and the names, so the count is held until the level has
  // been read.
  const Word32 count = r.Word();
  m.vl = r.Word();
  m.names = GetNameList(r, count);
  return m;
}

void DevLPRRequestByNameReply::Encode(Writer& w) const {
  w.Word(static_cast<Word32>(entries.size()));
  for (const NamedLprEntry& e : entries) {
    w.Words(std::array{e.device, e.vl, e.state});
    PutFixedText(w, e.user, kUserNameBytes);
  }
}

DevLPRRequestByNameReply DevLPRRequestByNameReply::Decode(Reader& r) {
  DevLPRRequestByNameReply m;
  // Three words and the user field: 12 + 16 = 28 bytes per entry.
  m.entries.resize(r.Count(12 + kUserNameBytes));
  for (NamedLprEntry& e : m.entries) {
    e.device = r.Word(); e.vl = r.Word(); e.state = r.Word();
    e.user = FixedText(r, kUserNameBytes);
  }
  return m;
}

void EnumerateFilesReply::Encode(Writer& w) const {
  w.Word(static_cast<Word32>(paths.size()));
  for (const std::string& p : paths) w.CountedWide(p);
}

EnumerateFilesReply EnumerateFilesReply::Decode(Reader& r) {
  EnumerateFilesReply m;
  // 4 bytes is the least a path can take: the count of an empty one.
  m.paths.resize(r.Count(4));
  for (std::string& p : m.paths) p = r.CountedWide();
  return m;
}

void RtrStatusChangeMessage::Encode(Writer& w) const {
  w.Word(static_cast<Word32>(records.size()));
  for (const RtrNotifyRecord& rec : records) {
    w.Words(std::array{rec.type, rec.physLevel, rec.port, rec.otherPort});
    // Must agree with the entry size chosen in Decode; the 0x300C form omits this word altogether
    // instead of sending it as zero.
    if (Extended()) w.Word(rec.actualInput);
    w.Words(std::array{rec.userId, rec.status});
  }
}

RtrStatusChangeMessage RtrStatusChangeMessage::Decode(Reader& r, Word32 code) {
  RtrStatusChangeMessage m;
  m.code = code;
  // The code has to be stored before this line, because Extended() reads it: seven words, 28
  // bytes, for 0x3102 and six words, 24 bytes, otherwise.
  m.records.resize(r.Count(m.Extended() ? 28 : 24));
  for (RtrNotifyRecord& rec : m.records) {
    rec.type = r.Word(); rec.physLevel = r.Word(); rec.port = r.Word(); rec.otherPort = r.Word();
    if (m.Extended()) rec.actualInput = r.Word();
    rec.userId = r.Word(); rec.status = r.Word();
  }
  return m;
}

// Decoded values are discarded; the result is only whether a DecodeError escapes. Bytes left over
// after the fields are not looked at.
void DecodeAnyFields(Word32 code, Reader& r) {
  switch (code) {
// Fits types whose Decode takes only the reader. Case labels must differ, so a reply shared by
// several requests is listed once, under its own code.
#define LX_EECP_DECODE(c, T) case c: T::Decode(r); break;
    LX_EECP_DECODE(kDevTake, DevTakeRequest)
    LX_EECP_DECODE(kRtrTake, RtrTakeRequest)
    LX_EECP_DECODE(kSetDevLPR, SetDevLPRRequest)
    LX_EECP_DECODE(kSetRtrLPR, SetRtrLPRRequest)
    LX_EECP_DECODE(kDevRegister, DevRegisterRequest)
    LX_EECP_DECODE(kRtrRegister, RtrRegisterRequest)
    LX_EECP_DECODE(kRtrRegisterEx, RtrRegisterExRequest)
    LX_EECP_DECODE(kDevXPTStatus, DevXPTStatusRequest)
    LX_EECP_DECODE(kPreviousSource, PreviousSourceRequest)
    LX_EECP_DECODE(kRtrXPTStatus, RtrXPTStatusRequest)
    LX_EECP_DECODE(kRtrXPTStatusEx, RtrXPTStatusExRequest)
    LX_EECP_DECODE(kDevLPRStatus, DevLPRStatusRequest)
    LX_EECP_DECODE(kRtrLPRStatus, RtrLPRStatusRequest)
    LX_EECP_DECODE(kSalvo, SalvoRequest)
    LX_EECP_DECODE(kDevFreeSource, DevFreeSourceRequest)
    LX_EECP_DECODE(kGetMnemonics, GetMnemonicsRequest)
    LX_EECP_DECODE(kFindMnemonics, FindMnemonicsRequest)
    LX_EECP_DECODE(kGetMnemonicsForPort, GetMnemonicsForPortRequest)
    LX_EECP_DECODE(kDeviceSimpleTake, DeviceSimpleTakeRequest)
    LX_EECP_DECODE(kDeviceSimpleStatus, DeviceSimpleStatusRequest)
    LX_EECP_DECODE(kGetDeviceLevels, GetDeviceLevelsRequest)
    LX_EECP_DECODE(kSetLogicalSource, SetLogicalSourceRequest)
    LX_EECP_DECODE(kGetMnemonicsEx, GetMnemonicsExRequest)
    LX_EECP_DECODE(kGetMnemonicsStrictEx, GetMnemonicsStrictExRequest)
    LX_EECP_DECODE(kFindMnemonicsEx, FindMnemonicsExRequest)
    LX_EECP_DECODE(kPutMnemonicsEx, PutMnemonicsExRequest)
    LX_EECP_DECODE(kGetMnemonicsForPortEx, GetMnemonicsForPortExRequest)
    LX_EECP_DECODE(kGetPreset, GetPresetRequest)
    LX_EECP_DECODE(kDevTakeSrcToDstByLevel, DevTakeSrcToDstByLevelRequest)
    LX_EECP_DECODE(kGetContentsForCategory, GetContentsForCategoryRequest)
    LX_EECP_DECODE(kReservePaths, ReservePathsRequest)
    LX_EECP_DECODE(kGetTielineStatus, GetTielineStatusRequest)
    LX_EECP_DECODE(kGetFile, GetFileRequest)
    LX_EECP_DECODE(kGetFileEx, GetFileExRequest)
    LX_EECP_DECODE(kSystemStatus, SystemStatusRequest)
    LX_EECP_DECODE(kGetOutputsForInput, GetOutputsForInputRequest)
    LX_EECP_DECODE(kDeviceSimpleTakeByName, DeviceSimpleTakeByNameRequest)
    LX_EECP_DECODE(kDeviceSimpleStatusByName, DeviceSimpleStatusByNameRequest)
    LX_EECP_DECODE(kDevSetLPRByName, DevSetLPRByNameRequest)
    LX_EECP_DECODE(kDevLPRRequestByName, DevLPRRequestByNameRequest)
    LX_EECP_DECODE(kGetSoftwareVersion, GetSoftwareVersionRequest)
    LX_EECP_DECODE(kEnumerateFiles, EnumerateFilesRequest)
    LX_EECP_DECODE(kDevStatusChange, DevStatusChangeMessage)
    LX_EECP_DECODE(kTielineStatusChange, TielineStatusChangeMessage)
    LX_EECP_DECODE(kErrorReply, ErrorReply)
    LX_EECP_DECODE(ReplyCode(kDevTake), DevTakeReply)
    LX_EECP_DECODE(ReplyCode(kDevXPTStatus), DevXPTStatusReply)
    LX_EECP_DECODE(ReplyCode(kRtrXPTStatus), RtrXPTStatusReply)
    LX_EECP_DECODE(ReplyCode(kRtrXPTStatusEx), RtrXPTStatusExReply)
    LX_EECP_DECODE(ReplyCode(kDevLPRStatus), DevLPRStatusReply)
    LX_EECP_DECODE(ReplyCode(kSalvo), SalvoReply)
    LX_EECP_DECODE(ReplyCode(kGetPhysLevelDims), GetPhysLevelDimsReply)
    LX_EECP_DECODE(ReplyCode(kGetDeviceLevels), GetDeviceLevelsReply)
    LX_EECP_DECODE(ReplyCode(kGetPhysLevelDimsEx), GetPhysLevelDimsExReply)
    LX_EECP_DECODE(ReplyCode(kGetMnemonicsEx), MnemonicsExReply)
    LX_EECP_DECODE(ReplyCode(kGetMnemonicsForPortEx), MnemonicsForPortExReply)
    LX_EECP_DECODE(ReplyCode(kGetPreset), GetPresetReply)
    LX_EECP_DECODE(ReplyCode(kGetContentsForCategory), GetContentsForCategoryReply)
    LX_EECP_DECODE(ReplyCode(kReservePaths), ReservePathsReply)
    LX_EECP_DECODE(ReplyCode(kGetTielineStatus), GetTielineStatusReply)
    LX_EECP_DECODE(ReplyCode(kGetFile), GetFileReply)
    LX_EECP_DECODE(ReplyCode(kDeviceSimpleStatusByName), DeviceSimpleStatusByNameReply)
    LX_EECP_DECODE(ReplyCode(kDevLPRRequestByName), DevLPRRequestByNameReply)
    LX_EECP_DECODE(ReplyCode(kGetSoftwareVersion), GetSoftwareVersionReply)
    LX_EECP_DECODE(ReplyCode(kEnumerateFiles), EnumerateFilesReply)
    LX_EECP_DECODE(ReplyCode(kReadSystemStatus), ReadSystemStatusReply)
    LX_EECP_DECODE(kMultiStatusReply, MultiStatusReply)
#undef LX_EECP_DECODE
    case kRtrStatusChange:
    // Handled outside the macro because the decoder also needs the code to choose the record size.
    case kRtrStatusChangeEx:
      RtrStatusChangeMessage::Decode(r, code);
      break;
    // The frame does not say which name form it holds, so both are tried. A failed wide attempt is
    // swallowed, while a failed narrow one reaches the caller. One wide entry makes 4 + 24 = 28
    // bytes and the narrow reading needs only 20, so a complete wide reply is long enough for
    // both.
    case ReplyCode(kGetMnemonics): {
      Reader wide = r;
      try { MnemonicsReply::Decode(wide, true); } catch (const DecodeError&) {}
      MnemonicsReply::Decode(r, false);
      break;
    }
    // Same double attempt as for the plain mnemonics reply, with 32 and 24 bytes per entry.
    case ReplyCode(kGetMnemonicsForPort): {
      Reader wide = r;
      try { MnemonicsForPortReply::Decode(wide, true); } catch (const DecodeError&) {}
      MnemonicsForPortReply::Decode(r, false);
      break;
    }
    // A code without a case returns normally with the reader untouched, so the absence of an
    // exception does not mean the code is known.
    default:
      break;
  }
}

}  // namespace lx::eecp
