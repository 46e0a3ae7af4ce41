// SW-P-08 connects over TCP through the Probel interface beside the same takes made on the
// distributor, in one run on one controller (README.md).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Database/DemoSite.h"
#include "Interfaces/LXEXTERNALPROBELCOLib.h"
#include "Interfaces/LxRouting.h"
#include "Platform/Com/Activation.h"
#include "SingleControllerRig.h"
#include "Utilities/SwpProtocol/SwpMessages.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using lx::swp::Bytes;

constexpr int kSamples = 200;
constexpr auto kThroughputTime = 3s;
constexpr std::int32_t kVideoLevel = 1, kDstPort = 10, kUser = 2;

// Takes the samples by value, so the sort leaves the caller's order alone. The index is cut down,
// not rounded: with 200 samples p 0.5 gives 99.5, so index 99, and p 0.99 gives 197.01, so index
// 197, the third largest.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// One SW-P-08 controller connection.
class Controller {
 public:
  explicit Controller(std::uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A refused connection does not throw; it is only kept here, and Run asks Connected() before
    // it sends.
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Controller() { ::close(m_fd); }
  bool Connected() const { return m_connected; }
  void Send(const Bytes& message) {
    const Bytes frame = lx::swp::BuildP8Frame(message);
    ::send(m_fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  }
  // Drops what has arrived (the changes the distributor's takes were told as) until the line
  // has been quiet for half a second.
  void Drain() {
    m_found.clear();
    std::uint8_t block[4096];
    pollfd fd{m_fd, POLLIN, 0};
    // The bytes are dropped without being fed to the reassembler. The loop also ends when the peer
    // closes or recv fails.
    while (::poll(&fd, 1, 500) > 0 && ::recv(m_fd, block, sizeof block, 0) > 0) {
    }
    // The dropped bytes may belong to a frame whose start was already fed, so a fresh reassembler
    // keeps that half from being joined to the next answer.
    m_reassembler = lx::swp::P8StreamReassembler();
  }
  // The next message with this command and, when given, this byte at `at` (acknowledgements and
  // others skipped: a connect is told twice, by its answer and as a change), within 3 s.
  bool Await(std::uint8_t command, std::size_t at = 0, int value = -1) {
    // Set once for the whole call, so skipped messages do not lengthen the wait.
    const auto deadline = Clock::now() + 3s;
    for (;;) {
      // Messages already reassembled come first: one recv can bring several, and those behind a
      // match stay queued for the next call.
      while (!m_found.empty()) {
        const Bytes next = std::move(m_found.front());
        m_found.pop_front();
        // A negative value matches on the command alone. The size is tested before the byte is
        // read, so a short message is skipped.
        if (!next.empty() && next[0] == command && (value < 0 || (next.size() > at && next[at] == value))) return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd fd{m_fd, POLLIN, 0};
      if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) <= 0) return false;
      std::uint8_t block[1024];
      const ssize_t n = ::recv(m_fd, block, sizeof block, 0);
      if (n <= 0) return false;
      // A frame may end in a later block. The reassembler is a member, so the part received so far
      // survives both this loop and the call.
      m_reassembler.Feed(std::span<const std::uint8_t>(block, static_cast<std::size_t>(n)),
                         [this](Bytes m) { m_found.push_back(std::move(m)); });
    }
  }

 private:
  int m_fd;
  bool m_connected = false;
  lx::swp::P8StreamReassembler m_reassembler;
  std::deque<Bytes> m_found;
};

// Waits for the router's report of the output's crosspoint, as the interface does for a take.
class Watcher : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& records, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      // The output is not looked at and the last record wins, which holds because Run registers
      // this sink for a single output's crosspoint.
      for (const auto& record : records) m_lastInput = record.lInput;
    }
    // Called after the lock is released, so the woken waiter does not run straight into a held
    // mutex.
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  bool WaitFor(std::int32_t input) {
    std::unique_lock guard(m_lock);
    // Returns at once when the input is already shown, so a report that comes before the wait is
    // not lost. It proves a new take only if the source differs from the one before.
    return m_changed.wait_for(guard, 3s, [&] { return m_lastInput == input; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  // No take uses -1, so the first wait cannot pass before a report has come.
  std::int32_t m_lastInput = -1;
};

using TakeFn = std::function<bool(std::int32_t sourcePort)>;

// Takes that alternate the source, so that every take changes the crosspoint.
void Measure(const char* name, const TakeFn& take) {
  std::vector<double> times;
  for (int i = 0; i < kSamples; ++i) {
    const auto begin = Clock::now();
    if (!take(i % 2 == 0 ? 5 : 6)) {
      std::printf("%-40s a take failed\n", name);
      return;
    }
    times.push_back(Micros(Clock::now() - begin));
  }
  long count = 0;
  const auto stop = Clock::now() + kThroughputTime;
  // The latency loop ends on source 6 and this one starts on 7, so the first take here is a change
  // too, as is the 5 that opens the next Measure. Failed takes are not counted but do not stop the
  // loop.
  for (int n = 0; Clock::now() < stop; ++n) count += take(n % 2 == 0 ? 7 : 8) ? 1 : 0;
  std::printf("%-40s p50 %9.1f us p99 %9.1f us | %7.0f takes/s\n", name, Percentile(times, 0.5), Percentile(times, 0.99),
              static_cast<double>(count) / std::chrono::duration<double>(kThroughputTime).count());
}

LxRtrTakeData2 PortTake(std::int32_t source) {
  LxRtrTakeData2 take{};
  take.lPhysLevelID = kVideoLevel;
  take.lSrcPort = source;
  take.lDstPort = kDstPort;
  return take;
}

int Run() {
  // Declared first and so destroyed last, after the connection and the interface pointers below.
  lx::distributor::testing::SingleControllerRig rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM,
                                                     LX_CTRLSTATE_SERVICE_PROGRAM,
                                                     {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  bool skip = false;
  if (const std::string error = rig.Start(&skip); !error.empty()) {
    std::printf("the controller did not start: %s\n", error.c_str());
    return 1;
  }
  // Must come before the CoCreateInstance of the interface. The single quotes keep a path with
  // spaces one word for the shell.
  if (std::system("'" LX_PROBEL_PROGRAM "' /RegServer") != 0) {
    std::printf("cannot register the Probel interface\n");
    return 1;
  }
  // The interface as the master starts it: its object, initialised with the demo's application.
  ComPtr<IUnknown> data;
  ComPtr<ILxMajorComponentItf> probel;
  LxStatus status = sLxFailed;
  HRESULT hr = CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_ALL, IUnknown::kIid, data.PutVoid());
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(CLSID_LxExternalProbelImpl, nullptr, CLSCTX_ALL, ILxMajorComponentItf::kIid, probel.PutVoid());
  }
  // Each step runs only if the one before succeeded, so hr keeps the first failure. status starts
  // as failed and counts as success only once Initialize has set it.
  if (SUCCEEDED(hr)) hr = probel->Initialize(data.Get(), lx::demo::kDemoProbelApp, &status);
  if (FAILED(hr) || status != sLxSuccess) {
    std::printf("the Probel interface did not start: 0x%08x, status %d (its log is in %s)\n", static_cast<unsigned>(hr),
                static_cast<int>(status), (rig.UserLocal() / "logs").c_str());
    return 1;
  }
  Controller controller(lx::demo::kDemoProbelPort);
  const auto served = Clock::now() + 30s;
  bool serving = false;
  // Connecting does not yet mean being served, so the status request is repeated, each time with
  // up to 3 s for its answer.
  while (controller.Connected() && !serving && Clock::now() < served) {
    controller.Send({lx::swp::kP8DCStatusRequest, 0x00});
    serving = controller.Await(lx::swp::kP8DCStatusResponse);
  }
  if (!serving) {
    std::printf("the Probel interface never served\n");
    return 1;
  }

  ComPtr<ILxRtrControl4Itf> control;
  ComPtr<ILxRtrPortNotifySource4Itf> source;
  rig.DevControl()->QueryInterface(ILxRtrControl4Itf::kIid, control.PutVoid());
  rig.DevControl()->QueryInterface(ILxRtrPortNotifySource4Itf::kIid, source.PutVoid());
  auto watcher = MakeComObject<Watcher>();
  // Registered before the first take, so that no report is missed.
  source->RtrPortRegisterNotify(watcher.Get(), {{kVideoLevel, kDstPort, rncLxOutputXPT}}, &status);
  const auto busTake = [&](std::int32_t input) {
    std::vector<LxStatus> statuses;
    LxStatus s = sLxFailed;
    // A take counts only if the call, its overall status and the single per-take status all
    // succeed.
    return SUCCEEDED(control->TakeByMode(kUser, {PortTake(input)}, &statuses, &s)) && s == sLxSuccess &&
           statuses == std::vector<LxStatus>{sLxSuccess};
  };
  Measure("distributor take (bus call)", busTake);
  Measure("distributor take until the router reports", [&](std::int32_t input) { return busTake(input) && watcher->WaitFor(input); });
  source->RtrPortCancelNotify(watcher.Get(), &status);
  // Without this an old change with the same source byte could answer the first Await below before
  // its own connect is done.
  controller.Drain();
  // Video level (Probel level 0), destination port 10 (number 9), source port s (number s - 1).
  Measure("SW-P-08 connect until connected (TCP)", [&](std::int32_t input) {
    // For input 5 the destination byte is 9 and the source byte 4, and the answer must carry 4 at
    // index 4. The second telling of a connect stays unread, but the next take has another source,
    // so its Await skips it.
    controller.Send({lx::swp::kP8Connect, 0x00, 0x00, kDstPort - 1, static_cast<std::uint8_t>(input - 1)});
    return controller.Await(lx::swp::kP8Connected, 4, input - 1);
  });
  probel->Shutdown();
  return 0;
}

}  // namespace

int main() { return Run(); }
