#include "PanelObject.h"

#include "PanelCodes.h"

namespace lx::panel {

namespace {

constexpr std::size_t kVersionEntryBytes = 7;

std::int32_t Bcd(std::uint8_t byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

LxVersionInfo VersionText(const PanelVersion& v) {
  LxVersionInfo info;
  info.tbsPartNumber = std::to_string(v[0]);
  info.tbsPartRevision = std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
  info.tbsFileVersion = info.tbsPartNumber + "." + info.tbsPartRevision;
  return info;
}

}  // namespace

bool CLx470xPanel::Initialize(const LxPanelStartParams& params) {
  m_params = params;
  m_logMode = params.logMode;
  return true;
}

HRESULT CLx470xPanel::SendIllumination() {
  if (m_params.session == nullptr) return E_FAIL;
  return SendIlluminationMsg(*m_params.session, m_params.ipAddress, m_buttonLevel, m_displayLevel, m_replyPort.load());
}

void CLx470xPanel::DeliverMessage(const LxPanelMsg& msg) {
  SetPort(msg.port);
  if (msg.code == kGpiInputs) {
    ApplyInputs(msg.payload);
    return;
  }
  ProcessMessage(msg);
}

int CLx470xPanel::ProcessMessage(const LxPanelMsg& msg) {
  switch (msg.code) {
    case kButtonPress:
      if (msg.payload.empty()) return 1;
      PassBtnPress(msg.payload[0]);
      return 0;
    case kVersionReply:
      ReadVersions(msg.payload);
      return 0;
    default:
      return 1;
  }
}

void CLx470xPanel::SetInputState(int input, bool active) {
  if (input < 1 || input > kTallyInputs) return;
  std::lock_guard guard(m_stateLock);
  m_inputs[static_cast<std::size_t>(input - 1)] = active;
}

bool CLx470xPanel::InputActive(int input) const {
  if (input < 1 || input > kTallyInputs) return false;
  std::lock_guard guard(m_stateLock);
  return m_inputs[static_cast<std::size_t>(input - 1)];
}

HRESULT CLx470xPanel::Send(std::uint16_t code, std::vector<std::uint8_t> payload) {
  if (m_params.session == nullptr) return E_FAIL;
  return SendToPanel(*m_params.session, code, m_params.ipAddress, m_replyPort.load(), std::move(payload));
}

// A count byte, then pairs (input counted from 0, level): level 0 is an active input. Pairs the
// payload does not hold are not read.
void CLx470xPanel::ApplyInputs(const std::vector<std::uint8_t>& payload) {
  if (payload.empty()) return;
  const std::size_t pairs = std::min<std::size_t>(payload[0], (payload.size() - 1) / 2);
  for (std::size_t i = 0; i < pairs; ++i) {
    SetInputState(payload[1 + 2 * i] + 1, payload[2 + 2 * i] == 0);
  }
}

// A count byte, then 7-byte entries: kind (0), which version (0 boot, 1 application), four BCD
// digits in two bytes, then three two-digit BCD numbers.
void CLx470xPanel::ReadVersions(const std::vector<std::uint8_t>& payload) {
  if (payload.empty()) return;
  const std::size_t entries = std::min<std::size_t>(payload[0], (payload.size() - 1) / kVersionEntryBytes);
  std::lock_guard guard(m_stateLock);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = payload.data() + 1 + i * kVersionEntryBytes;
    if (e[0] != 0 || e[1] > 1) continue;
    m_versions[e[1]] = {Bcd(e[2]) * 100 + Bcd(e[3]), Bcd(e[4]), Bcd(e[5]), Bcd(e[6])};
    m_versionKnown[e[1]] = true;
  }
}

std::vector<LxVersionInfo> CLx470xPanel::GetVersionInfo() const {
  std::lock_guard guard(m_stateLock);
  if (!m_versionKnown[0] && !m_versionKnown[1]) return {};
  return {VersionText(m_versions[0]), VersionText(m_versions[1])};
}

void PanelModelRegistry::Register(const std::string& tag, Factory factory) {
  std::lock_guard guard(m_lock);
  m_factories[tag] = std::move(factory);
}

std::unique_ptr<CLx470xPanel> PanelModelRegistry::Create(const std::string& tag) const {
  Factory factory;
  {
    std::lock_guard guard(m_lock);
    auto found = m_factories.find(tag);
    if (found == m_factories.end()) return nullptr;
    factory = found->second;
  }
  return factory();
}

PanelModelRegistry& PanelModels() {
  static PanelModelRegistry registry;
  return registry;
}

}  // namespace lx::panel
