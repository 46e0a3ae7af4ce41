// The document's commands on the card's gateway list, machine-control ports, network
// settings and board commands, and what it derives from the card's identity.
#include <algorithm>
#include <chrono>
#include <thread>

#include "OmniConfig/Core/CardParameters.h"
#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kCommandTimeoutMs = 500;
constexpr std::uint32_t kTakeDelayId = 0x1003;

// Board command codes and the argument that means "all".
constexpr std::uint32_t kClearLocksCode = 0, kEraseCode = 2, kClearLogsCode = 4;
constexpr std::uint32_t kAllArgument = 254;

// The frames whose main cards of the right type offer reference options.
constexpr std::uint32_t kReferenceOptionProducts[] = {63, 65, 67, 71, 72, 73, 74,
                                                      75, 76, 77, 78, 79, 102};

std::string DottedText(const AddressBytes& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

}  // namespace

std::uint32_t BoardCommandTimeoutMs(std::uint32_t code, std::uint32_t argument) {
  constexpr std::uint32_t kSecond = 1000;
  switch (code) {
    case 0:
    case 3:
    case 4: return 500;
    case 1: return 210 * kSecond;
    case kEraseCode: return (argument == kAllArgument ? 300 : 90) * kSecond;
    default: return 300 * kSecond;
  }
}

bool RouterConfigDoc::ReadGateway(std::vector<GatewaySettings>& gateways,
                                  std::uint32_t timeoutMs) {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<GatewaySettings> read;
  if (!ReadGateways(m_enet, read, status, timeoutMs)) return false;
  gateways = std::move(read);
  return true;
}

bool RouterConfigDoc::WriteGateway(const std::vector<GatewaySettings>& gateways,
                                   std::uint32_t timeoutMs) {
  if (!m_ethernetMode) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  return WriteGateways(m_enet, gateways, status, timeoutMs);
}

bool RouterConfigDoc::ReadMachineControlPorts(std::uint32_t portCount, std::uint32_t& takeDelay,
                                              std::vector<std::uint32_t>& modes) {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<std::uint32_t> delay, read;
  if (!ReadParameter(m_enet, kCardGroup, kTakeDelayId, 1, delay, status, kCommandTimeoutMs) ||
      !ReadMachineControlModes(m_enet, portCount, read, status, kCommandTimeoutMs)) {
    return Failed(status);
  }
  takeDelay = delay[0];
  modes.insert(modes.end(), read.begin(), read.end());
  return true;
}

RouterConfigDoc::IpChange RouterConfigDoc::ChangeIpSettings(const NetworkSettings& settings) {
  constexpr std::uint32_t kTableTimeoutMs = 10000;
  const std::string change = "IP address " + DottedText(settings.address) + ", mask " +
                             DottedText(settings.mask);
  if (!m_messages.Ask(m_productName,
                      "The card's network settings will become " + change +
                          ".\nThe card may then no longer answer at its present address.\n"
                          "Do you want to continue?",
                      MessageIcon::kExclamation)) {
    return IpChange::kDeclined;
  }
  BusyScope busy(*this);
  const bool asParameter = WriteIpSettings({settings});
  if (!asParameter && !WriteEthernetParams({settings}, kTableTimeoutMs)) {
    ShowOwn("Unable to write IP data.");
    return IpChange::kFailed;
  }
  std::vector<NetworkSettings> kept;
  const bool readBack = asParameter ? ReadIpSettings(kept)
                                    : ReadEthernetParams(kept, kCommandTimeoutMs) && !kept.empty();
  if (!readBack) {
    ShowOwn("The network settings were written, but could not be read back from the card.");
    return IpChange::kFailed;
  }
  if (kept.front().address != settings.address || kept.front().mask != settings.mask) {
    ShowOwn("The card did not keep the network settings written: it reports IP address " +
            DottedText(kept.front().address) + ", mask " + DottedText(kept.front().mask) + ".");
    return IpChange::kFailed;
  }
  return IpChange::kChanged;
}

