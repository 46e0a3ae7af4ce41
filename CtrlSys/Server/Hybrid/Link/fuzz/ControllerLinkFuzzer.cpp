// Arbitrary requests of the router server on the controller link of a router on a small frame,
// and arbitrary bytes as everything the frame answers: the first byte picks the request's code
// (one of those the link handles, or another), the second its count of body words, which follow;
// the rest is what the frame sends back, read by the frame link and by the router code that
// reads the replies' bodies (takes, crosspoints, changes, level dimensions, system status). The
// frame is in memory, attached to the link as its connection would be: after its bytes the
// connection is closed, so that no read waits for more.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "Server/Hybrid/Frame/tests/MemoryByteSource.h"
#include "Server/Hybrid/Link/ControllerLink.h"
#include "Server/Hybrid/Model/HybridConfigFiles.h"
#include "Utilities/LxepServer/LxepReceiveBuffer.h"

namespace {

using namespace lx::hybrid;

// The cards and ports of the router tests' small frame, on the smallest frame type: hybrid,
// standard and MADI slots.
constexpr const char* kCards = "F 3108\nS IN\nC 1 3\nC 2 0\nC 3 1\nEND\nS OUT\nC 1 0\nC 2 3\nC 3 1\nEND\n";
constexpr const char* kPorts = "OUT 3 2 5\nCHANNELS 16\n";
constexpr std::uint32_t kCodes[] = {0x50, 0x59, 0x93, 0x4000, 0x5000, 0x5E, 0x53, 0x51, 0x60, 0x7777};
constexpr std::size_t kMaxBodyWords = 64;

// The router, made once: as on a running service, what one request changed in its model (a
// take's crosspoints) stays for the next; the model's size never changes.
HybridRouterCore& Router() {
  static HybridRouterCore* const router = [] {
    auto* made = new HybridRouterCore(HybridLogger(4100, [](int, const std::string&) {}));
    HybridPortModel& model = made->state.model;
    model.Reset(4100, 1);
    std::istringstream cards(kCards), ports(kPorts);
    if (!ReadHybridCardsFile(cards, "cards", model)) __builtin_trap();
    ReadHybridPortsFile(ports, model);
    return made;
  }();
  return *router;
}

std::vector<std::uint8_t> Request(std::uint32_t code, const std::uint8_t* body, std::size_t words) {
  std::vector<std::uint32_t> header{12, 1, static_cast<std::uint32_t>(16 + 4 * words), code};
  std::vector<std::uint8_t> bytes(16 + 4 * words);
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::uint32_t network = htonl(header[i]);
    std::memcpy(bytes.data() + 4 * i, &network, 4);
  }
  std::memcpy(bytes.data() + 16, body, 4 * words);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t code = kCodes[data[0] % std::size(kCodes)];
  const std::size_t words = std::min<std::size_t>(data[1] % (kMaxBodyWords + 1), (size - 2) / 4);
  const std::vector<std::uint8_t> request = Request(code, data + 2, words);
  const std::uint8_t* const stream = data + 2 + 4 * words;
  const std::size_t streamSize = size - 2 - 4 * words;

  HybridRouterCore& router = Router();
  HybridRouterState& state = router.state;
  state.areWeActiveCC = state.routerInitialized = state.crosspointsInitialized = state.controllerActive = true;
  // Set Controller State is acted on only after three lost exchanges.
  router.frameFailureCount = data[1] >> 7 ? 3 : 0;

  state.link.Attach(std::make_unique<test::MemoryFrame>(std::vector<std::uint8_t>(stream, stream + streamSize)));
  MakeControllerLinkConnection(router)->ProcessMessage(lx::lxep::LxepMessage(request));
  state.link.Close();
  return 0;
}
