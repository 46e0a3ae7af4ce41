// The document's reads of the frame's health and of the card's logs.
#include "OmniConfig/Core/RouterConfigDoc.h"
#include "OmniConfig/Core/SystemStatus.h"
#include "Platform/Text/TextCodec.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kStatusParameter = 2;
constexpr std::uint32_t kStatusTimeoutMs = 2000;

}  // namespace

bool RouterConfigDoc::ReadSystemStatus(SystemStatus& status) {
  if (!EthernetOnly()) return false;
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
