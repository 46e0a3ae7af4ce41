/*
 * Adds the node router's options to the LXEP device. Initialize reads them from the init string,
 * and the delay it keeps is slept off in SetOutputXPTs before the base class sends the batch. The
 * status overrides change how a refused take is reported and how a partly failed batch is logged.
 */
#include "LxRtrProtocolQvxNodeCO/RtrProtocolQvxNode.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

#include "Utilities/Log/LogCaught.h"

namespace {

constexpr char kCoherentOption[] = "!COHERENT";
constexpr char kDelayOption[] = "!DELAY=";

}  // namespace

void RtrProtocolQvxNode::ReadTakeDelay(const std::string& initString) {
  const std::size_t at = initString.find(kDelayOption);
  if (at == std::string::npos) {
    m_takeDelayMs = 0;
    return;
  }
  // sizeof counts the closing zero, so one less lands on the first digit. Parsing stops at the
  // first character that is no digit: "!DELAY=250,HP:6000" gives 250.
  const char* begin = initString.data() + at + sizeof kDelayOption - 1;
  std::int32_t delay = 0;
  if (std::from_chars(begin, initString.data() + initString.size(), delay).ec != std::errc()) {
    LogAt(llmLxErrors, "Exception occured when attempting to parse delay string");
    return;
  }
  // A negative delay becomes 0, since the cast to unsigned would turn it into a huge pause.
  m_takeDelayMs = static_cast<std::uint32_t>(std::max(delay, 0));
  LogAt(llmLxErrors, "A delay of  [" + std::to_string(m_takeDelayMs) +
                         "] has been requested between takes.");
}

LxStatus RtrProtocolQvxNode::Initialize(std::int32_t, const std::string& initString) {
  try {
    const LxStatus stored = SetInitString(initString);
    // Set either way, so initialising again without the option turns coherent takes off.
    Connection().SetCoherentTakes(initString.find(kCoherentOption) != std::string::npos);
    ReadTakeDelay(initString);
    if (stored != sLxSuccess) return stored;
    return ParseAddressAndOptions(initString);
  } catch (...) {
    LogAt(llmLxErrors, lx::CaughtExceptionLine("RtrProtocolQvxNode::Initialize"));
    return sLxUnknownSWError;
  }
}

LxStatus RtrProtocolQvxNode::SetOutputXPTs(std::span<const LxShareRtrXPT> takes,
                                           std::span<LxStatus> statuses) {
  // One pause for the whole batch, on the caller's thread, however many takes it holds.
  if (m_takeDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_takeDelayMs));
  return RtrProtocolLxep::SetOutputXPTs(takes, statuses);
}

LxStatus RtrProtocolQvxNode::EntryStatus(std::uint32_t code) {
  const LxStatus status = RtrProtocolLxep::EntryStatus(code);
  return status == sLxInvalidSrc ? sLxFailed : status;
}

void RtrProtocolQvxNode::LogPartialSuccess(const std::string& operation,
                                           std::span<const LxStatus> statuses) {
  const auto failed = std::count_if(statuses.begin(), statuses.end(),
                                    [](LxStatus s) { return s != sLxSuccess; });
  // Three statuses with one failure log "2 succeeded.1 failed."; the tests look for this exact
  // text.
  LogAt(llmLxErrors, operation + " partial success: " +
                         std::to_string(static_cast<long>(statuses.size()) - failed) +
                         " succeeded." + std::to_string(failed) + " failed.");
}
