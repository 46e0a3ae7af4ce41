// Messages per second through the LXEP server (framing, one handler call and one reply per
// message) beside a raw TCP echo server on the same machine, both over loopback with the same
// client: a batch of requests written at once, then all the replies read.
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <thread>
#include <vector>

#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/LxepServer/LxepIOCPServer.h"

namespace {

using asio::ip::tcp;

constexpr std::uint32_t kId = 14;
constexpr std::size_t kRequestBytes = 20;  // header + one word
constexpr std::size_t kReplyBytes = 20;    // an acknowledgement

class AckProtocol : public CLxepIOCPProtocol {
 public:
  AckProtocol() : CLxepIOCPProtocol(kId) {}
  void ProcessMessage(const lx::lxep::LxepMessage&) override {
    SetAckReply();
    SendReply();
  }
  void LogSocketError(const std::string&, const std::error_code&) override {}
  void LogMessage(const std::string&) override {}
  bool IsVerbose() override { return false; }
};

class AckFactory : public CLxepIOCPProtocolFactory {
 public:
  std::shared_ptr<CLxepIOCPProtocol> Create() override { return std::make_shared<AckProtocol>(); }
};

// The baseline: sends back every byte it receives, one connection at a time, one thread.
class RawEchoServer {
 public:
  RawEchoServer() : m_acceptor(m_io, {asio::ip::address_v4::loopback(), 0}) {
    m_thread = std::thread([this] {
      asio::error_code error;
      tcp::socket socket = m_acceptor.accept(error);
      if (error) return;
      std::vector<std::uint8_t> buffer(8192);
      for (;;) {
        const std::size_t n = socket.read_some(asio::buffer(buffer), error);
        if (error) return;
        asio::write(socket, asio::buffer(buffer.data(), n), error);
        if (error) return;
      }
    });
  }
  ~RawEchoServer() { m_thread.join(); }
  std::uint16_t Port() const { return m_acceptor.local_endpoint().port(); }

 private:
  asio::io_context m_io;
  tcp::acceptor m_acceptor;
  std::thread m_thread;
};

std::vector<std::uint8_t> Batch(std::size_t count) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t words[5] = {kId, static_cast<std::uint32_t>(i + 1), kRequestBytes, 0x310E, 0};
    for (std::uint32_t w : words) {
      const std::uint32_t net = lx::lxep::HostToNet(w);
      const auto* p = reinterpret_cast<const std::uint8_t*>(&net);
      bytes.insert(bytes.end(), p, p + 4);
    }
  }
  return bytes;
}

void RunClient(benchmark::State& state, std::uint16_t port, std::size_t replyBytes) {
  const std::size_t batch = static_cast<std::size_t>(state.range(0));
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), port});
  socket.set_option(tcp::no_delay(true));
  const std::vector<std::uint8_t> requests = Batch(batch);
  std::vector<std::uint8_t> replies(batch * replyBytes);
  for (auto _ : state) {
    asio::write(socket, asio::buffer(requests));
    asio::read(socket, asio::buffer(replies));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
}

void BM_RawTcpEcho(benchmark::State& state) {
  RawEchoServer server;
  RunClient(state, server.Port(), kRequestBytes);
}

void BM_LxepServer(benchmark::State& state) {
  CLxepIOCPServer server;
  lx::lxep::LxepServerSettings settings;
  settings.workers = 1;
  if (!server.Start(settings, std::make_shared<AckFactory>())) {
    state.SkipWithError("the server cannot listen");
    return;
  }
  RunClient(state, server.BoundPort(), kReplyBytes);
}

}  // namespace

BENCHMARK(BM_RawTcpEcho)->Arg(1)->Arg(64)->UseRealTime();
BENCHMARK(BM_LxepServer)->Arg(1)->Arg(64)->UseRealTime();
BENCHMARK_MAIN();
