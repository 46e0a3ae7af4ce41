/*
 * Builds and reads frames in one fixed buffer. To build, SetCommand comes first, then the fields,
 * then Finalize, which puts STX in the place kept at index 0 and adds ETX. To receive, bytes are
 * pushed as they come, the frame and its command are checked, and the fields are read in order
 * through a cursor that only Clear sets back. Clear must therefore come before a message is used
 * again.
 */
#include "LxRtrProtocolPanasonicCO/PanasonicMsg.h"

#include <algorithm>

namespace lx::panasonic {

namespace {

constexpr std::size_t kCommandLength = 4;
constexpr std::size_t kShortestCommand = 4;
constexpr std::size_t kLongestCommand = 50;
// STX, four letters and ETX make six bytes, so a received frame needs at least one byte more.
constexpr std::int32_t kShortestFrame = 7;
constexpr std::int32_t kFieldsAt = 3;  // a field cannot start before the command's letters
constexpr std::int32_t kHexFieldsAt = 5;
constexpr std::int32_t kShortestBuilt = 5;
constexpr std::size_t kHexDigits = 8;
constexpr std::string_view kErrorCommand = "EROR:";

int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Stops at the first character that is not a hex digit: "1G" gives 1, and an empty text gives 0.
// Beyond eight digits the highest ones are shifted out.
std::uint32_t ReadHex(std::string_view text) {
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = HexValue(static_cast<std::uint8_t>(c));
    if (digit < 0) break;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

void CPanasonicMsg::Clear() {
  m_buffer.fill(0);
  m_length = 0;
  m_cursor = kFirstField;
}

bool CPanasonicMsg::SetCommand(std::string_view text) {
  if (text.size() < kShortestCommand || text.size() > kLongestCommand) return false;
  std::copy(text.begin(), text.end(), m_buffer.begin() + 1);
  // The extra one counts the place of STX, so "QKRS" gives a length of 5.
  m_length = static_cast<std::int32_t>(text.size()) + 1;
  return true;
}

bool CPanasonicMsg::AppendField(std::string_view text) {
  m_length = std::max(m_length, kFieldsAt);
  if (m_length + 1 + static_cast<std::int32_t>(text.size()) > kLongestBuilt) return false;
  m_buffer[static_cast<std::size_t>(m_length++)] = ':';
  // The check leaves room for the leading 0 of a one-character field; Finalize refuses a frame
  // it made too long.
  if (text.size() == 1) m_buffer[static_cast<std::size_t>(m_length++)] = '0';
  for (const char c : text) m_buffer[static_cast<std::size_t>(m_length++)] = static_cast<std::uint8_t>(c);
  return true;
}

bool CPanasonicMsg::AppendHex32(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  m_length = std::max(m_length, kHexFieldsAt);
  if (m_length + 1 + static_cast<std::int32_t>(kHexDigits) > kLongestBuilt) return false;
  m_buffer[static_cast<std::size_t>(m_length++)] = ':';
  // The highest digit goes first and zeros are kept: 0x1A becomes "0000001A".
  for (int shift = 28; shift >= 0; shift -= 4) {
    m_buffer[static_cast<std::size_t>(m_length++)] = static_cast<std::uint8_t>(kDigits[(value >> shift) & 0xF]);
  }
  return true;
}

bool CPanasonicMsg::Finalize() {
  if (m_length < kShortestBuilt || m_buffer[2] == 0 || m_buffer[3] == 0 || m_length > kLongestBuilt) return false;
  m_buffer[0] = kStx;
  // The longest frame takes 53 bytes before ETX and 54 with it, which fits the buffer. A second
  // call would add another ETX, so call this once per frame.
  m_buffer[static_cast<std::size_t>(m_length++)] = kEtx;
  return true;
}

bool CPanasonicMsg::PushByte(std::uint8_t byte) {
  if (m_length >= static_cast<std::int32_t>(kBufferSize)) return false;
  m_buffer[static_cast<std::size_t>(m_length++)] = byte;
  return true;
}

bool CPanasonicMsg::IsValidFrame() const {
  return m_length >= kShortestFrame && m_length <= static_cast<std::int32_t>(kBufferSize) && m_buffer[0] == kStx &&
         m_buffer[static_cast<std::size_t>(m_length - 1)] == kEtx;
}

bool CPanasonicMsg::IsCommand(std::string_view command) const {
  // Only the four letters are compared; the byte after them is not checked.
  return m_length > static_cast<std::int32_t>(kCommandLength) && command.size() == kCommandLength &&
         std::equal(command.begin(), command.end(), m_buffer.begin() + 1);
}

bool CPanasonicMsg::NextField(std::string_view& field) {
  // The index of the last byte, normally ETX, which belongs to no field. The max keeps an empty
  // message from giving a negative index.
  const auto last = static_cast<std::size_t>(std::max(m_length - 1, 0));
  if (m_cursor >= last) return false;
  std::size_t end = m_cursor;
  while (end < last && m_buffer[end] != ':') ++end;
  // The view points into the buffer and holds only until the message is cleared or changed.
  field = std::string_view(reinterpret_cast<const char*>(m_buffer.data()) + m_cursor, end - m_cursor);
  // An empty field between two colons is returned as empty, but one just before ETX is not
  // reported: "ABSC:05:" gives "05" and then false.
  m_cursor = end + 1;
  return true;
}

bool CPanasonicMsg::GetFieldString(std::string& text) {
  std::string_view field;
  if (!NextField(field)) return false;
  // Appends, so the caller passes an empty string to get the field alone.
  text += field;
  return true;
}

char CPanasonicMsg::GetFieldChar() {
  std::string_view field;
  return NextField(field) && !field.empty() ? field[0] : '\0';
}

std::uint32_t CPanasonicMsg::GetFieldHex() {
  std::string_view field;
  return NextField(field) ? ReadHex(field) : 0;
}

std::uint32_t CPanasonicMsg::GetFieldHex8() {
  std::string_view field;
  // A field of another length gives 0 but is still consumed.
  return NextField(field) && field.size() == kHexDigits ? ReadHex(field) : 0;
}

int CPanasonicMsg::GetErrorCode() const {
  const std::size_t codeAt = 1 + kErrorCommand.size();
  // The code starts at index 6, so eight bytes are needed. "EROR:1A" gives 26.
  if (m_length < static_cast<std::int32_t>(codeAt + 2) ||
      !std::equal(kErrorCommand.begin(), kErrorCommand.end(), m_buffer.begin() + 1)) {
    return -1;
  }
  const int high = HexValue(m_buffer[codeAt]);
  const int low = HexValue(m_buffer[codeAt + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

std::string CPanasonicMsg::ToText() const {
  if (m_length == 0) return "Message is empty.";
  std::size_t end = static_cast<std::size_t>(m_length);
  if (end > 1 && m_buffer[end - 1] == kEtx) --end;
  std::string text;
  // STX is skipped only when it is there, so a partly received or unfinished message can be shown
  // too.
  for (std::size_t i = m_buffer[0] == kStx ? 1 : 0; i < end; ++i) {
    text += m_buffer[i] == '\t' ? ',' : static_cast<char>(m_buffer[i]);
  }
  return text;
}

}  // namespace lx::panasonic
