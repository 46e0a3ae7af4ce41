// Takes through the client-protocol port of a whole running controller, measured from outside
// with a raw client that reads with select(): take -> notification back on an LXEP level and on
// a virtual level, takes per second batched, pipelined, from 1 and from 16 clients, the latency
// with 16 clients, beside the version request on the same port; on the demo site and on a
// generated site of 8 routers of 1,024 x 1,024 (README.md).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/BenchSite.h"
#include "common/BusFloors.h"
#include "common/DiskFloors.h"
#include "TestSalvos.h"
#include "Utilities/EECP/EECPBuffer.h"
#include "Utilities/EECP/EECPMessages.h"

namespace {

namespace eecp = lx::eecp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using eecp::Word32;

constexpr std::uint16_t kPort = 9193;
constexpr Word32 kUser = 2;
constexpr int kSamples = 500;
constexpr auto kRunTime = 3s;
constexpr auto kReplyLimit = 5s;
constexpr int kClients = 16;
constexpr int kWindow = 64;       // takes in flight when pipelined
constexpr std::size_t kBatch = 256;  // pairs in one batched request at most
constexpr Word32 kTakeFlags = eecp::kTakeAutomatic | eecp::kTakeNoTielines;
constexpr int kSalvoLines = 1024, kSalvoRuns = 20;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// One TCP connection to port 9193 on 127.0.0.1: frames out whole, frames in as select() says
// the socket has data. The controller's crosspoint changes are answered as a client does, after
// the time of their arrival was noted: a figure ends when its frame arrived, not when this client
// has done with it. Its buffers are made once, outside every timed stretch.
class RawClient {
 public:
  RawClient() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(kPort);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 ||
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
      throw std::runtime_error("cannot reach port 9193");
    }
  }
  ~RawClient() { ::close(m_fd); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  template <class Msg>
  Word32 Send(const Msg& msg) {
    const Word32 seq = ++m_seq;
    eecp::EncodeRequest(m_out, seq, msg);
    Write(m_out);
    return seq;
  }
  // The next frame, or false after `limit` without one.
  bool Next(CEECPBuffer& frame, Clock::duration limit = kReplyLimit) {
    const auto deadline = Clock::now() + limit;
    while (!TakeFrame(frame)) {
      const auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(m_fd, &readable);
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
      timeval wait{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
      if (::select(m_fd + 1, &readable, nullptr, nullptr, &wait) <= 0) continue;
      std::uint8_t chunk[65536];
      const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
      if (n <= 0) throw std::runtime_error("port 9193 closed the connection");
      m_receivedAt = Clock::now();
      m_in.insert(m_in.end(), chunk, chunk + n);
    }
    m_frameAt = m_receivedAt;
    if (frame.Code() == eecp::kDevStatusChange) {
      m_answer.StartReply(frame, eecp::ReplyCode(eecp::kDevStatusChange), ++m_seq);
      Write(m_answer);
    }
    return true;
  }
  // When the last frame that Next gave arrived (the receive that completed it).
  Clock::time_point FrameArrival() const { return m_frameAt; }
  // Waits for the reply to `seq`, passing over the other frames.
  bool ReplyTo(Word32 seq, CEECPBuffer& reply) {
    while (Next(reply)) {
      if ((reply.Code() & eecp::kReplyBit) != 0 && reply.AnsweredSequence() == seq) return true;
    }
    return false;
  }

 private:
  void Write(CEECPBuffer& frame) {
    frame.SealLength();
    for (std::size_t sent = 0; sent < frame.Length();) {
      const ssize_t n = ::send(m_fd, frame.Data() + sent, frame.Length() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send on port 9193 failed");
      sent += static_cast<std::size_t>(n);
    }
  }
  bool TakeFrame(CEECPBuffer& frame) {
    if (m_in.size() < eecp::kHeaderSize) return false;
    const Word32 length = ntohl(*reinterpret_cast<const Word32*>(m_in.data() + 8));
    if (length < eecp::kHeaderSize || length > eecp::kMaxFrameLength) throw std::runtime_error("bad frame length");
    if (m_in.size() < length) return false;
    frame.SetLength(0);
    frame.Append(std::span<const std::uint8_t>(m_in.data(), length));
    m_in.erase(m_in.begin(), m_in.begin() + length);
    return true;
  }

  int m_fd;
  Word32 m_seq = 0;
  CEECPBuffer m_out;
  CEECPBuffer m_answer;
  std::vector<std::uint8_t> m_in;
  Clock::time_point m_receivedAt{}, m_frameAt{};
};

// A destination with two sources that reach it on one of its levels.
struct Route {
  Word32 dst = 0, vl = 0, src[2] = {0, 0};
};

eecp::DevTakeRequest TakeRequest(const Route& r, int n) {
  eecp::DevTakeRequest req;
  req.head = {kUser, r.dst};
  req.items.push_back({r.vl, r.src[n % 2], r.vl, kTakeFlags});
  return req;
}

bool TakeSucceeded(const CEECPBuffer& reply) {
  if (reply.Code() != eecp::ReplyCode(eecp::kDevTake)) return false;
  const auto statuses = eecp::Decode<eecp::DevTakeReply>(reply).items;
  return statuses.size() == 1 && statuses[0] == 0;
}

// Sends one take and waits for its reply; the time to the reply's arrival, or -1.
double TimedTake(RawClient& client, CEECPBuffer& reply, const Route& r, int n) {
  const auto begin = Clock::now();
  if (!client.ReplyTo(client.Send(TakeRequest(r, n)), reply) || !TakeSucceeded(reply)) return -1;
  return Micros(client.FrameArrival() - begin);
}

bool IsChangeOf(const CEECPBuffer& frame, const Route& r, Word32 src) {
  if (frame.Code() != eecp::kDevStatusChange) return false;
  for (const eecp::DevNotifyRecord& rec : eecp::Decode<eecp::DevStatusChangeMessage>(frame).items)
    if (rec.type == 0 && rec.device == r.dst && rec.vl == r.vl && rec.srcDev == src) return true;
  return false;
}

struct Latency {
  std::vector<double> reply, notified;
};

// Take after take, each answered and its crosspoint change heard back before the next.
Latency TakeToNotification(RawClient& client, const Route& r) {
  CEECPBuffer reply;
  const Word32 registered = client.Send(eecp::DevRegisterRequest{{}, {{0, r.dst}}});
  if (!client.ReplyTo(registered, reply)) throw std::runtime_error("the registration was not answered");
  Latency latency;
  CEECPBuffer frame;
  for (int n = 0; n < kSamples; ++n) {
    const auto begin = Clock::now();
    const Word32 seq = client.Send(TakeRequest(r, n));
    // The change may arrive before the take's reply as well as after it.
    std::optional<Clock::time_point> replied, heard;
    bool failed = false;
    while ((!replied || !heard) && !failed && client.Next(frame)) {
      if ((frame.Code() & eecp::kReplyBit) != 0 && frame.AnsweredSequence() == seq) {
        failed = !TakeSucceeded(frame);
        replied = client.FrameArrival();
      } else if (!heard && IsChangeOf(frame, r, r.src[n % 2])) {
        heard = client.FrameArrival();
      }
    }
    if (!replied || failed) continue;
    latency.reply.push_back(Micros(*replied - begin));
    if (heard) latency.notified.push_back(Micros(*heard - begin));
  }
  return latency;
}

// Takes answered per second, each client sending its next take when the last one is answered.
double SequentialRate(const std::vector<Route>& routes, std::vector<double>* replies) {
  std::atomic<long> done{0};
  std::vector<std::vector<double>> times(routes.size());
  std::vector<std::thread> threads;
  const auto stop = Clock::now() + kRunTime;
  for (std::size_t i = 0; i < routes.size(); ++i) {
    threads.emplace_back([&, i] {
      RawClient client;
      CEECPBuffer reply;
      for (int n = 0; Clock::now() < stop; ++n) {
        const double us = TimedTake(client, reply, routes[i], n);
        if (us < 0) return;
        times[i].push_back(us);
        ++done;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  if (replies != nullptr)
    for (const auto& t : times) replies->insert(replies->end(), t.begin(), t.end());
  return static_cast<double>(done) / std::chrono::duration<double>(kRunTime).count();
}

// One client with up to kWindow single takes in flight.
double PipelinedRate(const Route& r) {
  RawClient client;
  std::deque<Word32> inFlight;
  long done = 0;
  const auto stop = Clock::now() + kRunTime;
  int n = 0;
  CEECPBuffer frame;
  while (Clock::now() < stop || !inFlight.empty()) {
    while (Clock::now() < stop && inFlight.size() < static_cast<std::size_t>(kWindow)) inFlight.push_back(client.Send(TakeRequest(r, n++)));
    if (!client.Next(frame)) break;
    if ((frame.Code() & eecp::kReplyBit) == 0) continue;
    const auto answered = std::find(inFlight.begin(), inFlight.end(), frame.AnsweredSequence().value_or(0));
    if (answered == inFlight.end()) continue;
    inFlight.erase(answered);
    if (TakeSucceeded(frame)) ++done;
  }
  return static_cast<double>(done) / std::chrono::duration<double>(kRunTime).count();
}

// Device takes of many destinations in one request, request after request.
double BatchedRate(const std::vector<Route>& routes) {
  RawClient client;
  long done = 0;
  const auto stop = Clock::now() + kRunTime;
  CEECPBuffer reply;
  for (int n = 0; Clock::now() < stop; ++n) {
    eecp::DeviceSimpleTakeRequest req;
    req.head = {kUser, eecp::kTakeAutomatic | eecp::kTakeSimple};
    for (std::size_t i = 0; i < routes.size() && i < kBatch; ++i) req.items.push_back({routes[i].src[n % 2], routes[i].dst});
    if (!client.ReplyTo(client.Send(req), reply) || reply.Code() != eecp::ReplyCode(eecp::kDeviceSimpleTake)) break;
    for (Word32 status : eecp::Decode<eecp::DeviceSimpleTakeReply>(reply).items) done += status == 0 ? 1 : 0;
  }
  return static_cast<double>(done) / std::chrono::duration<double>(kRunTime).count();
}

std::vector<double> VersionRequests() {
  RawClient client;
  std::vector<double> trips;
  CEECPBuffer reply;
  for (int i = 0; i < 4 * kSamples; ++i) {
    const auto begin = Clock::now();
    if (!client.ReplyTo(client.Send(eecp::GetSoftwareVersionRequest{}), reply)) break;
    trips.push_back(Micros(client.FrameArrival() - begin));
  }
  return trips;
}

// The levels of `dst` as the controller reports them.
std::vector<Word32> LevelsOf(Word32 dst) {
  RawClient client;
  CEECPBuffer reply;
  if (!client.ReplyTo(client.Send(eecp::DeviceSimpleStatusRequest{{}, {{dst, 0}}}), reply)) return {};
  std::vector<Word32> levels;
  for (const eecp::DevXptEntry& e : eecp::Decode<eecp::DevXPTStatusReply>(reply).items) levels.push_back(e.vl);
  return levels;
}

// Context switches of every thread of the controller's programs so far.
long ContextSwitches(const lx::bench::BenchSite& site) {
  long total = 0;
  for (const std::int32_t pid : site.ProgramIds()) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      std::ifstream status(task.path() / "status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
          total += std::atol(line.substr(line.find(':') + 1).c_str());
      }
    }
  }
  return total;
}

// A salvo of kSalvoLines takes on one level of the demo site, in rounds over the level's
// destinations from 33 (the last four carry video only): round r takes source 1 + r mod 30, the
// last take to each destination source 31 in the first of the level's two salvos, 32 in the
// second, so that salvos run in turn change every destination.
struct SalvoCase {
  const char* name;
  Word32 level;
  Word32 dsts;
  std::int32_t firstId;  // the second salvo's ID follows
};
constexpr SalvoCase kSalvoCases[] = {{"virtual level", 1, 32, 100}, {"LXEP level", 2, 28, 102}};
constexpr Word32 kSalvoFirstDst = 33;
Word32 SalvoFinalSource(int which) { return 31 + static_cast<Word32>(which); }

std::vector<std::string> SalvoLines(const SalvoCase& c, int which) {
  std::vector<std::string> lines;
  for (int i = 0; i < kSalvoLines; ++i) {
    const Word32 dst = kSalvoFirstDst + static_cast<Word32>(i) % c.dsts;
    const Word32 src = i >= kSalvoLines - static_cast<int>(c.dsts) ? SalvoFinalSource(which)
                                                                   : 1 + (static_cast<Word32>(i) / c.dsts) % 30;
    lines.push_back("TAKE\t" + std::to_string(dst) + "\t" + std::to_string(c.level) + "\t" + std::to_string(src) +
                    "\t" + std::to_string(c.level));
  }
  return lines;
}

// The salvos' files and rows in the demo site's SQLite catalog, before the controller starts.
void AddSalvos(const lx::run::ControllerSite& site) {
  const lx::db::ConnectTarget owner{lx::db::Backend::Sqlite, lx::demo::kControlCatalog, "", "", "", 0,
                                    site.installRoot + "/db", ""};
  HRESULT hr = S_OK;
  std::string error;
  const auto connection = lx::db::Connection::Open(owner, lx::db::AccessMode::ReadWrite, &hr, &error);
  if (!connection) throw std::runtime_error("the site's catalog: " + error);
  for (const SalvoCase& c : kSalvoCases) {
    for (int which = 0; which < 2; ++which) {
      if (FAILED(lx::distributor::testing::AddSalvo(*connection, site.installRoot, c.firstId + which,
                                                     SalvoLines(c, which), &error)))
        throw std::runtime_error("a salvo: " + error);
    }
  }
}

// From the salvo request on port 9193 (which answers once the salvo is queued) to the frame
// that brought the last of its final changes, for a client registered for the level's
// destinations, in milliseconds; the level's two salvos run in turn. Empty when a salvo was
// refused or its changes did not all come.
std::vector<double> SalvoToLastChange(const SalvoCase& c) {
  RawClient client;
  CEECPBuffer frame;
  eecp::DevRegisterRequest registration;
  for (Word32 dst = kSalvoFirstDst; dst < kSalvoFirstDst + c.dsts; ++dst) registration.items.push_back({0, dst});
  if (!client.ReplyTo(client.Send(registration), frame)) throw std::runtime_error("the registration was not answered");
  std::vector<double> times;
  for (int run = 0; run < kSalvoRuns; ++run) {
    const int which = run % 2;
    std::set<Word32> waiting;
    for (Word32 dst = kSalvoFirstDst; dst < kSalvoFirstDst + c.dsts; ++dst) waiting.insert(dst);
    const auto begin = Clock::now();
    const Word32 seq = client.Send(eecp::SalvoRequest{{kUser, static_cast<Word32>(c.firstId + which)}});
    std::optional<Word32> status;
    Clock::time_point last{};
    while ((!status || !waiting.empty()) && client.Next(frame)) {
      if ((frame.Code() & eecp::kReplyBit) != 0 && frame.AnsweredSequence() == seq) {
        status = eecp::Decode<eecp::SalvoReply>(frame).words[0];
        if (*status != 0) break;
      } else if (frame.Code() == eecp::kDevStatusChange) {
        for (const eecp::DevNotifyRecord& rec : eecp::Decode<eecp::DevStatusChangeMessage>(frame).items) {
          if (rec.type == 0 && rec.vl == c.level && rec.srcDev == SalvoFinalSource(which) && waiting.erase(rec.device) != 0)
            last = client.FrameArrival();
        }
      }
    }
    if (status.value_or(1) != 0 || !waiting.empty()) {
      std::printf("  salvo %d on the %s: %s\n", c.firstId + which, c.name,
                  status ? ("status " + std::to_string(*status) + ", " + std::to_string(waiting.size()) +
                            " destinations not told of their final source").c_str()
                         : "not answered");
      return {};
    }
    times.push_back(Micros(last - begin) / 1000.0);
  }
  return times;
}

void Row(const char* what, double value, const char* unit, const std::string& goal) {
  std::printf("  %-58s %10.1f %-8s goal %s\n", what, value, unit, goal.c_str());
}

struct SiteRoutes {
  Route lxep, virtualLevel;  // lxep.dst == 0: the site has no LXEP level
  std::vector<Route> clients;  // one destination each, on virtual levels
  std::vector<Route> batch;    // a destination each, with a source that reaches it on all its levels
};

// The demo site: devices 1..32 are sources, 33..64 destinations, every one on every level;
// video (1) on the virtual router, the first audio level (2) on the LXEP router emulator.
SiteRoutes DemoRoutes() {
  SiteRoutes s;
  s.lxep = {33, 2, {5, 6}};
  s.virtualLevel = {33, 1, {5, 6}};
  for (Word32 i = 0; i < 32; ++i) s.batch.push_back({33 + i, 1, {1 + i % 31, 1 + (i + 1) % 31}});
  for (Word32 i = 0; i < kClients; ++i) s.clients.push_back({34 + i, 1, {1 + i, 2 + i}});
  return s;
}

// The generated site: source k (device 2k - 1) and destination k (device 2k) sit on router
// ((k - 1) mod 8) + 1, so sources k and k + 8 reach destination k; its level is asked.
SiteRoutes GeneratedRoutes() {
  SiteRoutes s;
  const auto route = [](Word32 k) {
    const std::vector<Word32> levels = LevelsOf(2 * k);
    return Route{2 * k, levels.empty() ? 0 : levels.front(), {2 * k - 1, 2 * (k + 8) - 1}};
  };
  s.virtualLevel = route(1);
  for (Word32 k = 2; k < 2 + kClients; ++k) s.clients.push_back(route(k));
  for (Word32 k = 1; k <= kBatch; ++k) s.batch.push_back({2 * k, 0, {2 * k - 1, 2 * (k + 8) - 1}});
  return s;
}

void Measure(lx::bench::SiteKind kind, const char* title, const char* figureFile) {
  // Before the site starts anything: the floors fork a server process.
  const lx::bench::BusFloors floors = lx::bench::MeasureBusFloors();
  const lx::bench::DiskFloors disk = lx::bench::MeasureDiskFloors();
  lx::bench::BenchSite site(kind);
  if (kind == lx::bench::SiteKind::Demo) AddSalvos(site.Controller());
  std::string error;
  std::unique_ptr<lx::ChildProcess> supervisor = site.Controller().StartSupervisor(&error);
  if (!supervisor) throw std::runtime_error(error);
  lx::run::StartupWatch watch(site.Controller(), [](const std::string&) {});
  const auto readyBy = Clock::now() + 120s;
  while (!watch.Look()) {
    if (Clock::now() > readyBy) throw std::runtime_error("the controller was not ready within 120 s: " + watch.WaitingOn());
    std::this_thread::sleep_for(50ms);
  }
  const SiteRoutes routes = kind == lx::bench::SiteKind::Demo ? DemoRoutes() : GeneratedRoutes();
  std::printf("%s (figures in microseconds; medians of %d samples)\n", title, kSamples);
  const std::vector<double> version = VersionRequests();
  const double versionP50 = Percentile(version, 0.5);
  Row("version request on 9193 (baseline): p50", versionP50, "us", "-");
  Row("version request on 9193 (baseline): p99", Percentile(version, 0.99), "us", "-");

  double virtualP50 = -1;
  for (const auto& [name, route] : {std::pair{"LXEP level", routes.lxep}, std::pair{"virtual level", routes.virtualLevel}}) {
    if (route.dst == 0) continue;
    RawClient client;
    const long switchesBefore = ContextSwitches(site);
    const Latency l = TakeToNotification(client, route);
    const long switches = ContextSwitches(site) - switchesBefore;
    const std::string prefix = std::string("take -> notification back, ") + name;
    // A virtual level's take is answered and told only once it is on disk.
    const bool onVirtual = route.dst == routes.virtualLevel.dst && route.vl == routes.virtualLevel.vl;
    Row((prefix + ": p50").c_str(), Percentile(l.notified, 0.5), "us", onVirtual ? "<= 800 us" : "<= 350 us");
    Row((prefix + ": p99").c_str(), Percentile(l.notified, 0.99), "us", onVirtual ? "<= 2,000 us" : "<= 1,000 us");
    // Client -> distributor -> router server, and the router server's sink call back.
    std::printf("    %s\n", lx::bench::FloorsText(floors, 2).c_str());
    if (onVirtual) std::printf("    %s\n", lx::bench::DiskFloorsText(disk).c_str());  // its take is saved first
    Row((std::string("take -> reply, ") + name + ": p50").c_str(), Percentile(l.reply, 0.5), "us", "-");
    Row((std::string("context switches per take, ") + name + " (all programs)").c_str(),
        l.reply.empty() ? -1 : static_cast<double>(switches) / static_cast<double>(l.reply.size()), "", "fewer");
    if (onVirtual) virtualP50 = Percentile(l.notified, 0.5);
  }

  if (kind == lx::bench::SiteKind::Demo) {
    for (const SalvoCase& c : kSalvoCases) {
      const std::vector<double> times = SalvoToLastChange(c);
      const std::string prefix = std::string("salvo of 1,024 lines -> last change at the client, ") + c.name;
      Row((prefix + ": p50").c_str(), Percentile(times, 0.5), "ms", "<= 5 ms");
      Row((prefix + ": p99").c_str(), Percentile(times, 0.99), "ms", "-");
      // The distributor's call to the router server, the router server's sink call back.
      std::printf("    %s\n", lx::bench::FloorsText(floors, 2).c_str());
      if (c.level == routes.virtualLevel.vl) std::printf("    %s\n", lx::bench::DiskFloorsText(disk).c_str());
    }
  }

  Row("takes/s batched (device takes, many destinations a request)", BatchedRate(routes.batch), "/s", ">= 100,000/s");
  Row("takes/s pipelined (one client, 64 in flight)", PipelinedRate(routes.virtualLevel), "/s", "-");
  std::vector<double> one, sixteen;
  Row("takes/s, 1 client of single takes", SequentialRate({routes.clients.front()}, &one), "/s", "-");
  Row("takes/s, 16 clients of single takes", SequentialRate(routes.clients, &sixteen), "/s", ">= 20,000/s");
  const double oneP50 = Percentile(one, 0.5), sixteenP50 = Percentile(sixteen, 0.5);
  Row("take -> reply p50, 1 client", oneP50, "us", "-");
  Row("take -> reply p50, 16 clients", sixteenP50, "us", "<= 2x of 1 client");
  Row("  16 clients / 1 client", oneP50 > 0 ? sixteenP50 / oneP50 : -1, "x", "<= 2x");
  std::fflush(stdout);
  if (figureFile != nullptr) std::ofstream(figureFile) << virtualP50 << '\n';
  supervisor->Stop(SIGINT, lx::run::kSupervisorStopLimit);
}

double ReadFigure(const std::string& file) {
  double value = -1;
  std::ifstream(file) >> value;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  return lx::bench::RunEachSiteAlone(argc, argv, "LxTakeEndToEndBench", Measure, [](const std::string& figures) {
    const double demo = ReadFigure(figures + ".demo"), generated = ReadFigure(figures + ".generated");
    std::printf("take -> notification on a virtual level, generated site / demo site: %.2fx   goal <= 1.2x (flat)\n",
                demo > 0 ? generated / demo : -1);
  });
}
