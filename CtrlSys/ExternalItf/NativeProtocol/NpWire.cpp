/*
 * Cuts incoming bytes into frames, takes requests apart and builds replies. NpFrameReader::Feed
 * queues candidates and Next hands them out in order; CheckFrame then decides whether a candidate
 * has a usable shape before RequestParameter and SplitFields read its contents. In the other
 * direction NpMessage collects a command and fields within a fixed size, and Finish adds the
 * header, checksum and EOT.
 */
#include "ExternalItf/NativeProtocol/NpWire.h"

#include <limits>

namespace lx::np {

// Adding the result to the sum of the bytes gives 0 modulo 256: 'N' and '0' sum to 0x7E, so their
// checksum is 0x82.
std::uint8_t Checksum(std::string_view bytes) {
  std::uint8_t sum = 0;
  for (const char c : bytes) sum = static_cast<std::uint8_t>(sum + static_cast<unsigned char>(c));
  return static_cast<std::uint8_t>(-sum);
}

std::uint16_t CheckFrame(std::string_view frame) {
  // The length test must come first, since the fixed positions below are read without further
  // checks.
  if (frame.size() < kMinFrame || frame.size() > kMaxFrame) return 0;
  const auto address = static_cast<unsigned char>(frame[2]);
  if (frame[0] != kSoh || frame[1] != kProtocol || address < 0x21 || address > 0x7E || frame.back() != kEot) return 0;
  return CommandKey(frame[3], frame[4]);
}

// The eight bytes of kMinFrame are five of head, two of checksum and the EOT. Only one TAB is
// removed, so an empty first field survives. The result is a view into the frame and must not
// outlive it.
std::string_view RequestParameter(std::string_view frame) {
  if (frame.size() < kMinFrame) return {};
  std::string_view parameter = frame.substr(5, frame.size() - kMinFrame);
  if (!parameter.empty() && parameter.front() == kTab) parameter.remove_prefix(1);
  return parameter;
}

Field ReadField(std::string_view slice) {
  const std::size_t tab = slice.find(kTab);
  // Without a TAB the offset lies one past the end, which tells SplitFields to stop. A trailing
  // TAB gives an offset equal to the size instead, so "A" plus TAB yields "A" and an empty field,
  // and an empty parameter yields one empty field.
  if (tab == std::string_view::npos) return {std::string(slice), slice.size() + 1};
  return {std::string(slice.substr(0, tab)), tab + 1};
}

std::vector<std::string> SplitFields(std::string_view parameter) {
  std::vector<std::string> fields;
  for (;;) {
    Field field = ReadField(parameter);
    fields.push_back(std::move(field.text));
    if (field.next > parameter.size()) return fields;
    parameter.remove_prefix(field.next);
  }
}

namespace {
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // Letters are valued first and refused here when the base is 10.
  return value < base ? value : -1;
}

std::uint32_t ParsePrefix(std::string_view text, int base) {
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) break;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Checking after every digit keeps the 64-bit value from overflowing however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(value);
}

// Fills from the right, so digits beyond the width are lost: 0x1AB at width 2 gives "AB".
std::string HexDigits(std::uint32_t value, int width, const char* digits) {
  std::string text(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = digits[value & 0xF];
  return text;
}
}  // namespace

std::uint32_t ParseHexPrefix(std::string_view text) { return ParsePrefix(text, 16); }
std::uint32_t ParseDecimalPrefix(std::string_view text) { return ParsePrefix(text, 10); }
std::string Hex(std::uint32_t value, int width) { return HexDigits(value, width, "0123456789abcdef"); }
std::string HexUpper(std::uint32_t value, int width) { return HexDigits(value, width, "0123456789ABCDEF"); }

bool NpMessage::SetCommand(std::string_view command) {
  if (command.size() < 2 || command.size() > 110) return false;
  // Cutting back to the three header places discards any earlier command and fields, so the
  // command has to be set before fields are added.
  m_body.resize(3);
  m_body += command;
  return true;
}

