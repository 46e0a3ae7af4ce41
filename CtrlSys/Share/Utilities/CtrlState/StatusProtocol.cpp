/*
 * Turns controller-status messages into big-endian bytes and back. A builder starts with a
 * four-word header whose length is still 0, appends its body and calls SetLength last; replies
 * carry the request's sequence as their first body word. The message readers check sizes before
 * they take a word and return no value when a message is too short for what it announces. Fault
 * texts travel as counted UTF-16 units, with helpers that cut them to fit one datagram. The
 * functions share no state.
 */
#include "Utilities/CtrlState/StatusProtocol.h"

#include <algorithm>

#include "Platform/Text/TextCodec.h"

namespace lx::ctrlstatus {
namespace {

// Overwrites the zero that StartMessage left in bytes 8 to 11; a size of 300 gives 00 00 01 2C. It
// has to follow the last append, since MessageBytes cuts off whatever lies beyond the length.
void SetLength(Bytes& message) {
  const auto length = static_cast<std::uint32_t>(message.size());
  message[8] = static_cast<std::uint8_t>(length >> 24);
  message[9] = static_cast<std::uint8_t>(length >> 16);
  message[10] = static_cast<std::uint8_t>(length >> 8);
  message[11] = static_cast<std::uint8_t>(length);
}

Bytes StartMessage(std::uint32_t sourceId, std::uint32_t sequence, std::uint32_t code) {
  Bytes out;
  out.reserve(64);
  AppendWord(out, sourceId);
  AppendWord(out, sequence);
  AppendWord(out, 0);  // length, set when the message is complete
  AppendWord(out, code);
  return out;
}

// The count is in UTF-16 units, not bytes: "AB" becomes 00 00 00 02 00 41 00 42.
void AppendCountedWide(Bytes& out, const std::u16string& units) {
  AppendWord(out, static_cast<std::uint32_t>(units.size()));
  for (const char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
    out.push_back(static_cast<std::uint8_t>(unit));
  }
}

void AppendFaultRecord(Bytes& out, const LxControllerFault& fault) {
  AppendCountedWide(out, Utf8ToUtf16(fault.GetTypeName()));
  AppendCountedWide(out, Utf8ToUtf16(fault.GetDescription()));
}

// Reads counted wide text at offset, advancing it; false when it runs past the end.
bool ReadCountedWide(ByteView data, std::size_t& offset, std::string& text) {
  // Testing the offset first keeps the subtraction from wrapping.
  if (offset > data.size() || data.size() - offset < 4) return false;
  const std::uint32_t count = WordAt(data, offset);
  offset += 4;
  // The remaining bytes are halved rather than the count doubled, because 0x80000000 doubled in 32
  // bits is 0 and would pass. The test also has to come before the text is allocated.
  if (count > (data.size() - offset) / 2) return false;
  std::u16string units(count, u'\0');
  for (std::uint32_t i = 0; i < count; ++i) {
    units[i] = static_cast<char16_t>((data[offset] << 8) | data[offset + 1]);
    offset += 2;
  }
  text = Utf16ToUtf8(units);
  return true;
}

// The bytes that belong to the message: its length word bounds the data when it is smaller.
ByteView MessageBytes(ByteView data) {
  if (data.size() < kHeaderSize) return data;
  const std::uint32_t length = WordAt(data, 8);
  // Length 36 with 40 bytes at hand gives the first 36; length 100 leaves the 40 as they are.
  return length < data.size() ? data.first(length) : data;
}

// Cuts units to at most limit, not splitting a surrogate pair.
void CutUnits(std::u16string& units, std::size_t limit) {
  if (units.size() <= limit) return;
  // With limit 5 and a high surrogate in units[4], 4 units stay, because its second half would be
  // cut away.
  if (limit > 0 && units[limit - 1] >= 0xD800 && units[limit - 1] <= 0xDBFF) --limit;
  units.resize(limit);
}

// Cuts the two texts of a fault to at most `limit` units together: the description first, the
// type name only when it alone is longer. True when something was cut.
bool CutTexts(std::u16string& type, std::u16string& description, std::size_t limit) {
  if (type.size() + description.size() <= limit) return false;
  // With limit 200, texts of 10 and 300 units become 10 and 190; a type of 250 becomes 200 and the
  // description empty. Cutting the type first also keeps limit - type.size() from wrapping.
  CutUnits(type, limit);
  CutUnits(description, limit - type.size());
  return true;
}

void PutWord(Bytes& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

constexpr std::size_t kRecordCounts = 8;  // the two count words of a fault record

// The count and the fault records that fit one datagram (a receiver drops a longer one), the
// major faults first. A record that does not fit whole has its texts cut to the room left; when
// faults are left out all the same, a word after the records says how many.
void AppendFaultsThatFit(Bytes& out, const std::vector<LxControllerFault>& faults) {
  std::vector<const LxControllerFault*> order;
  for (const auto& fault : faults) order.push_back(&fault);
  // The partition is stable, so the given order holds within the major faults and within the
  // others.
  std::stable_partition(order.begin(), order.end(), [](const auto* f) { return IsMajorOnItsOwn(GetFaultType(*f)); });
  const std::size_t countAt = out.size();
  AppendWord(out, 0);
  std::uint32_t listed = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Holding back 4 bytes for every fault but the last means that the word for left-out faults
    // still fits when a later one ends the loop.
    const std::size_t reserve = i + 1 < order.size() ? 4 : 0;  // for the word of faults left out
    const std::size_t room = kMaxDatagram - std::min(kMaxDatagram, out.size() + reserve);
    if (room <= kRecordCounts) break;
    std::u16string type = Utf8ToUtf16(order[i]->GetTypeName());
    std::u16string description = Utf8ToUtf16(order[i]->GetDescription());
    // A room of 58 or 59 bytes leaves 25 units for both texts after the two counts.
    const std::size_t limit = (room - kRecordCounts) / 2;
    // A cut type name would name another type; only one too long for any reply is cut.
    if (type.size() > limit && listed > 0) break;
    CutTexts(type, description, limit);
    AppendCountedWide(out, type);
    AppendCountedWide(out, description);
    ++listed;
  }
  PutWord(out, countAt, listed);
  // ReadVerboseFaults recognises this word by the bytes left after the records, so it is written
  // just when faults were left out.
  if (listed < order.size()) AppendWord(out, static_cast<std::uint32_t>(order.size() - listed));
}

// Echoes the request's source id and sequence, so that the asker can match the answer; the
// sequence in the header is the replier's own. The echoed one takes offset 16, so what the callers
// append starts at 20.
Bytes StartReply(const Header& request, std::uint32_t sequence, std::uint32_t code) {
  Bytes out = StartMessage(request.sourceId, sequence, code);
  AppendWord(out, request.sequence);
  return out;
}

}  // namespace

void AppendWord(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Does no bounds check: the caller makes sure that the four bytes from offset lie within data.
std::uint32_t WordAt(ByteView data, std::size_t offset) {
  return (static_cast<std::uint32_t>(data[offset]) << 24) |
         (static_cast<std::uint32_t>(data[offset + 1]) << 16) |
         (static_cast<std::uint32_t>(data[offset + 2]) << 8) | data[offset + 3];
}

std::optional<Header> ReadHeader(ByteView data) {
  if (data.size() < kHeaderSize) return std::nullopt;
  return Header{WordAt(data, 0), WordAt(data, 4), WordAt(data, 8), WordAt(data, 12)};
}

// Measures in UTF-16 units, as the texts are sent, and leaves the fault untouched when they fit.
bool FitFaultToDatagram(LxControllerFault& fault) {
  std::u16string type = Utf8ToUtf16(fault.GetTypeName());
  std::u16string description = Utf8ToUtf16(fault.GetDescription());
  if (!CutTexts(type, description, kMaxFaultTextUnits)) return false;
  fault.SetTypeName(Utf16ToUtf8(type));
  fault.SetDescription(Utf16ToUtf8(description));
  return true;
}

// Writes both texts whole; cutting them to size is left to FitFaultToDatagram, which has to run
// before.
Bytes BuildFaultRequest(std::uint32_t code, std::uint32_t sequence, const LxControllerFault& fault) {
  Bytes out = StartMessage(kSourceId, sequence, code);
  AppendFaultRecord(out, fault);
  SetLength(out);
  return out;
}

Bytes BuildForceRequest(std::uint32_t sequence, std::uint32_t value) {
  Bytes out = StartMessage(kSourceId, sequence, kForceController);
  AppendWord(out, value);
  SetLength(out);
  return out;
}

Bytes BuildStatusQuery(std::uint32_t sequence, std::uint32_t kind) {
  Bytes out = StartMessage(kSourceId, sequence, kStatusQuery);
  AppendWord(out, kind);
  SetLength(out);
  return out;
}

std::string BuildClientNameXml(std::uint16_t port, const std::string& clientName) {
  std::string name;
  // One byte per unit matches the Latin-1 decoding in OnXmlNode: U+00E9 goes out as the byte E9
  // and comes back as U+00E9.
  for (const char16_t unit : Utf8ToUtf16(clientName)) name += static_cast<char>(unit & 0xFF);
  return "<?xml version=\"1.0\"?><LxClientConnection><ClientAddress>127.0.0.1</ClientAddress><Port>" +
         std::to_string(port) + "</Port><ClientName>" + name + "</ClientName></LxClientConnection>";
}

Bytes BuildClientNameRequest(std::uint32_t sequence, const std::string& xml) {
  Bytes out = StartMessage(kSourceId, sequence, kClientName);
  out.insert(out.end(), xml.begin(), xml.end());
  // ProcessClientName takes the text up to this zero, which is counted in the length.
  out.push_back(0);
  SetLength(out);
  return out;
}

std::optional<LxControllerFault> ReadFaultRecord(ByteView data, std::size_t offset) {
  const ByteView message = MessageBytes(data);
  std::string type;
  std::string description;
  if (!ReadCountedWide(message, offset, type) || !ReadCountedWide(message, offset, description)) {
    return std::nullopt;
  }
  return LxControllerFault(std::move(type), std::move(description));
}

std::optional<StatusReply> ReadStatusReply(ByteView data) {
  const auto header = ReadHeader(data);
  // Both the bytes received and the length word must cover the fixed fields, as either may be the
  // shorter.
  if (!header || header->code != kStatusReply || data.size() < kPlainStatusLength ||
      header->length < kPlainStatusLength) {
    return std::nullopt;
  }
  // The activity word is inverted: 0 means active. Health counts as good only when its word is
  // exactly 1.
  return StatusReply{WordAt(data, 20), WordAt(data, 24) == 1, WordAt(data, 28) == 0, WordAt(data, 32)};
}

std::optional<VerboseFaults> ReadVerboseFaults(ByteView data) {
  const auto reply = ReadStatusReply(data);
  const ByteView message = MessageBytes(data);
  if (!reply || reply->kind != kVerboseQuery || message.size() < kPlainStatusLength + 4) {
    return std::nullopt;
  }
  const std::uint32_t count = WordAt(message, kPlainStatusLength);
  VerboseFaults result;
  std::size_t offset = kPlainStatusLength + 4;
  // The count sizes nothing in advance; one larger than the records present ends in a failed read
  // and no result.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string type;
    std::string description;
    if (!ReadCountedWide(message, offset, type) || !ReadCountedWide(message, offset, description)) {
      return std::nullopt;
    }
    result.listed.emplace_back(std::move(type), std::move(description));
  }
  if (message.size() - offset >= 4) result.leftOut = WordAt(message, offset);
  return result;
}

Bytes BuildAck(const Header& request, std::uint32_t sequence) {
  Bytes out = StartReply(request, sequence, kAckReply);
  SetLength(out);
  return out;
}

Bytes BuildErrorReply(const Header& request, std::uint32_t sequence, std::uint32_t errorCode) {
  Bytes out = StartReply(request, sequence, kErrorReply);
  AppendWord(out, errorCode);
  SetLength(out);
  return out;
}

// After the 16-byte header come the request's sequence at 16, kind at 20, health at 24, activity
// at 28 and severity at 32. With faults null the reply ends at 36 bytes; otherwise the fault count
// stands there and the records follow.
Bytes BuildStatusReplyMessage(const Header& request, std::uint32_t sequence, std::uint32_t kind,
                              bool healthy, bool active, bool majorFault,
                              const std::vector<LxControllerFault>* faults) {
  Bytes out = StartReply(request, sequence, kStatusReply);
  AppendWord(out, kind);
  AppendWord(out, healthy ? 1 : 0);
  AppendWord(out, active ? 0 : 1);
  AppendWord(out, majorFault ? kSeverityMajor : 0);
  if (faults != nullptr) AppendFaultsThatFit(out, *faults);
  SetLength(out);
  return out;
}

}  // namespace lx::ctrlstatus
