/*
 * Turns request fields into bytes, packs them into the connection's 32-bit words, and picks fields
 * out of a reply by byte offset. Body's appenders return the body itself, so a request is written
 * as one chain in wire order; BuildRequest then takes the finished bytes and the connection
 * supplies the header. ReplyFields checks each offset against its own size, so a short reply gives
 * false or an empty string instead of a read past the end.
 */
#include "LxRtrProtocolCtrlSysCO/CtrlSysWire.h"

#include <algorithm>

namespace lx::ctrlsys {

Body& Body::Word(std::uint32_t v) {
  m_bytes.insert(m_bytes.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  return *this;
}

Body& Body::Text(const std::string& text) {
  m_bytes.insert(m_bytes.end(), text.begin(), text.end());
  return *this;
}

Body& Body::Field(const std::string& text, std::size_t width) {
  // Longer text is cut to the width, so a full field carries no ending zero: "DST7" in 8 bytes
  // gets four zeros, a nine-letter name keeps its first eight letters.
  const std::size_t n = std::min(text.size(), width);
  m_bytes.insert(m_bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  m_bytes.insert(m_bytes.end(), width - n, 0);
  return *this;
}

Body& Body::NameList(std::span<const std::string> names) {
  for (const std::string& name : names) Text(name).Text(",");
  // The last byte is the comma just added, so "DST7,DST8," becomes "DST7,DST8" and 0x04. Without
  // the check, an empty list would overwrite the last byte of an earlier field.
  if (!names.empty()) m_bytes.back() = kListEnd;
  return *this;
}

std::vector<std::uint32_t> BuildRequest(CEnetConnLxep& conn, std::uint32_t code, const Body& body) {
  const auto& bytes = body.Bytes();
  std::vector<std::uint32_t> words((bytes.size() + 3) / 4, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) words[i / 4] |= std::uint32_t{bytes[i]} << (24 - 8 * (i % 4));
  std::vector<std::uint32_t> request = conn.BuildRequest(code, words);
  // The words are padded to a multiple of four bytes, so the length is set again from the byte
  // count: 21 body bytes travel in 6 words but count as 21.
  request[lx::lxep::kLength] = lx::lxep::HostToNet(static_cast<std::uint32_t>(lx::lxep::kHeaderBytes + bytes.size()));
  return request;
}

bool ReplyFields::WordAt(std::size_t at, std::uint32_t& value) const {
  // Subtracting after the first test cannot wrap, while at + 4 could for a huge offset.
  if (at > m_bytes.size() || m_bytes.size() - at < 4) return false;
  value = (std::uint32_t{m_bytes[at]} << 24) | (std::uint32_t{m_bytes[at + 1]} << 16) |
          (std::uint32_t{m_bytes[at + 2]} << 8) | m_bytes[at + 3];
  return true;
}

std::string ReplyFields::FieldAt(std::size_t at, std::size_t width) const {
  if (at >= m_bytes.size()) return {};
  const auto begin = m_bytes.begin() + static_cast<std::ptrdiff_t>(at);
  const auto end = begin + static_cast<std::ptrdiff_t>(std::min(width, m_bytes.size() - at));
  return {begin, std::find(begin, end, 0)};
}

std::string ReplyFields::TextFrom(std::size_t at) const {
  if (at >= m_bytes.size()) return {};
  const auto begin = m_bytes.begin() + static_cast<std::ptrdiff_t>(at);
  return {begin, std::find(begin, m_bytes.end(), kListEnd)};
}

std::vector<std::pair<std::string, std::string>> SplitPairText(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t comma = text.find(',', at);
    // Text after the last complete pair is dropped: "DST7,SRC4;DST8" gives the one pair DST7 and
    // SRC4.
    if (comma == std::string::npos) break;
    std::size_t end = text.find(';', comma + 1);
    if (end == std::string::npos) end = text.size();
    pairs.emplace_back(text.substr(at, comma - at), text.substr(comma + 1, end - comma - 1));
    at = end + 1;
  }
  return pairs;
}

}  // namespace lx::ctrlsys
