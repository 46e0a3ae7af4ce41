/*
 * Turns a stream of received bytes into whole messages and gives bounded word access to each of
 * them. Feed appends to one vector, and Next reads from m_start on, checking the protocol id, then
 * the length, then whether all of the message is there. Taking a message out only advances
 * m_start; the bytes go at the next Feed, or at once when nothing is left.
 */
#include "Utilities/LxepServer/LxepReceiveBuffer.h"

#include <cstring>

#include "Utilities/Comm/LxepFrame.h"

namespace lx::lxep {

namespace {

std::uint32_t RawAt(std::span<const std::uint8_t> bytes, std::size_t i) {
  std::uint32_t raw = 0;
  if ((i + 1) * 4 <= bytes.size()) std::memcpy(&raw, bytes.data() + i * 4, 4);
  return raw;
}

}  // namespace

std::uint32_t LxepMessage::Word(std::size_t i) const { return NetToHost(RawAt(m_bytes, i)); }

std::uint32_t LxepMessage::RawWord(std::size_t i) const { return RawAt(m_bytes, i); }

bool LxepMessage::HasItems(std::size_t firstWord, std::uint32_t count, std::size_t wordsPerItem) const {
  const std::size_t words = WordCount();
  if (firstWord > words) return false;
  if (wordsPerItem == 0) return true;
  // Divides instead of multiplying, so a huge count cannot wrap: 9 words from word 5 leave 4,
  // which hold 2 items of 2 words.
  return count <= (words - firstWord) / wordsPerItem;
}

void LxepReceiveBuffer::Feed(std::span<const std::uint8_t> bytes) {
  if (m_start > 0) {
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start));
    m_start = 0;
  }
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

std::uint32_t LxepReceiveBuffer::WordAtStart(std::size_t i) const {
  std::uint32_t raw = 0;
  std::memcpy(&raw, m_bytes.data() + m_start + i * 4, 4);
  return NetToHost(raw);
}

void LxepReceiveBuffer::DropAll() {
  m_dropped += Held();
  m_bytes.clear();
  m_start = 0;
}

LxepReceiveBuffer::Result LxepReceiveBuffer::Next(std::vector<std::uint8_t>& message) {
  const std::size_t held = Held();
  // Tested as soon as 4 bytes are held, so a wrong id is reported without waiting for a length.
  if (held >= 4 && WordAtStart(kSource) != m_protocolId) {
    DropAll();
    return Result::kWrongId;
  }
  // WordAtStart does not check bounds; this guards the read of the length word.
  if (held < (kLength + 1) * 4) return Result::kNeedMore;
  const std::uint32_t length = WordAtStart(kLength);
  if (length < kHeaderBytes || length > m_maxMessageBytes) {
    m_badLength = length;
    DropAll();
    return Result::kBadLength;
  }
  if (held < length) return Result::kNeedMore;
  const auto first = m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start);
  message.assign(first, first + length);
  m_start += length;
  if (m_start == m_bytes.size()) {
    m_bytes.clear();
    m_start = 0;
  }
  return Result::kMessage;
}

}  // namespace lx::lxep
