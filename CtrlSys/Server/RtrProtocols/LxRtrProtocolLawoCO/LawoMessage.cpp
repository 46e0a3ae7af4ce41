/*
 * Keeps a message in two places: the header array, which the header setters write, and the data
 * buffer, which holds the whole message as sent. The length in header bytes 6 and 7 decides the
 * buffer's size, so it must be set before the body is written. Header changes reach the buffer
 * only through CopyHeaderToData(). Body access goes through one bounds check, which makes a bad
 * read give 0 and a bad write do nothing.
 */
#include "LxRtrProtocolLawoCO/LawoMessage.h"

#include <algorithm>

#include "Utilities/Log/LogFileManager2.h"

void CLawoMessage::SetLength(std::uint16_t length) {
  PutWord(6, length);
  AllocateDataBuffer();
}

void CLawoMessage::AllocateDataBuffer() {
  const std::int16_t length = GetHeader_l();
  if (length > 0) {
    // The old body is wiped as well, so fields a caller does not set go out as 0.
    m_data.assign(static_cast<std::size_t>(length), 0);
  } else if (m_log != nullptr) {
    m_log->Log(llmLxErrors, "CLawoMessage::AllocateDataBuffer, bad buffer size of " + std::to_string(length) + " bytes.");
  }
}

void CLawoMessage::CopyHeaderToData() {
  // A total length below 8 gives a buffer too small for the header, so nothing is copied then.
  if (!m_data.empty() && Word(6) > lawo::kHeaderSize - 1) std::copy_n(m_header, lawo::kHeaderSize, m_data.begin());
}

bool CLawoMessage::IsValidOffset(std::size_t offset, std::size_t size) const {
  const auto log = [&](LxLocalLogMode level, const std::string& text) {
    if (m_log != nullptr) m_log->Log(level, text);
  };
  if (m_data.empty()) {
    log(llmLxAllEvents, "CLawoMessage::IsValidOffset failed: data == NULL");
    return false;
  }
  if (offset < lawo::kHeaderSize) {
    log(llmLxAllEvents, "CLawoMessage::IsValidOffset failed: iOffset < 0");
    return false;
  }
  // The buffer is as long as the total length: a body offset is checked against both.
  if (offset + size > m_data.size()) {
    log(llmLxErrors, "CLawoMessage::IsValidOffset failed: (iEndChar =" + std::to_string(offset + size) +
                         ") > (GetHeader_l() =" + std::to_string(GetHeader_l()) + ")");
    return false;
  }
  return true;
}

std::uint64_t CLawoMessage::Get(std::size_t offset, std::size_t size) const {
  if (!IsValidOffset(offset + lawo::kHeaderSize, size)) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | m_data[offset + lawo::kHeaderSize + i];
  return value;
}

void CLawoMessage::Put(std::size_t offset, std::size_t size, std::uint64_t value) {
  if (!IsValidOffset(offset + lawo::kHeaderSize, size)) return;
  // Fills from the last byte back, taking the lowest byte of the value first, which leaves the
  // number big-endian.
  for (std::size_t i = size; i-- > 0; value >>= 8) m_data[offset + lawo::kHeaderSize + i] = static_cast<std::uint8_t>(value);
}

std::uint8_t CLawoMessage::GetBodyByte(std::size_t offset) const { return static_cast<std::uint8_t>(Get(offset, 1)); }
std::uint16_t CLawoMessage::GetBodyShort(std::size_t offset) const { return static_cast<std::uint16_t>(Get(offset, 2)); }
std::uint32_t CLawoMessage::GetBodyLong(std::size_t offset) const { return static_cast<std::uint32_t>(Get(offset, 4)); }
void CLawoMessage::SetBodyByte(std::size_t offset, std::uint8_t value) { Put(offset, 1, value); }
void CLawoMessage::SetBodyShort(std::size_t offset, std::uint16_t value) { Put(offset, 2, value); }
void CLawoMessage::SetBodyLong(std::size_t offset, std::uint32_t value) { Put(offset, 4, value); }
