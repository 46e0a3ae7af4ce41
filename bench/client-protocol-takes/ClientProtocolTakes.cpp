// Device takes through the client protocol port beside the same takes by the bus call, and a
// raw TCP echo over loopback (README.md).
#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "RawEECPClient.h"
#include "SingleControllerRig.h"
#include "Utilities/EECP/EECPMessages.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSamples = 300;
constexpr int kManyClients = 100;
constexpr auto kThroughputTime = 3s;
constexpr std::int32_t kUser = 2, kDst = 33, kVideo = 1;
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::uint16_t kPort = 9193;

// Counts the changes that reached it and remembers when the last came.
class Sink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>&, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      ++m_count;
      m_lastChange = Clock::now();
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  long Count() {
    std::lock_guard guard(m_lock);
    return m_count;
  }
  bool WaitBeyond(long count) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, 5s, [&] { return m_count > count; });
  }
  Clock::time_point LastChange() {
    std::lock_guard guard(m_lock);
    return m_lastChange;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  long m_count = 0;
  Clock::time_point m_lastChange;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

LxDevTakeData2 Take(std::int32_t src) {
  LxDevTakeData2 take{};
  take.lDstVLID = kVideo;
  take.lSrcDevID = src;
  take.lSrcVLID = kVideo;
  return take;
}

using TakeFn = std::function<bool(std::int32_t src)>;

double TakesPerSecond(const std::vector<TakeFn>& callers) {
  std::atomic<long> count{0};
  std::vector<std::thread> threads;
  const auto stop = Clock::now() + kThroughputTime;
  for (std::size_t i = 0; i < callers.size(); ++i) {
    threads.emplace_back([&, i] {
      for (std::int32_t n = 0; Clock::now() < stop; ++n) {
        if (callers[i](1 + (n + static_cast<std::int32_t>(i)) % 32)) ++count;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return static_cast<double>(count.load()) / std::chrono::duration<double>(kThroughputTime).count();
}

// Takes that alternate the source, so that every take changes the crosspoint and is notified.
void MeasureTakes(const char* name, const TakeFn& take, Sink* sink, const std::vector<TakeFn>& many) {
  std::vector<double> call, notified;
  for (int i = 0; i < kSamples; ++i) {
    const long before = sink ? sink->Count() : 0;
    const auto begin = Clock::now();
    if (!take(i % 2 == 0 ? 5 : 6)) {
      std::printf("%s: a take failed\n", name);
      return;
    }
    call.push_back(Micros(Clock::now() - begin));
    if (sink && sink->WaitBeyond(before)) notified.push_back(Micros(Clock::now() - begin));
  }
  const double one = TakesPerSecond({take});
  const double hundred = many.empty() ? 0 : TakesPerSecond(many);
  std::printf("%-26s take p50 %8.1f us p99 %8.1f us |", name, Percentile(call, 0.5), Percentile(call, 0.99));
  if (sink != nullptr) {
    std::printf(" notified p50 %8.1f us p99 %8.1f us |", Percentile(notified, 0.5), Percentile(notified, 0.99));
  }
  std::printf(" %7.0f takes/s (1)", one);
  if (!many.empty()) std::printf(" %7.0f takes/s (%d)", hundred, kManyClients);
  std::printf("\n");
}

// A TCP echo over loopback: one 24-byte request answered by its copy, round trip by round trip.
void MeasureEcho() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  std::thread server([&] {
    asio::ip::tcp::socket peer(io);
    acceptor.accept(peer);
    std::array<std::uint8_t, 24> bytes{};
    asio::error_code error;
    while (asio::read(peer, asio::buffer(bytes), error) == bytes.size()) asio::write(peer, asio::buffer(bytes), error);
  });
  asio::io_context clientIo;
  asio::ip::tcp::socket socket(clientIo);
  socket.connect(acceptor.local_endpoint());
  socket.set_option(asio::ip::tcp::no_delay(true));
  std::array<std::uint8_t, 24> bytes{};
  std::vector<double> trips;
  const auto stop = Clock::now() + kThroughputTime;
  while (Clock::now() < stop) {
    const auto begin = Clock::now();
    asio::write(socket, asio::buffer(bytes));
    asio::read(socket, asio::buffer(bytes));
    trips.push_back(Micros(Clock::now() - begin));
  }
  socket.close();
  server.join();
  std::printf("%-26s trip p50 %8.1f us p99 %8.1f us | %9.0f trips/s\n", "raw TCP echo (loopback)", Percentile(trips, 0.5),
              Percentile(trips, 0.99), static_cast<double>(trips.size()) / std::chrono::duration<double>(kThroughputTime).count());
}

void MeasureRequests() {
  RawEECPClient client(kPort);
  std::vector<double> trips;
  const auto stop = Clock::now() + kThroughputTime;
  for (std::uint32_t seq = 1; Clock::now() < stop; ++seq) {
    const auto begin = Clock::now();
    client.SendRequest(seq, lx::eecp::GetSoftwareVersionRequest{});
    if (client.Receive().empty()) break;
    trips.push_back(Micros(Clock::now() - begin));
  }
  std::printf("%-26s trip p50 %8.1f us p99 %8.1f us | %9.0f requests/s\n", "port 9193 version request", Percentile(trips, 0.5),
              Percentile(trips, 0.99), static_cast<double>(trips.size()) / std::chrono::duration<double>(kThroughputTime).count());
}

// One take at a time by the bus call, each until the last of the subscribed clients heard of it.
void MeasureFanOut(const TakeFn& take, const std::vector<ComPtr<Sink>>& sinks) {
  std::vector<double> last;
  for (int i = 0; i < kSamples / 4; ++i) {
    std::vector<long> before;
    for (const auto& sink : sinks) before.push_back(sink->Count());
    const auto begin = Clock::now();
    if (!take(i % 2 == 0 ? 5 : 6)) {
      std::printf("fan-out: a take failed\n");
      return;
    }
    Clock::time_point latest = begin;
    for (std::size_t k = 0; k < sinks.size(); ++k) {
      if (!sinks[k]->WaitBeyond(before[k])) {
        std::printf("fan-out: a subscribed client never heard of a take\n");
        return;
      }
      latest = std::max(latest, sinks[k]->LastChange());
    }
    last.push_back(Micros(latest - begin));
  }
  std::printf("%-26s one take to the last of %zu subscribed clients p50 %8.1f us p99 %8.1f us\n", "port 9193 fan-out",
              sinks.size(), Percentile(last, 0.5), Percentile(last, 0.99));
}

bool WaitUntilServing() {
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    try {
      RawEECPClient client(kPort);
      client.SendRequest(1, lx::eecp::GetSoftwareVersionRequest{});
      if (!client.Receive(2s).empty()) return true;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

TakeFn ClientTake(CEECPProtocolClient& client) {
  return [&client](std::int32_t src) {
    std::vector<LxStatus> statuses;
    LxStatus status = sLxUnknownSWError;
    const bool ok = SUCCEEDED(client.TakeByMode(kUser, kDst, lxbFalse, {Take(src)}, &statuses, &status)) &&
           statuses == std::vector<LxStatus>{sLxSuccess};
    return ok;
  };
}

int Run() {
  lx::distributor::testing::SingleControllerRig rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM,
                                                     LX_CTRLSTATE_SERVICE_PROGRAM,
                                                     {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  bool skip = false;
  if (const std::string error = rig.Start(&skip); !error.empty()) {
    std::printf("the controller did not start: %s\n", error.c_str());
    return 1;
  }
  if (!WaitUntilServing()) {
    std::printf("port 9193 never answered\n");
    return 1;
  }
  MeasureEcho();
  MeasureRequests();

  ComPtr<ILxDevNotifySource2Itf> source;
  rig.DevControl()->QueryInterface(ILxDevNotifySource2Itf::kIid, source.PutVoid());
  auto busSink = MakeComObject<Sink>();
  LxStatus status = sLxUnknownSWError;
  source->DevRegisterNotify(busSink.Get(), {{kDst, dncLxXPT}}, &status);
  ILxDevControl2Itf* bus = rig.DevControl();
  MeasureTakes("bus call to distributor", [bus](std::int32_t src) {
    std::vector<LxStatus> statuses;
    LxStatus s = sLxUnknownSWError;
    return SUCCEEDED(bus->TakeByMode(kUser, kDst, lxbFalse, {Take(src)}, &statuses, &s)) &&
           statuses == std::vector<LxStatus>{sLxSuccess};
  }, busSink.Get(), {});
  source->DevCancelNotify(busSink.Get(), &status);

  CEECPProtocolClient client(kLoopback, kPort);
  auto clientSink = MakeComObject<Sink>();
  client.DevRegisterNotify(clientSink.Get(), {{kDst, dncLxXPT}}, &status);
  std::vector<std::unique_ptr<CEECPProtocolClient>> others;
  std::vector<TakeFn> many;
  for (int i = 0; i < kManyClients; ++i) {
    others.push_back(std::make_unique<CEECPProtocolClient>(kLoopback, kPort));
    many.push_back(ClientTake(*others.back()));
  }
  RawEECPClient raw(kPort);
  std::uint32_t seq = 0;
  MeasureTakes("port 9193 raw frames", [&](std::int32_t src) {
    const std::uint32_t flags = lx::eecp::kTakeAutomatic | lx::eecp::kTakeNoTielines;
    raw.SendWords({14, ++seq, 0, lx::eecp::kDevTake, kUser, kDst, 1, kVideo, static_cast<std::uint32_t>(src), kVideo, flags});
    const auto reply = raw.Receive();
    return WordOf(reply, 3) == lx::eecp::ReplyCode(lx::eecp::kDevTake) && WordOf(reply, 6) == 0;
  }, nullptr, {});
  MeasureTakes("port 9193 client", ClientTake(client), clientSink.Get(), many);

  std::vector<ComPtr<Sink>> subscribed;
  for (const auto& other : others) {
    subscribed.push_back(MakeComObject<Sink>());
    if (FAILED(other->DevRegisterNotify(subscribed.back().Get(), {{kDst, dncLxXPT}}, &status)) || status != sLxSuccess) {
      std::printf("fan-out: a client could not register\n");
      return 1;
    }
  }
  MeasureFanOut([bus](std::int32_t src) {
    std::vector<LxStatus> statuses;
    LxStatus s = sLxUnknownSWError;
    return SUCCEEDED(bus->TakeByMode(kUser, kDst, lxbFalse, {Take(src)}, &statuses, &s)) &&
           statuses == std::vector<LxStatus>{sLxSuccess};
  }, subscribed);
  return 0;
}

}  // namespace

int main() { return Run(); }
