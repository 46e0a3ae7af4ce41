// Arbitrary requests of the router server on the controller link of a router on a small frame,
// and arbitrary bytes as everything the frame answers: the first byte picks the request's code
// (one of those the link handles, or another), the second its count of body words, which follow;
// the rest is what a frame on a loopback connection sends back, read by the link and by the
// router code that reads the replies' bodies (takes, crosspoints, changes, level dimensions,
// system status). The frame ends its sending after its bytes, so that no read waits for more.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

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

// A listening socket on the loopback interface, made once.
int FrameListener(std::uint16_t& port) {
  static std::uint16_t boundPort = 0;
  static const int fd = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 4) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      __builtin_trap();
    }
    boundPort = ntohs(address.sin_port);
    return s;
  }();
  port = boundPort;
  return fd;
}

// The frame's side of the connection the link has just opened (waiting in the listener's
// queue): `stream` is sent at once and the frame's sending ended, so that every read of the link
// finds its bytes or the end at once. The requests the link sends wait unread in the socket's
// buffer (an input is far smaller than it; what does not fit the frame's send buffer is not sent);
// the descriptor is the caller's to close.
int ServeFrame(int listener, const std::uint8_t* stream, std::size_t size) {
  const int fd = ::accept(listener, nullptr, nullptr);
  if (fd < 0) __builtin_trap();
  for (std::size_t sent = 0; sent < size;) {
    const ssize_t n = ::send(fd, stream + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  return fd;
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

  std::uint16_t port = 0;
  const int listener = FrameListener(port);
  if (!state.link.Connect("127.0.0.1", port)) __builtin_trap();
  const int frame = ServeFrame(listener, stream, streamSize);
  MakeControllerLinkConnection(router)->ProcessMessage(lx::lxep::LxepMessage(request));
  state.link.Close();
  ::close(frame);
  return 0;
}
