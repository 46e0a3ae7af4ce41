/*
 * Encodes message bodies field by field and reads them back. Writer appends to a byte vector its
 * caller owns, while Reader moves a cursor over a span it merely borrows, so those bytes must
 * outlive it. Both sides have to agree on field order and width, since the bytes carry no field
 * tags. A read checks the remaining length before it touches the bytes and throws DecodeError when
 * they fall short.
 */
#include "Utilities/EECP/EECPWire.h"

#include "Platform/Text/TextCodec.h"

namespace lx::eecp {

void Writer::Word(std::uint32_t value) {
  std::uint8_t b[4];
  PutWord(b, value);
  m_out.insert(m_out.end(), b, b + 4);
}

void Writer::Words(std::span<const std::uint32_t> values) {
  for (std::uint32_t v : values) Word(v);
}

void Writer::Units(std::u16string_view units) {
  for (char16_t u : units) {
    // Shifting puts the high byte first whatever the host's byte order: U+00E9 goes out as 00 E9.
    m_out.push_back(static_cast<std::uint8_t>(u >> 8));
    m_out.push_back(static_cast<std::uint8_t>(u));
  }
}

void Writer::ShortName(const std::string& name) {
  std::u16string units = Utf8ToUtf16(name);
  // One resize both pads and cuts: "VTR" gains five spaces, a ten-unit name loses its last two.
  units.resize(8, u' ');
  Units(units);
}

void Writer::NarrowShortName(const std::string& name) {
  std::string bytes = Utf8ToLatin1(name);
  bytes.resize(8, ' ');
  m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

void Writer::CountedUtf8(const std::string& text) {
  Word(static_cast<std::uint32_t>(text.size()));
  m_out.insert(m_out.end(), text.begin(), text.end());
}

void Writer::CountedWide(const std::string& text) {
  std::u16string units = Utf8ToUtf16(text);
  Word(static_cast<std::uint32_t>(units.size()));
  Units(units);
}

void Writer::Bytes(std::span<const std::uint8_t> bytes) {
  Word(static_cast<std::uint32_t>(bytes.size()));
  Raw(bytes);
}

void Writer::Raw(std::span<const std::uint8_t> bytes) {
  m_out.insert(m_out.end(), bytes.begin(), bytes.end());
}

void Reader::Expect(std::size_t n) const {
  if (Remaining() < n) throw DecodeError("client-protocol body ends early");
}

std::uint32_t Reader::Word() {
  Expect(4);
  std::uint32_t v = GetWord(m_in.data() + m_pos);
  m_pos += 4;
  return v;
}

std::string Reader::ShortName() {
  Expect(16);
  std::u16string units;
  for (int k = 0; k < 8; ++k) {
    auto u = static_cast<char16_t>((m_in[m_pos + 2 * k] << 8) | m_in[m_pos + 2 * k + 1]);
    if (u == 0) break;
    units += u;
  }
  // The field has a fixed width, so the cursor passes all 16 bytes even when a zero unit ended the
  // name early; otherwise the next field would start inside this one.
  m_pos += 16;
  return Utf16ToUtf8(units);
}

std::string Reader::NarrowShortName() {
  Expect(8);
  std::string name;
  for (int k = 0; k < 8 && m_in[m_pos + k] != 0; ++k) name += static_cast<char>(m_in[m_pos + k]);
  m_pos += 8;
  return Latin1ToUtf8(name);
}

std::string Reader::CountedUtf8() {
  std::uint32_t n = Count(1);
  std::string text(reinterpret_cast<const char*>(m_in.data() + m_pos), n);
  m_pos += n;
  return text;
}

std::string Reader::CountedWide() {
  std::uint32_t n = Count(2);
  std::u16string units(n, u'\0');
  for (std::uint32_t k = 0; k < n; ++k)
    units[k] = static_cast<char16_t>((m_in[m_pos + 2 * k] << 8) | m_in[m_pos + 2 * k + 1]);
  m_pos += 2 * std::size_t{n};
  return Utf16ToUtf8(units);
}

std::vector<std::uint8_t> Reader::Bytes() { return Raw(Count(1)); }

std::vector<std::uint8_t> Reader::Raw(std::size_t n) {
  Expect(n);
  std::vector<std::uint8_t> bytes(m_in.begin() + static_cast<std::ptrdiff_t>(m_pos),
                                  m_in.begin() + static_cast<std::ptrdiff_t>(m_pos + n));
  m_pos += n;
  return bytes;
}

std::uint32_t Reader::Count(std::size_t minItemSize) {
  std::uint32_t n = Word();
  // Dividing avoids the overflow that n * minItemSize could cause. With 10 bytes left and 4-byte
  // items, 10 / 4 = 2, so a count of 3 is refused before a caller allocates for it.
  if (minItemSize > 0 && n > Remaining() / minItemSize)
    throw DecodeError("client-protocol count exceeds the frame");
  return n;
}

}  // namespace lx::eecp
