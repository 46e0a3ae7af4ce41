// Device takes through the client protocol port beside the same takes by the bus call, and a
// raw TCP echo over loopback (README.md).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>
#include <vector>

#include "RawEECPClient.h"
#include "SingleControllerRig.h"
#include "common/DiskFloors.h"
#include "Utilities/EECP/EECPMessages.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Timed takes per series; the fan-out and its floor run a quarter of them, 300 / 4 = 75 rounds.
constexpr int kSamples = 300;
// Also the middle fan-out size: Run measures 1, 100 and 200 subscribers from it.
constexpr int kManyClients = 100;
constexpr int kClientsPerAddress = 50;  // the port takes at most 128 from one address
// Between two takes of the fan-out: the port reads the clients' acknowledgements of the last one.
constexpr auto kAckPause = 5ms;
constexpr auto kThroughputTime = 3s;
constexpr std::int32_t kUser = 2, kDst = 33, kVideo = 1;
// In host byte order; the socket code adds an offset to it where needed and converts with htonl.
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::uint16_t kPort = 9193;

// Counts the changes that reached it.
class Sink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  // One call counts as one change, however many entries its vector holds.
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>&, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      ++m_count;
    }
    // Notified after the guard is released, so a woken waiter does not at once block on the same
    // mutex.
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
  // Blocks until the count exceeds a value read earlier with Count(); false after 5 s. Because it
  // compares counts, a change that arrived before this call still satisfies it.
  bool WaitBeyond(long count) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, 5s, [&] { return m_count > count; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  long m_count = 0;
};

// Takes the vector by value because it sorts it. The index is cut down to a whole number, with no
// interpolation: for 300 values p 0.99 gives 0.99 * 299 = 296.01, so element 296, and p 0.5 gives
// element 149. An empty vector yields 0.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Source and destination both use the kVideo level; the remaining fields stay zero from the value
// initialisation.
LxDevTakeData2 Take(std::int32_t src) {
  LxDevTakeData2 take{};
  take.lDstVLID = kVideo;
  take.lSrcDevID = src;
  take.lSrcVLID = kVideo;
  return take;
}

using TakeFn = std::function<bool(std::int32_t src)>;

// Runs each caller on a thread of its own until one common stop time and divides the successful
// takes by the nominal duration. A take already under way at the stop time is finished and still
// counted.
double TakesPerSecond(const std::vector<TakeFn>& callers) {
  std::atomic<long> count{0};
  std::vector<std::thread> threads;
  const auto stop = Clock::now() + kThroughputTime;
  for (std::size_t i = 0; i < callers.size(); ++i) {
    // The index is captured by value, since the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      for (std::int32_t n = 0; Clock::now() < stop; ++n) {
        // Sources run through 1 to 32, so successive takes of one caller always differ. Callers
        // start shifted: caller 0 begins with source 1, caller 40 with 1 + 40 % 32 = 9. A failed
        // take is left out of the count, but the thread carries on.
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
    // Read before the take, because the notification can arrive before the take itself returns; a
    // count read afterwards could already include it and the wait would run to its limit.
    const long before = sink ? sink->Count() : 0;
    const auto begin = Clock::now();
    if (!take(i % 2 == 0 ? 5 : 6)) {
      std::printf("%s: a take failed\n", name);
      return;
    }
    call.push_back(Micros(Clock::now() - begin));
    // Measured from the same start as the call, so this figure includes the call's own time. A
    // notification that does not come within 5 s leaves no sample.
    if (sink && sink->WaitBeyond(before)) notified.push_back(Micros(Clock::now() - begin));
  }
  // The throughput runs follow the timed loop, so their load does not disturb the single-take
  // latencies.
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
  // The operations on both sides are blocking, so neither io_context needs a run() call; the echo
  // side only needs its own thread.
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
  // Sends each small request at once instead of letting Nagle's algorithm hold it back.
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
  // Closing must come before the join: it makes the server's read return fewer than 24 bytes,
  // which ends its loop and lets the thread finish.
  socket.close();
  server.join();
  std::printf("%-26s trip p50 %8.1f us p99 %8.1f us | %9.0f trips/s\n", "raw TCP echo (loopback)", Percentile(trips, 0.5),
              Percentile(trips, 0.99), static_cast<double>(trips.size()) / std::chrono::duration<double>(kThroughputTime).count());
}

