// Feeds arbitrary requests to the router server port's handler, as whole LXEP messages of any
// code and length: every count is checked against the message before its items are read, and
// whatever a decoder returns lies inside the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Server/LxRtrServerCO/Partner/PartnerMessages.h"
#include "Server/LxRtrServerCO/Partner/RouterServerPort.h"

namespace {

// Stands in for the router server with fixed answers. Each status list is sized to the request, as
// the handlers expect, so the replies grow with the decoded item count.
class AnswerAll final : public rtr_partner::IPartnerPortServices {
 public:
  bool active = false;
  LxStatus TakeByMode(std::int32_t, std::int32_t, const std::vector<LxDevTakeDataWithRtrID2>& takes,
                      std::vector<LxStatus>* statuses) override {
    statuses->assign(takes.size(), sLxSuccess);
    return sLxSuccess;
  }
  LxStatus TakeByLevel(std::int32_t, const std::vector<LxRtrTakeData2>& takes, std::vector<LxStatus>* statuses) override {
    // Failing statuses, so that SendStatuses also converts something other than success.
    statuses->assign(takes.size(), sLxInvalidDst);
    return sLxPartialSuccess;
  }
  LxStatus SetPeerLPRState(std::int32_t, const std::vector<LxRtrLPRSetData>& states,
                           std::vector<LxStatus>* statuses) override {
    statuses->assign(states.size(), sLxSuccess);
    return sLxSuccess;
  }
  // Flips on each call, starting with true, so that successive requests take both the applied and
  // the "not active" branch.
  bool IsControllerActive() override { return active = !active; }
  // Two control points, so the status reply includes the secondary block.
  std::vector<rtr_partner::RouterStatus> RouterStatusList() override { return {{1, "A\\B", true, true, true, 2}}; }
  void NotifyDatabaseChange() override {}
};

// Request bodies are 4-word items after a 2- or 3-word head; 3-word items after a 2-word head.
void CheckDecoders(const lx::lxep::LxepMessage& message) {
  const std::size_t words = message.WordCount();
  // Four header words and three head words precede the takes: a 15-word message holds two (7 + 8),
  // and a decoder returning three would need 19 and aborts.
  if (const auto dev = rtr_partner::DecodeDevTake(message); dev && 7 + 4 * dev->takes.size() > words) std::abort();
  if (const auto rtr = rtr_partner::DecodeRtrTake(message); rtr && 6 + 4 * rtr->takes.size() > words) std::abort();
  if (const auto lpr = rtr_partner::DecodeSetRtrLPR(message); lpr && 6 + 3 * lpr->items.size() > words) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static AnswerAll services;
  static CLxepRouterServerProtocol protocol(services, nullptr);
  // One byte chooses the code; at least one more must follow.
  if (size < 2) return 0;
  static constexpr std::uint32_t kCodes[] = {rtr_partner::kDevTake, rtr_partner::kRtrTake, rtr_partner::kSetRtrLPR,
                                             rtr_partner::kRtrStatusRequest, rtr_partner::kPing, 0x3002};
  const std::uint32_t code = kCodes[data[0] % std::size(kCodes)];
  // Rounded down to whole words: 12 input bytes leave 11 after the code byte, of which 8 are used,
  // and the length word becomes 24. The header therefore agrees with the bytes that follow.
  const std::size_t body = (size - 1) & ~std::size_t{3};
  const std::uint32_t length = static_cast<std::uint32_t>(16 + body);
  std::vector<std::uint8_t> bytes = {0, 0, 0, 14, 0, 0, 0, 1,
                                     static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                     static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                                     static_cast<std::uint8_t>(code >> 24), static_cast<std::uint8_t>(code >> 16),
                                     static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
  bytes.insert(bytes.end(), data + 1, data + 1 + body);
  const lx::lxep::LxepMessage message(bytes);
  // All three decoders run whatever the code is, and outside ProcessMessage, whose catch blocks
  // would hide an exception behind an error reply.
  CheckDecoders(message);
  protocol.ProcessMessage(message);
  return 0;
}
