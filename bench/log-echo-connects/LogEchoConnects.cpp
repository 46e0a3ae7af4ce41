// Clients per second a component's telnet log echo answers: bursts of clients connecting at once
// to an echo holding 1000 lines of history, each burst timed until every client was answered
// (its history's first bytes, or the close of a client beyond the echo's bound of watchers).
// The baseline, in the same run, is the same bursts against a listener that only accepts and
// closes: what the host's TCP stack allows.
#include <benchmark/benchmark.h>

#include <asio.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "EchoClientBurst.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kBurstLimit = 20s;

// Baseline: accepts as fast as it can on a thread of its own and closes each client at once.
class AcceptAndClose {
 public:
  AcceptAndClose() : m_acceptor(m_io, {asio::ip::address_v4::loopback(), 0}) {
    m_acceptor.listen(asio::socket_base::max_listen_connections);
    Accept();
    m_thread = std::thread([this] { m_io.run(); });
  }
  ~AcceptAndClose() {
    m_io.stop();
    m_thread.join();
  }
  std::uint16_t Port() const { return m_acceptor.local_endpoint().port(); }

 private:
  void Accept() {
    m_acceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket) {
      if (!error) Accept();
    });
  }
  asio::io_context m_io;
  asio::ip::tcp::acceptor m_acceptor;
  std::thread m_thread;
};

void RunBursts(benchmark::State& state, std::uint16_t port, const std::function<void()>& between) {
  const auto clients = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    if (lx::testing::ConnectAtOnceAndCountAnswers(port, clients, kBurstLimit) != clients) {
      state.SkipWithError("clients were not answered");
      return;
    }
    state.PauseTiming();
    between();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_AcceptAndCloseBaseline(benchmark::State& state) {
  AcceptAndClose listener;
  RunBursts(state, listener.Port(), [] {});
}
BENCHMARK(BM_AcceptAndCloseBaseline)->Arg(100)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LogEchoBurst(benchmark::State& state) {
  CLxLogFileWithEcho log(0, 1000);
  log.SetEchoOnly(true);
  log.SetLogMode(llmLxDebug);
  for (int i = 1; i <= 1000; ++i) log.WriteEntry(llmLxDebug, "BENCH   ", "history line " + std::to_string(i));
  // Each burst starts with no watcher left from the one before.
  RunBursts(state, log.GetBoundPort(), [&log] {
    while (log.GetClientCount() != 0) std::this_thread::sleep_for(1ms);
  });
}
BENCHMARK(BM_LogEchoBurst)->Arg(100)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