void MeasureRequests() {
  RawEECPClient client(kPort);
  std::vector<double> trips;
  const auto stop = Clock::now() + kThroughputTime;
  // One request is outstanding at a time, so the rate is that of sequential round trips. An empty
  // receive ends the loop and adds no sample.
  for (std::uint32_t seq = 1; Clock::now() < stop; ++seq) {
    const auto begin = Clock::now();
    client.SendRequest(seq, lx::eecp::GetSoftwareVersionRequest{});
    if (client.Receive().empty()) break;
    trips.push_back(Micros(Clock::now() - begin));
  }
  std::printf("%-26s trip p50 %8.1f us p99 %8.1f us | %9.0f requests/s\n", "port 9193 version request", Percentile(trips, 0.5),
              Percentile(trips, 0.99), static_cast<double>(trips.size()) / std::chrono::duration<double>(kThroughputTime).count());
}

// Subscribers of raw client-protocol frames: sockets from several loopback addresses, read by one
// thread with epoll, as a client that only listens reads. A figure ends when the receive that
// completed a subscriber's change frame returned; the changes are acknowledged, as clients do, only
// once the last subscriber has heard, outside every timed stretch.
class Subscribers {
 public:
  // `count` sockets to `port`, from 127.0.0.2 onwards, `perAddress` each.
  Subscribers(std::uint16_t port, int count, int perAddress) : m_epoll(::epoll_create1(EPOLL_CLOEXEC)) {
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      // Binding before connecting fixes the source address; the port stays 0, so the kernel picks
      // one. With 50 per address, clients 0 to 49 use kLoopback + 1 and clients 50 to 99 use
      // kLoopback + 2.
      local.sin_addr.s_addr = htonl(kLoopback + 1 + static_cast<std::uint32_t>(i / perAddress));
      sockaddr_in peer{};
      peer.sin_family = AF_INET;
      peer.sin_port = htons(port);
      peer.sin_addr.s_addr = htonl(kLoopback);
      const int on = 1;
      if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
          ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 ||
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        // This socket is not in m_clients yet, so CloseAll would not reach it.
        if (fd >= 0) ::close(fd);
        CloseAll();  // the destructor does not run for a constructor that throws
        throw std::runtime_error("a subscriber cannot connect");
      }
      // The event carries the client's index, not a pointer, because m_clients may move its
      // elements as it grows. The index is the position the push_back below fills, so the two must
      // stay in step.
      epoll_event event{EPOLLIN, {.u32 = static_cast<std::uint32_t>(i)}};
      ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
      m_clients.push_back({fd, {}, 0, {}, {}});
    }
  }
  ~Subscribers() { CloseAll(); }
  Subscribers(const Subscribers&) = delete;
  Subscribers& operator=(const Subscribers&) = delete;

  // Registers every subscriber for `dst`'s crosspoint changes; false unless every one was answered
  // with success.
  bool Register(std::int32_t dst) {
    // Sends all requests first and collects the answers afterwards, in whatever order they come.
    // Call it before any take for `dst`: a frame other than a registration reply, even a change,
    // fails the wait.
    CEECPBuffer frame;
    for (Client& c : m_clients) {
      lx::eecp::EncodeRequest(frame, ++c.seq, lx::eecp::DevRegisterRequest{{}, {{0, static_cast<std::uint32_t>(dst)}}});
      frame.SealLength();
      if (!Write(c.fd, frame.Bytes())) return false;
    }
    std::size_t answered = 0;
    return Collect([&](Client&, const CEECPBuffer& frame) {
      if (frame.Code() != lx::eecp::ReplyCode(lx::eecp::kDevRegister)) return false;
      ++answered;
      // Word 6 ends at byte 28 (7 words of 4 bytes), so the length is checked before the words are
      // read.
      return frame.Length() >= 28 && frame.Word(5) == 1 && frame.Word(6) == 0;  // one item, success
    }, [&] { return answered == m_clients.size(); }) && answered == m_clients.size();
  }
  // Waits until every subscriber has one more change frame: when the first and the last arrived.
  bool WaitForChange(Clock::time_point& first, Clock::time_point& last) {
    // Starting from the opposite extremes lets the first arrival replace both times. If the wait
    // fails with nobody heard, they keep those extremes, so callers must test the result before
    // using them.
    std::size_t heard = 0;
    first = Clock::time_point::max();
    last = Clock::time_point::min();
    for (Client& c : m_clients) c.heard = false;
    const bool ok = Collect([&](Client& c, const CEECPBuffer& frame) {
      // Other kinds of frame are passed over here rather than failing the wait as in Register.
      if (frame.Code() != lx::eecp::kDevStatusChange || c.heard) return true;
      c.heard = true;
      ++heard;
      // The time was stamped when the receive returned, before the frame was parsed.
      first = std::min(first, c.receivedAt);
      last = std::max(last, c.receivedAt);
      c.acks.push_back(frame.Sequence());
      return true;
    }, [&] { return heard == m_clients.size(); });
    CEECPBuffer ack;
    for (Client& c : m_clients) {
      for (const std::uint32_t change : c.acks) {
        // The reply names the change's sequence number and also carries the client's own next one.
        // That counter is shared with Register, so after a registration numbered 1 the first
        // acknowledgement is 2.
        ack.StartReply(change, lx::eecp::ReplyCode(lx::eecp::kDevStatusChange), ++c.seq);
        ack.SealLength();
        Write(c.fd, ack.Bytes());
      }
      c.acks.clear();
    }
    return ok;
  }

 private:
  struct Client {
    int fd;
    std::vector<std::uint8_t> in;
    std::uint32_t seq;
    Clock::time_point receivedAt;
    std::vector<std::uint32_t> acks;  // the sequence numbers of the changes to acknowledge
    bool heard = false;
  };
  void CloseAll() {
    for (const Client& c : m_clients) ::close(c.fd);
    ::close(m_epoll);
  }
  // Loops because send may accept only part of the bytes. MSG_NOSIGNAL turns a closed connection
  // into an error return instead of a SIGPIPE that would end the process.
  static bool Write(int fd, std::span<const std::uint8_t> bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Reads until `done`, handing each whole frame to `take` (false: a frame that fails the wait);
  // false after 5 s.
  template <class Take, class Done>
  bool Collect(Take&& take, Done&& done) {
    // `done` is tested only between batches of events, so all frames of a batch are handed over
    // first, even if an early one completes the wait.
    const auto deadline = Clock::now() + 5s;
    std::array<epoll_event, 64> events{};
    std::uint8_t chunk[65536];
    CEECPBuffer frame;
    while (!done()) {
      if (Clock::now() > deadline) return false;
      // The 100 ms limit lets the deadline be checked while nothing arrives. At most 64 sockets
      // are reported per call, so 200 ready subscribers take at least four calls. An error returns
      // -1, which skips the loop below.
      const int n = ::epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), 100);
      for (int e = 0; e < n; ++e) {
        Client& c = m_clients[events[static_cast<std::size_t>(e)].data.u32];
        // One receive per event is enough: epoll is level-triggered here and reports the socket
        // again if bytes remain.
        const ssize_t got = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        c.receivedAt = Clock::now();
        c.in.insert(c.in.end(), chunk, chunk + got);
        // TCP keeps no frame boundaries, so a read may hold part of a frame or several. With 60
        // bytes buffered and a first frame of 44, 44 are handed on and 16 stay in `in` for later.
        while (c.in.size() >= lx::eecp::kHeaderSize) {
          const std::uint32_t length = lx::eecp::GetWord(c.in.data() + 8);
          // A length below the header size could be 0, which would erase nothing and loop forever;
          // one above the maximum would keep the buffer growing while it waits for the rest.
          if (length < lx::eecp::kHeaderSize || length > lx::eecp::kMaxFrameLength) return false;
          if (c.in.size() < length) break;
          frame.SetLength(0);
          frame.Append(std::span<const std::uint8_t>(c.in.data(), length));
          c.in.erase(c.in.begin(), c.in.begin() + length);
          if (!take(c, frame)) return false;
        }
      }
    }
    return true;
  }

  int m_epoll;
  std::vector<Client> m_clients;
};

