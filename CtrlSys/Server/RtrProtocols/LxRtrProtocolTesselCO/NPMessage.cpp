#include "LxRtrProtocolTesselCO/NPMessage.h"

#include <algorithm>
#include <cstdio>

namespace lx::tessel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsPrintable(std::uint8_t c) { return c >= 0x21 && c <= 0x7E; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void CNPMessage::Reset(bool rclForm) {
  m_rcl = rclForm;
  Clear();
}

void CNPMessage::Clear() {
  m_frame.fill(0);
  m_length = 0;
  m_sealed = false;
  m_status = '0';
  m_cursor = FirstFieldOffset();
}

bool CNPMessage::SetCommand(std::string_view text) {
  if (text.size() < 2 || text.size() > LongestFrame() - HeaderLength() - 3) return false;
  std::copy(text.begin(), text.end(), m_frame.begin() + HeaderLength());
  m_length = HeaderLength() + text.size();
  m_sealed = false;
  return true;
}

bool CNPMessage::AddField(std::string_view text) {
  const std::size_t start = std::max(m_length, HeaderLength() + 2);  // room for a command still to come
  if (start + 1 + text.size() + 3 > LongestFrame()) return false;
  m_frame[start] = '\t';
  std::copy(text.begin(), text.end(), m_frame.begin() + start + 1);
  m_length = start + 1 + text.size();
  m_sealed = false;
  return true;
}

bool CNPMessage::AddHexField(std::uint32_t value) {
  char digits[8];
  for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = kHexDigits[value & 0xF];
  return AddField({digits, 8});
}

void CNPMessage::SetSession(std::string_view code) {
  if (code.size() < 2) return;
  m_session[0] = code[0];
  m_session[1] = code[1];
}

void CNPMessage::SetSequence(std::int32_t counter) { m_sequence = (counter == 0 || counter == 65535) ? 1 : counter; }

std::uint8_t CNPMessage::Checksum(std::size_t end) const {
  std::uint8_t sum = 0;
  for (std::size_t i = 1; i < end; ++i) sum = static_cast<std::uint8_t>(sum + m_frame[i]);
  return static_cast<std::uint8_t>(-sum);
}

bool CNPMessage::Seal() {
  const std::size_t header = HeaderLength();
  const char address = '0';
  if (m_sealed || m_length < header + 2 || m_frame[header] == 0 || m_frame[header + 1] == 0 ||
      !IsPrintable(static_cast<std::uint8_t>(address)) || m_length + 3 > LongestFrame())
    return false;
  m_frame[0] = kSoh;
  m_frame[1] = m_rcl ? 'R' : 'N';
  if (m_rcl) {
    const std::uint8_t sequence = static_cast<std::uint8_t>(m_sequence);
    const char header16[] = {m_session[0], m_session[1], '0', '0', kHexDigits[sequence >> 4], kHexDigits[sequence & 0xF],
                             '0', '0', '0', address, 'F', 'F', 'F', 'F'};
    std::copy(std::begin(header16), std::end(header16), m_frame.begin() + 2);
  } else {
    m_frame[2] = address;
  }
  const std::uint8_t sum = Checksum(m_length);
  m_frame[m_length++] = kHexDigits[sum >> 4];
  m_frame[m_length++] = kHexDigits[sum & 0xF];
  m_frame[m_length++] = kEot;
  m_sealed = true;
  return true;
}

bool CNPMessage::Append(std::uint8_t byte) {
  if (m_length >= LongestFrame()) return false;
  m_frame[m_length++] = byte;
  return true;
}

bool CNPMessage::Validate() {
  m_sealed = false;
  if (m_length < 2 || m_frame[0] != kSoh) return false;
  if (m_frame[1] == 'R') {
    m_rcl = true;
    if (m_length < 12) return false;
    bool allZero = true;
    for (std::size_t i = 8; i <= 11; ++i) {
      if (!IsPrintable(m_frame[i])) return false;
      allZero = allZero && m_frame[i] == '0';
    }
    m_status = allZero ? '0' : '1';
  } else if (m_frame[1] == 'N') {
    m_rcl = false;
    if (m_length < 3 || !IsPrintable(m_frame[2])) return false;
    m_status = static_cast<char>(m_frame[2]);
  } else {
    return false;
  }
  if (m_length < HeaderLength() + 5 || m_length > LongestFrame() || m_frame[m_length - 1] != kEot) return false;
  const std::uint8_t sum = Checksum(m_length - 3);
  if (m_frame[m_length - 3] != kHexDigits[sum >> 4] || m_frame[m_length - 2] != kHexDigits[sum & 0xF]) return false;
  m_sealed = true;
  m_cursor = FirstFieldOffset();
  return true;
}

std::string_view CNPMessage::Payload() const {
  const std::size_t begin = HeaderLength(), end = PayloadEnd();
  if (end <= begin) return {};
  return {reinterpret_cast<const char*>(m_frame.data()) + begin, end - begin};
}

int CNPMessage::GetErrorCode() const {
  const std::string_view p = Payload();
  if (p.size() < 5 || p.substr(0, 3) != "ER\t") return -1;
  const int high = HexValue(p[3]), low = HexValue(p[4]);
  return (high < 0 || low < 0) ? -1 : high * 16 + low;
}

std::string_view CNPMessage::ErrorCommand() const {
  const std::string_view p = Payload();
  if (GetErrorCode() < 0 || p.size() < 6 || p[5] != '\t') return {};
  return p.substr(6, 2);
}

bool CNPMessage::GetErrorArgument(std::string& argument) const {
  if (!m_rcl) return true;
  const std::string_view p = Payload();
  if (p.substr(0, 3) != "ER\t") return false;
  std::size_t at = 0;
  for (int tabs = 0; tabs < 3; ++tabs) {
    at = p.find('\t', at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  argument.append(p.substr(at, p.find('\t', at) - at));
  return true;
}

void CNPMessage::RewindFields() { m_cursor = FirstFieldOffset(); }

bool CNPMessage::NextField(std::string_view& field) {
  const std::size_t end = PayloadEnd();
  if (m_cursor >= end) return false;
  const char* data = reinterpret_cast<const char*>(m_frame.data());
  std::size_t stop = m_cursor;
  while (stop < end && data[stop] != '\t') ++stop;
  field = {data + m_cursor, stop - m_cursor};
  m_cursor = stop + 1;
  return true;
}

char CNPMessage::GetFieldChar() {
  std::string_view field;
  return NextField(field) && !field.empty() ? field[0] : 0;
}

std::uint32_t CNPMessage::GetFieldHex() {
  std::string_view field;
  std::uint32_t value = 0;
  if (!NextField(field)) return 0;
  for (char c : field) {
    const int digit = HexValue(c);
    if (digit < 0) break;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::uint32_t CNPMessage::GetFieldHex8() {
  std::string_view field;
  if (!NextField(field) || field.size() != 8) return 0;
  std::uint32_t value = 0;
  for (char c : field) {
    const int digit = HexValue(c);
    if (digit < 0) return 0;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

bool CNPMessage::GetFieldText(std::string& text) {
  std::string_view field;
  if (!NextField(field)) return false;
  text.append(field);
  return true;
}

std::string CNPMessage::ToText() const {
  if (m_length == 0) return "Message is empty.";
  const std::size_t end = std::max<std::size_t>(PayloadEnd(), 2);
  std::string text(reinterpret_cast<const char*>(m_frame.data()) + 2, end - 2);
  std::replace(text.begin(), text.end(), '\t', ',');
  return text;
}

std::string HexText(std::int32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%x", static_cast<std::uint32_t>(value));
  return text;
}

std::string_view ErrorCodeText(int code) {
  struct Entry {
    int code;
    const char* text;
  };
  static constexpr Entry kTexts[] = {
      {0x01, "Directed Response Error"}, {0x02, "Unknown Error Code"}, {0x03, "System Error"},
      {0x04, "System Table Error"}, {0x05, "Not Implemented"}, {0x06, "Semaphore Create Error"},
      {0x07, "Semaphore Give Error"}, {0x08, "Semaphore Take Error"}, {0x42, "Unknown Dest Name"},
      {0x43, "Unknown Source Name"}, {0x44, "Unknown Salvo Name"}, {0x45, "Bad Level Bit Map"},
      {0x46, "Invalid Control Level"}, {0x47, "Panel Locked"}, {0x48, "Chop Lock"}, {0x49, "Salvo Lock"},
      {0x4A, "No Monitor Control"}, {0x4B, "Send to MCPU Error"}, {0x4C, "Redirect CoProc Msgs Error"},
      {0x4D, "Assignments Not Enabled"}, {0x4E, "New Net Detected But Not Active"},
      {0x4F, "Previously Detected Net Now Not Active"}, {0x80, "Unknown Command"}, {0x81, "CL-CMD Disabled"},
      {0x82, "Bad CL-CMD Syntax"}, {0x83, "Bad Number Of Sources"}, {0x84, "Bad Error Code"},
      {0x85, "Parse EOT Missing"}, {0x86, "Parse HT Missing"}, {0x87, "Parse Bad Protect Flag"},
      {0x88, "Parse Bad Dst Name"}, {0x89, "Parse Bad Src Name"}, {0x8A, "Too Many Sources"},
      {0x8B, "Bad Parameter"}, {0x8C, "Bad Mask"}, {0x8D, "Unknown Tag for RCL"}, {0x8E, "Chksum Lvl4 Error"},
      {0x8F, "Lvl4 Embedded SOH Error"}, {0x90, "Lvl4 Embedded EOT Error"}, {0x91, "Bad Dst Index"},
      {0x92, "Unknown Dst Index"}, {0x93, "Bad Src Index"}, {0x94, "Unknown Src Index"},
      {0x95, "Bad Level Index"}, {0x96, "Invalid Ctl Lvl Index"}, {0x97, "Level Not In Destination"},
      {0x98, "Rooms Not Enabled"}, {0x99, "Room Count Is Zero"}, {0x9A, "No Dest Status Exists"},
      {0x9B, "Err Trying to Set Time in MCPU"}, {0x9C, "Date Format Error"}, {0x9D, "Time Format Error"},
      {0x9E, "Parse Bad Salvo Name"},
  };
  for (const Entry& e : kTexts)
    if (e.code == code) return e.text;
  return {};
}

}  // namespace lx::tessel
