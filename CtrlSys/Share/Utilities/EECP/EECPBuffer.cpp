/*
 * Builds and reads protocol frames in one owned block, tracking the used length apart from the
 * allocated capacity. A frame begins with StartRequest or StartReply, which reset the used length
 * to the header, and body bytes then go on at the end. Append leaves the length word in the header
 * as it was, so SealLength has to follow it before the frame is sent. Fields and IsSoundHeader
 * serve the receiving side.
 */
#include "Utilities/EECP/EECPBuffer.h"

#include <algorithm>
#include <cstring>

#include "Utilities/Comm/LxepFrame.h"

using namespace lx::eecp;

CEECPBuffer::CEECPBuffer()
    : m_data(std::make_unique<std::uint8_t[]>(kBufferCapacity)), m_capacity(kBufferCapacity) {}

// The copy's block is cut to the used bytes but never below 16, because StartRequest writes a
// header without calling Grow.
CEECPBuffer::CEECPBuffer(const CEECPBuffer& other)
    : m_data(std::make_unique<std::uint8_t[]>(std::max<std::uint32_t>(other.m_length, 16))),
      m_length(other.m_length),
      m_capacity(std::max<std::uint32_t>(other.m_length, 16)) {
  std::memcpy(m_data.get(), other.m_data.get(), m_length);
}

CEECPBuffer& CEECPBuffer::operator=(const CEECPBuffer& other) {
  if (this != &other) {
    CEECPBuffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void CEECPBuffer::Grow(std::uint32_t n) {
  if (n > kBufferCapacity) throw CEECPBufferException();
  if (n <= m_capacity) return;
  auto block = std::make_unique<std::uint8_t[]>(n);
  std::memcpy(block.get(), m_data.get(), m_length);
  m_data = std::move(block);
  m_capacity = n;
}

void CEECPBuffer::SetLength(std::uint32_t n) {
  Grow(n);
  m_length = n;
}

std::uint32_t CEECPBuffer::Word(std::uint32_t index) const {
  return lx::lxep::WordAt(Bytes(), index);
}

void CEECPBuffer::SetWord(std::uint32_t index, std::uint32_t value) {
  // Writing past the end lengthens the frame: word 4 on a 16-byte frame makes it 20 bytes.
  if (4 * index + 4 > m_length) SetLength(4 * index + 4);
  PutWord(m_data.get() + 4 * index, value);
}

std::optional<std::uint32_t> CEECPBuffer::AnsweredSequence() const {
  if (m_length < 20) return std::nullopt;
  return Word(4);
}

void CEECPBuffer::StartRequest(std::uint32_t code, std::uint32_t seq) {
  std::uint32_t header[lx::lxep::kHeaderWords];
  BuildLxepHeader(header, kProtocolId, seq, kHeaderSize, code, true);
  m_length = kHeaderSize;
  std::memcpy(m_data.get(), header, sizeof header);
}

void CEECPBuffer::StartReply(const CEECPBuffer& received, std::uint32_t code, std::uint32_t seq) {
  StartReply(received.Sequence(), code, seq);
}

void CEECPBuffer::StartReply(std::uint32_t answeredSeq, std::uint32_t code, std::uint32_t seq) {
  StartRequest(code, seq);
  SetWord(4, answeredSeq);
  SealLength();
}

void CEECPBuffer::AppendStatus(std::uint32_t status) {
  // On a 20-byte reply this is word 5, bytes 20-23, and the sealed length becomes 24.
  SetWord(m_length / 4, status);
  SealLength();
}

void CEECPBuffer::Append(std::span<const std::uint8_t> bytes) {
  // Added in 64 bits so that a huge span cannot wrap round and pass the limit.
  std::uint64_t n = std::uint64_t{m_length} + bytes.size();
  if (n > kBufferCapacity) throw CEECPBufferException();
  std::uint32_t at = m_length;
  SetLength(static_cast<std::uint32_t>(n));
  if (!bytes.empty()) std::memcpy(m_data.get() + at, bytes.data(), bytes.size());
}

std::span<const std::uint8_t> CEECPBuffer::Fields() const {
  std::uint32_t start = (Code() & kReplyBit) ? 20 : kHeaderSize;
  if (m_length <= start) return {};
  return {m_data.get() + start, m_length - start};
}

namespace lx::eecp {

bool IsSoundHeader(std::span<const std::uint8_t> header) {
  // Checked first, since the words read below lie within these 16 bytes.
  if (header.size() < kHeaderSize) return false;
  std::uint32_t length = lx::lxep::WordAt(header, lx::lxep::kLength);
  return lx::lxep::WordAt(header, lx::lxep::kSource) == kProtocolId && length >= kHeaderSize &&
         length <= kMaxFrameLength;
}

}  // namespace lx::eecp