// The floor of a fan-out: one change frame sent to each of `count` loopback sockets, from several
// addresses, by one thread, until the last subscriber received it.
double FanOutFloor(int count) {
  // Bound without a port, so the kernel chooses a free one; getsockname writes it back into
  // `address`, from where the subscribers get it.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(kLoopback);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, count) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) ::close(listener);
    throw std::runtime_error("no listening socket for the floor");
  }
  // All subscribers connect before the first accept, on this same thread. That works because the
  // kernel completes the connections in the listen backlog, which is why the backlog is `count`.
  Subscribers subscribers(ntohs(address.sin_port), count, 50);
  std::vector<int> peers;
  const int on = 1;
  for (int i = 0; i < count; ++i) {
    // The order of acceptance does not matter, since each peer is sent the same frame.
    peers.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    ::setsockopt(peers.back(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  lx::eecp::DevStatusChangeMessage change;
  change.items.push_back({0, kDst, kVideo, 5, kVideo, kUser, 0});
  CEECPBuffer frame;
  lx::eecp::EncodeRequest(frame, 1, change);
  frame.SealLength();
  std::vector<double> last;
  for (int i = 0; i < kSamples / 4; ++i) {
    const auto begin = Clock::now();
    // Sending and receiving share one thread: the small frames wait in the socket buffers until
    // WaitForChange reads them.
    for (int fd : peers) ::send(fd, frame.Data(), frame.Length(), MSG_NOSIGNAL);
    Clock::time_point first, latest;
    if (!subscribers.WaitForChange(first, latest)) break;
    last.push_back(Micros(latest - begin));
    // The acknowledgements, read away before the next round.
    std::uint8_t sink[4096];
    // MSG_DONTWAIT ends the inner loop once a socket is empty. Left unread, the acknowledgements
    // would pile up in the receive buffers round after round.
    for (int fd : peers) {
      while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
    }
  }
  for (int fd : peers) ::close(fd);
  ::close(listener);
  // The median over the rounds of the time to the last subscriber; 0 if no round completed.
  return Percentile(last, 0.5);
}

// One take at a time by the bus call, each until the last of `count` subscribed clients of the
// port (raw sockets from several loopback addresses) heard of it, beside the floor of the same
// fan-out of one frame over loopback sockets.
void MeasureFanOut(const TakeFn& take, int count) {
  // Measured first, so its sockets are closed again before the port's subscribers connect.
  const double floor = FanOutFloor(count);
  Subscribers subscribers(kPort, count, kClientsPerAddress);
  if (!subscribers.Register(kDst)) {
    std::printf("fan-out: a client could not register\n");
    return;
  }
  std::vector<double> firsts, lasts, replies;
  for (int i = 0; i < kSamples / 4; ++i) {
    // All three figures count from here. The thread that makes the take also reads the
    // subscribers, so no arrival is stamped before the take has returned, and the first-client
    // time is never below the reply time.
    const auto begin = Clock::now();
    if (!take(i % 2 == 0 ? 5 : 6)) {
      std::printf("fan-out: a take failed\n");
      return;
    }
    replies.push_back(Micros(Clock::now() - begin));
    Clock::time_point first, last;
    if (!subscribers.WaitForChange(first, last)) {
      std::printf("fan-out: a subscribed client never heard of a take\n");
      return;
    }
    firsts.push_back(Micros(first - begin));
    lasts.push_back(Micros(last - begin));
    std::this_thread::sleep_for(kAckPause);
  }
  std::printf("%-26s %3d clients: take replied p50 %7.1f us, first client p50 %7.1f us, last client p50 %7.1f us"
              " p99 %7.1f us | floor (one frame to %3d sockets) %6.1f us\n",
              "port 9193 fan-out", count, Percentile(replies, 0.5), Percentile(firsts, 0.5), Percentile(lasts, 0.5),
              Percentile(lasts, 0.99), count, floor);
}

// Opens a new connection for each attempt. A throwing attempt counts as not ready yet and is
// repeated after 200 ms, until 30 s have passed.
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

// The returned function holds only a reference, so the client must outlive it.
TakeFn ClientTake(CEECPProtocolClient& client) {
  return [&client](std::int32_t src) {
    std::vector<LxStatus> statuses;
    LxStatus status = sLxUnknownSWError;
    // Success needs both the call to succeed and exactly one status, sLxSuccess, for the single
    // take sent.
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
  // A started rig does not yet mean an answering port, so the measurements wait for a first reply.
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
  // Registered for the same destination that the takes switch; otherwise the sink would never
  // count them.
  source->DevRegisterNotify(busSink.Get(), {{kDst, dncLxXPT}}, &status);
  ILxDevControl2Itf* bus = rig.DevControl();
  MeasureTakes("bus call to distributor", [bus](std::int32_t src) {
    std::vector<LxStatus> statuses;
    LxStatus s = sLxUnknownSWError;
    return SUCCEEDED(bus->TakeByMode(kUser, kDst, lxbFalse, {Take(src)}, &statuses, &s)) &&
           statuses == std::vector<LxStatus>{sLxSuccess};
  }, busSink.Get(), {});
  // Cancelled before the port is measured, so that the later takes are not also delivered to this
  // sink.
  source->DevCancelNotify(busSink.Get(), &status);

  CEECPProtocolClient client(kLoopback, kPort);
  auto clientSink = MakeComObject<Sink>();
  client.DevRegisterNotify(clientSink.Get(), {{kDst, dncLxXPT}}, &status);
  std::vector<std::unique_ptr<CEECPProtocolClient>> others;
  std::vector<TakeFn> many;
  for (int i = 0; i < kManyClients; ++i) {
    others.push_back(std::make_unique<CEECPProtocolClient>(kLoopback, kPort));
    // The reference stays valid while `others` grows, because each client lives on the heap and
    // only its pointer is moved.
    many.push_back(ClientTake(*others.back()));
  }
  RawEECPClient raw(kPort);
  std::uint32_t seq = 0;
  MeasureTakes("port 9193 raw frames", [&](std::int32_t src) {
    const std::uint32_t flags = lx::eecp::kTakeAutomatic | lx::eecp::kTakeNoTielines;
    // Words written by hand, without the client class, to show the port's own cost. Word 1 is the
    // sequence number and word 3 the code, the same position the reply's code is read from below.
    raw.SendWords({14, ++seq, 0, lx::eecp::kDevTake, kUser, kDst, 1, kVideo, static_cast<std::uint32_t>(src), kVideo, flags});
    const auto reply = raw.Receive();
    return WordOf(reply, 3) == lx::eecp::ReplyCode(lx::eecp::kDevTake) && WordOf(reply, 6) == 0;
  }, nullptr, {});
  MeasureTakes("port 9193 client", ClientTake(client), clientSink.Get(), many);

  // The port holds at most 300 clients: the fan-out's own come after the others have gone.
  others.clear();
  // These functions refer to the clients just destroyed, so they must not be called any more.
  many.clear();
  // The fan-out's takes go by the bus, so the port is measured only as the deliverer of the
  // changes.
  const TakeFn busTake = [bus](std::int32_t src) {
    std::vector<LxStatus> statuses;
    LxStatus s = sLxUnknownSWError;
    return SUCCEEDED(bus->TakeByMode(kUser, kDst, lxbFalse, {Take(src)}, &statuses, &s)) &&
           statuses == std::vector<LxStatus>{sLxSuccess};
  };
  // The demo site's virtual level answers a take once its record is on disk, after the same pause.
  std::printf("port 9193 fan-out's takes wait for the disk: %s\n",
              lx::bench::DiskFloorsText(lx::bench::MeasureDiskFloors(kSamples / 4, kAckPause)).c_str());
  // 200 subscribers at 50 per address spread over four loopback addresses. A size that throws is
  // reported and the next one still runs, without changing the exit code.
  for (int count : {1, kManyClients, 2 * kManyClients}) {
    try {
      MeasureFanOut(busTake, count);
    } catch (const std::exception& e) {
      std::printf("fan-out to %d clients not measured: %s\n", count, e.what());
    }
  }
  return 0;
}

}  // namespace

int main() { return Run(); }
