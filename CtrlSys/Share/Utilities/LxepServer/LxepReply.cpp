/*
 * Builds replies by appending to one byte vector, with each word converted to network order on the
 * way in. Begin clears the vector and writes the header, the append methods add the body, and Take
 * hands the bytes over. The appending methods end in UpdateLength, directly or through AppendWord,
 * so the length word follows the vector's size.
 */
#include "Utilities/LxepServer/LxepReply.h"

#include <cstring>

#include "Platform/Text/TextCodec.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::lxep {

void LxepReply::Begin(std::uint32_t protocolId, std::uint32_t sequence, std::uint32_t code,
                      std::uint32_t answeredRaw) {
  m_bytes.clear();
  m_bytes.reserve(kReplyHeaderBytes);
  AppendWord(protocolId);
  AppendWord(sequence);
  // Holds the place of the length; UpdateLength overwrites it from this word on.
  AppendWord(0);
  AppendWord(code);
  // AppendWord converts back to network order, so the two conversions cancel out.
  AppendWord(NetToHost(answeredRaw));  // written back exactly as received
  UpdateLength();
}

void LxepReply::MakeAck(std::uint32_t protocolId, std::uint32_t sequence, std::uint32_t answeredRaw) {
  Begin(protocolId, sequence, kAckReply, answeredRaw);
}

void LxepReply::MakeError(std::uint32_t value) {
  // Without a begun reply, the header is filled with zeros, so that SetWord finds a code word to
  // write.
  if (m_bytes.size() < kReplyHeaderBytes) m_bytes.resize(kReplyHeaderBytes, 0);
  m_bytes.resize(kReplyHeaderBytes);
  SetWord(kCode, kErrorReply);
  // Becomes word 5, and its UpdateLength sets the length to 24.
  AppendWord(value);
}

void LxepReply::Append(std::span<const std::uint8_t> bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  UpdateLength();
}

void LxepReply::AppendWord(std::uint32_t value) {
  const std::uint32_t net = HostToNet(value);
  const std::size_t at = m_bytes.size();
  m_bytes.resize(at + 4);
  std::memcpy(m_bytes.data() + at, &net, 4);
  UpdateLength();
}

void LxepReply::AppendIntList(std::span<const std::uint32_t> values) {
  m_bytes.reserve(m_bytes.size() + 4 * (values.size() + 1));
  AppendWord(static_cast<std::uint32_t>(values.size()));
  for (std::uint32_t v : values) AppendWord(v);
}

void LxepReply::FillStatusList(std::uint32_t n) {
  // Widened before adding 1, so that the largest n does not wrap to 0 in 32 bits.
  m_bytes.reserve(m_bytes.size() + 4 * (std::size_t{n} + 1));
  AppendWord(n);
  for (std::uint32_t i = 0; i < n; ++i) AppendWord(2);
}

void LxepReply::AppendUnits(const std::u16string& units) {
  AppendWord(static_cast<std::uint32_t>(units.size()));
  const std::size_t at = m_bytes.size();
  m_bytes.resize(at + 2 * units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    // High byte first by shifting, whatever the host's byte order.
    m_bytes[at + 2 * i] = static_cast<std::uint8_t>(units[i] >> 8);
    m_bytes[at + 2 * i + 1] = static_cast<std::uint8_t>(units[i] & 0xFF);
  }
  UpdateLength();
}

void LxepReply::AppendWideString(const std::string& utf8) {
  // Searching the bytes is enough: in UTF-8 a backslash byte is never part of a longer character.
  // A text ending in one leaves an empty string, sent as count 0.
  const std::size_t slash = utf8.rfind('\\');
  AppendUnits(Utf8ToUtf16(slash == std::string::npos ? std::string_view(utf8) : std::string_view(utf8).substr(slash + 1)));
}

void LxepReply::PutWideString(const std::string& utf8) { AppendUnits(Utf8ToUtf16(utf8)); }

std::uint32_t LxepReply::Word(std::size_t i) const {
  if ((i + 1) * 4 > m_bytes.size()) return 0;
  std::uint32_t net = 0;
  std::memcpy(&net, m_bytes.data() + i * 4, 4);
  return NetToHost(net);
}

void LxepReply::SetWord(std::size_t i, std::uint32_t value) {
  if ((i + 1) * 4 > m_bytes.size()) return;
  const std::uint32_t net = HostToNet(value);
  std::memcpy(m_bytes.data() + i * 4, &net, 4);
}

void LxepReply::UpdateLength() {
  // While Begin writes the first two words there is no length word yet.
  if (m_bytes.size() >= (kLength + 1) * 4) SetWord(kLength, static_cast<std::uint32_t>(m_bytes.size()));
}

std::vector<std::uint8_t> LxepReply::Take() {
  std::vector<std::uint8_t> out;
  out.swap(m_bytes);
  return out;
}

}  // namespace lx::lxep
