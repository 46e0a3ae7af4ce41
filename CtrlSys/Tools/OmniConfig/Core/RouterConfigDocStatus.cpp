// The document's reads of the frame's health and of the card's logs.
#include "OmniConfig/Core/RouterConfigDoc.h"
#include "OmniConfig/Core/RouterModels.h"
#include "OmniConfig/Core/SystemStatus.h"
#include "Platform/Text/TextCodec.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kStatusParameter = 2;
constexpr std::uint32_t kStatusTimeoutMs = 2000;

}  // namespace

bool RouterConfigDoc::ReadSystemStatus(SystemStatus& status) {
  if (!m_ethernetMode) return ReadSystemStatusOverSerial(status);
  BusyScope busy(*this);
  CEnetConnLxepStatus result;
  std::vector<std::uint32_t> values;
  if (!m_enet.QueryValues(kStatusParameter, values, result, kStatusTimeoutMs)) {
    return Failed(result);
  }
  std::optional<SystemStatus> read = ParseSystemStatus(values);
  if (!read) {
    result.m_status = lx::lxep::kStatusInvalidData;
    return Failed(result);
  }
  m_identity = read->card;
  status = std::move(*read);
  return true;
}

// The status request, then the frame id (configuration parameter 2) and, except on the frames
// 71 to 77 and 79, the fans; neither of those two shows its failure.
bool RouterConfigDoc::ReadSystemStatusOverSerial(SystemStatus& status) {
  constexpr std::uint32_t kStatusRequestTimeoutMs = 200, kFanTimeoutMs = 1000;
  BusyScope busy(*this);
  std::vector<std::uint8_t> bytes;
  std::uint8_t length = 0;
  if (!ReportCommResult(m_messages, m_serial.ReadStatus(bytes, length, kStatusRequestTimeoutMs), true)) {
    return false;
  }
  status = SerialSystemStatus(bytes, length, m_identity.productId);
  ReadFrameIdOverSerial();
  status.card = m_identity;
  std::vector<std::uint8_t> fans;
  if (!IsLx32Family(m_identity.productId) &&
      m_serial.ReadFanStatus(fans, kFanTimeoutMs) == lx::lxsp::kSuccess) {
    for (std::uint8_t fan : fans) status.fans.push_back(fan == 0 ? 1 : 2);
  }
  return true;
}

bool RouterConfigDoc::ReadLog(std::uint32_t log, std::string& text, std::uint32_t timeoutMs) {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus result;
  std::u16string read;
  const bool ok = m_enet.ReadText(log, read, result, timeoutMs);
  // A card may send its last part without saying it was the last: the silence after it ends
  // the log.
  if (!ok && !(result.m_status == lx::lxep::kStatusResponseTimeout && !read.empty())) return false;
  text = lx::Utf16ToUtf8(read);
  return true;
}

}  // namespace lx::omniconfig
