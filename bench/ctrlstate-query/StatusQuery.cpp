// A plain status query answered by the controller-state UDP server (port 6557), beside the same
// datagram sent back by a raw UDP echo on the same loopback, both through the same client socket
// class. Runs in a network namespace of its own (root), where it can own port 6557.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "Utilities/Comm/LxepUDPSocket.h"
#include "Utilities/CtrlState/ClientConnector.h"
#include "Utilities/CtrlState/ControllerStateDatastore.h"
#include "Utilities/CtrlState/ServerConnector.h"
#include "Utilities/CtrlState/StatusProtocol.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

using namespace lx::ctrlstatus;

constexpr std::uint16_t kEchoPort = 6558;
constexpr std::uint32_t kLoopback = 0x7F000001;

// The baseline: sends every datagram back to its sender, on a thread of its own.
class RawUdpEcho {
 public:
  RawUdpEcho() : m_socket(::socket(AF_INET, SOCK_DGRAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    address.sin_port = htons(kEchoPort);
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    m_thread = std::thread([this] {
      std::uint8_t buffer[512];
      for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) return;
        ::sendto(m_socket, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), length);
      }
    });
  }
  ~RawUdpEcho() {
    ::shutdown(m_socket, SHUT_RDWR);
    m_thread.join();
    ::close(m_socket);
  }

 private:
  int m_socket;
  std::thread m_thread;
};

void BM_StatusQuery(benchmark::State& state) {
  LxControllerStateDatastore datastore(nullptr);
  LxControllerStateUDPServerConnector server(&datastore);
  LxControllerStateUDPClientConnector client;
  bool active = false, healthy = false;
  for (int i = 0; i < 100 && !client.QueryStatus("127.0.0.1", active, healthy); ++i) {
  }
  for (auto _ : state) {
    if (!client.QueryStatus("127.0.0.1", active, healthy)) state.SkipWithError("no answer");
  }
}

void BM_RawUdpEcho(benchmark::State& state) {
  RawUdpEcho echo;
  CLxepUDPSocketWin client;
  LxepUdpResult result;
  client.Open(0, result);
  Bytes query = BuildStatusQuery(1, kPlainQuery);
  std::uint32_t words[128] = {};
  std::memcpy(words, query.data(), query.size());
  std::uint32_t reply[128] = {};
  for (auto _ : state) {
    if (!client.TransactRaw(htonl(kLoopback), kEchoPort, words, reply, 100, result)) state.SkipWithError("no echo");
  }
}

BENCHMARK(BM_StatusQuery)->UseRealTime();
BENCHMARK(BM_RawUdpEcho)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::string why;
  if (!lx::testing::EnterPrivateNetworkNamespace(why)) {
    std::printf("skipped: %s\n", why.c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