void NpMessage::OpenFields() {
  // Fields always start at the sixth byte. The NULs hold the place of a missing command, and
  // Finish refuses the message if they are still there.
  if (m_body.size() < 5) m_body.resize(5, '\0');
}

// A field goes in whole or not at all; the extra byte counted is its opening TAB.
bool NpMessage::AddField(std::string_view text) {
  OpenFields();
  if (m_body.size() + text.size() + 1 > kMaxBody) return false;
  m_body += kTab;
  m_body += text;
  return true;
}

bool NpMessage::AddBitmap(std::uint32_t bitmap) { return AddField(HexUpper(bitmap, 8)); }

bool NpMessage::AddClosingTabs(int count) {
  OpenFields();
  if (m_body.size() + static_cast<std::size_t>(count) > kMaxBody) return false;
  m_body.append(static_cast<std::size_t>(count), kTab);
  return true;
}

// Each field also spends a byte on its TAB. With a bare command and two closing tabs, 113 - 7
// leaves 106 bytes, enough for one field of 105 characters.
std::size_t NpMessage::Room(int closingTabs) const {
  const std::size_t used = std::max<std::size_t>(m_body.size(), 5) + static_cast<std::size_t>(closingTabs);
  return used >= kMaxBody ? 0 : kMaxBody - used;
}

std::optional<std::string> NpMessage::Finish() const {
  const auto address = static_cast<unsigned char>(m_address);
  if (m_body.size() < 5 || m_body[3] == '\0' || m_body[4] == '\0' || address < 0x21 || address > 0x7E ||
      m_body.size() > kMaxBody) {
    return std::nullopt;
  }
  std::string frame = m_body;
  frame[0] = kSoh;
  frame[1] = kProtocol;
  frame[2] = m_address;
  // The sum covers everything after SOH, so the protocol and address bytes must be in place first.
  // A full body of 113 bytes plus these two digits and the EOT reaches kMaxFrame exactly.
  frame += HexUpper(Checksum(std::string_view(frame).substr(1)), 2);
  frame += kEot;
  return frame;
}

void NpFrameReader::Drop() {
  m_dropped += m_frame.size();
  m_frame.clear();
  m_inFrame = false;
  m_tooLong = false;
}

// At six bytes such a frame is below kMinFrame and CheckFrame returns 0 for it, so it has to be
// recognised by this separate test.
bool IsTooLongFrame(std::string_view frame) {
  return frame.size() == kTooLongHead + 1 && frame.front() == kSoh && frame.back() == kEot;
}

// The state lives in members, so a frame may be spread over several calls.
void NpFrameReader::Feed(std::string_view bytes) {
  for (char c : bytes) {
    if (c == kSoh) {
      if (m_inFrame) Drop();
      m_inFrame = true;
      m_frame.assign(1, c);
      continue;
    }
    if (!m_inFrame) {
      ++m_dropped;
      continue;
    }
    if (c == '\0') {
      if (!m_nulAsSubstitute) {
        // The NUL was never stored in the frame, so it is counted apart from the bytes Drop adds.
        ++m_dropped;
        Drop();
        continue;
      }
      c = 0x1A;
    }
    // The EOT passes through and closes the kept head into a six-byte candidate.
    if (m_tooLong && c != kEot) {
      ++m_dropped;
      continue;
    }
    m_frame += c;
    if (c == kEot) {
      m_ready.push_back(std::move(m_frame));
      m_frame.clear();
      m_inFrame = false;
      m_tooLong = false;
    } else if (m_frame.size() >= kMaxFrame) {
      // No EOT within the longest frame: only its head is kept, to refuse the request it began.
      m_dropped += m_frame.size() - kTooLongHead;
      // Of 116 bytes held, 111 are counted as dropped and five stay.
      m_frame.resize(kTooLongHead);
      m_tooLong = true;
    }
  }
}

std::optional<std::string> NpFrameReader::Next() {
  if (m_ready.empty()) return std::nullopt;
  std::string frame = std::move(m_ready.front());
  m_ready.pop_front();
  return frame;
}

}  // namespace lx::np
