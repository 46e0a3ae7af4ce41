/*
 * Builds LXEP headers, swaps words between host and network order, and cuts a received byte stream
 * into messages. A reader's owner alternates Feed, which appends bytes, with Next, called until it
 * returns nothing, since one read may complete several messages. Both share a buffer and the
 * offset of its first unconsumed byte.
 */
#include "Utilities/Comm/LxepFrame.h"

#include <arpa/inet.h>

#include <algorithm>

namespace lx::lxep {

std::uint32_t HostToNet(std::uint32_t v) { return htonl(v); }
std::uint32_t NetToHost(std::uint32_t v) { return ntohl(v); }

}  // namespace lx::lxep

void ConvertWords(std::uint32_t* words, std::size_t n, bool toNetwork) {
  for (std::size_t i = 0; i < n; ++i) {
    words[i] = toNetwork ? htonl(words[i]) : ntohl(words[i]);
  }
}

void BuildLxepHeader(std::uint32_t* out, std::uint32_t source, std::uint32_t sequence,
                     std::uint32_t totalLength, std::uint32_t code, bool toNetwork) {
  // The total length counts the header too, because StreamReader cuts that many bytes starting at
  // the source word.
  out[0] = source;
  out[1] = sequence;
  out[2] = totalLength;
  out[3] = code;
  if (toNetwork) {
    ConvertWords(out, lx::lxep::kHeaderWords, true);
  }
}

void BuildLxepReplyHeader(std::uint32_t* out, std::uint32_t source, std::uint32_t sequence,
                          std::uint32_t totalLength, std::uint32_t code,
                          std::uint32_t answeredSequence, bool toNetwork) {
  BuildLxepHeader(out, source, sequence, totalLength, code, toNetwork);
  // Written after the conversion, which covers just the first four words, so this value is not
  // swapped; `out` needs room for five.
  out[4] = answeredSequence;
}

namespace lx::lxep {

std::uint32_t WordAt(std::span<const std::uint8_t> message, std::size_t i) {
  if (message.size() < (i + 1) * 4) {
    return 0;
  }
  const std::uint8_t* p = message.data() + i * 4;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
         (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

void StreamReader::Feed(std::span<const std::uint8_t> bytes) {
  if (m_broken) {
    return;
  }
  // Compact before growing so a long-lived connection does not keep consumed bytes.
  if (m_start > 0 && m_start == m_buffer.size()) {
    m_buffer.clear();
    m_start = 0;
  } else if (m_start > kMaxMessageBytes) {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
    m_start = 0;
  }
  m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

std::optional<std::vector<std::uint8_t>> StreamReader::Next() {
  // The length word occupies bytes 8 to 11, so it can be read once 12 bytes are there, before the
  // header is complete.
  if (m_broken || Pending() < 12) {
    return std::nullopt;
  }
  std::span<const std::uint8_t> rest(m_buffer.data() + m_start, Pending());
  const std::uint32_t length = WordAt(rest, kLength);
  if (length < m_min || length > m_max) {
    // This is permanent: later Feed calls drop their bytes and Next keeps returning nothing.
    m_broken = true;
    return std::nullopt;
  }
  if (rest.size() < length) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> message(rest.begin(), rest.begin() + length);
  m_start += length;
  return message;
}

}  // namespace lx::lxep
