// The device class of the Meridor plug-in: a router of the older Meridor family on a serial line,
// driven by short ASCII commands ended by a carriage return and answered with text that ends in
// the prompt '>'. Crosspoints are read output by output, all levels at once.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RtrProtocolFramework/RtrProtocolMultiLvlBase.h"
#include "RtrProtocolFramework/RtrProtocolSerialDevice.h"

namespace lx::meridor {

// A level routed to no source, as every plug-in reports it to the router server.
constexpr std::int32_t kNoSource = -1;

// The sources of a status answer ("...: 003 004 --- 007"), one record per level from 0; nothing
// when the answer holds no ": ".
std::optional<std::vector<LxLvlNumAndPortNum>> ParseStatusAnswer(std::string_view answer);
// Whether a take's answer (the echo, a line end, then "<output>: <input>" and '>') shows the
// input on the output.
bool TakeAnswerShows(std::string_view answer, std::int32_t output, std::int32_t input);

class RtrProtocolMdTCI : public CRtrProtocolSerialDevice<CRtrProtocolMultiLvlBase> {
 public:
  // The wait for each byte of an answer.
  static constexpr std::uint32_t kByteTimeoutMs = 200;

  RtrProtocolMdTCI() : CRtrProtocolSerialDevice(kByteTimeoutMs) {}

  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  LxStatus PerformDetectRouter() override;
  LxStatus PerformInitializeRouter() override;
  LxStatus GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) override;

 private:
  // One command and its answer, up to the prompt. sLxRouterOffline when nothing came.
  LxStatus Transaction(const std::string& command, std::string& answer);
  // A command whose answer must hold the prompt.
  LxStatus PromptedCommand(const std::string& command);
};

}  // namespace lx::meridor