bool RouterConfigDoc::ReadCardAddress(std::uint32_t& address) {
  if (m_ethernetMode) return false;
  BusyScope busy(*this);
  std::uint8_t value = 0;
  if (!ReportCommResult(m_messages, m_serial.Read44(kCardAddress, value), true)) return false;
  address = value;
  return true;
}

bool RouterConfigDoc::WriteCardAddress(std::uint32_t address) {
  constexpr std::uint32_t kMaxCardAddress = 255;
  if (m_ethernetMode || address > kMaxCardAddress) return false;
  BusyScope busy(*this);
  return ReportCommResult(m_messages,
                          m_serial.Write44(kCardAddress, static_cast<std::uint8_t>(address)), true);
}

bool RouterConfigDoc::SetRouterType(std::uint32_t productId, std::uint32_t settleMs) {
  constexpr std::uint32_t kMaxProductId = 255;
  CardHold hold(*this);
  bool written = false;
  {
    BusyScope busy(*this);
    written = !m_ethernetMode && productId <= kMaxProductId &&
              m_serial.Command43(kCardAddress, static_cast<std::uint8_t>(productId)) ==
                  lx::lxsp::kSuccess;
    if (written) std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  }
  if (!written) {
    m_messages.Show(kApplicationTitle, "Problem occured while writing.", MessageIcon::kExclamation);
    return false;
  }
  m_messages.Show(kApplicationTitle, "Write successful.", MessageIcon::kInformation);
  SoftReset(kResetQuestion, 0);
  return true;
}

bool RouterConfigDoc::ExecuteBoardCommand(const std::string& question, std::uint32_t code,
                                          std::uint32_t argument, bool askForReset) {
  CardHold hold(*this);
  if (!question.empty() && !m_messages.Ask(m_productName, question, MessageIcon::kNone)) {
    return true;
  }
  if (!SendBoardCommand(code, argument)) return false;
  if (askForReset) {
    SoftReset("The board must be reset after this operation.\nDo you want to reset now?", 0);
  }
  return true;
}

bool RouterConfigDoc::SendBoardCommand(std::uint32_t code, std::uint32_t argument) {
  BusyScope busy(*this);
  const std::uint32_t timeoutMs = BoardCommandTimeoutMs(code, argument);
  if (!m_ethernetMode) {
    constexpr int kCodeOnly = 1, kCodeAndArgument = 2;
    return ReportCommResult(
        m_messages,
        m_serial.Set4F(kCardAddress, argument == kAllArgument ? kCodeOnly : kCodeAndArgument,
                       static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(argument),
                       timeoutMs),
        true);
  }
  CEnetConnLxepStatus status;
  if (!m_enet.WritePair(code, argument, status, timeoutMs)) {
    return Failed(status);
  }
  return true;
}

bool RouterConfigDoc::ClearLocksAndProtects() {
  return ExecuteBoardCommand(
      "This command will clear all router locks and protects.\nDo you want to continue?",
      kClearLocksCode, kAllArgument);
}

bool RouterConfigDoc::ClearLogs() {
  if (!m_ethernetMode) return false;
  return ExecuteBoardCommand(
      "This command will clear the startup and console router logs.\nDo you want to continue?",
      kClearLogsCode, kAllArgument);
}

void RouterConfigDoc::ResetRouterData() {
  m_partitions.fill(RouterPartition{});
  m_identity = {};
  m_referenceOptionsValid = false;
  m_main = m_standalone = m_dualReferenceOn = false;
  m_dualReferenceSupported = true;
}

bool ReferenceOptionsApply(const CardIdentity& card, bool ethernet, bool main) {
  constexpr std::uint32_t kTypesWithOptions[] = {529, 666};
  constexpr std::uint32_t kType374 = 374;
  const bool cardHasThem = std::ranges::find(kTypesWithOptions, card.controlCardType) !=
                               std::end(kTypesWithOptions) ||
                           (card.controlCardType == kType374 && card.cardWord2 == 1);
  return ethernet && main && cardHasThem &&
         std::ranges::find(kReferenceOptionProducts, card.productId) !=
             std::end(kReferenceOptionProducts);
}

}  // namespace lx::omniconfig
