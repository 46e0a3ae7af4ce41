#include "Platform/Bus/DirectLink.h"
#include "Platform/Bus/WhichBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include <sdbus-c++/Error.h>

namespace lx::bus {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kNameLinePrefix = "LXDIRECT1 ";
constexpr std::size_t kMaxLine = 256;          // a greeting line, a name line
constexpr int kMaxAuthLines = 8;               // what a client sends before BEGIN
constexpr std::uint32_t kMaxHelloPart = 4096;  // the header fields and the body of the greeting

[[noreturn]] void Fail(const std::string& what) {
  throw sdbus::Error("org.freedesktop.DBus.Error.Failed", "direct link: " + what);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return m_fd; }
  int Release() { return std::exchange(m_fd, -1); }
  void Reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

// Blocking reads and writes of a socket that give up at `deadline`.
class TimedSocket {
 public:
  TimedSocket(int fd, int timeoutMs) : m_fd(fd), m_deadline(Clock::now() + std::chrono::milliseconds(timeoutMs)) {}

  bool Read(void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
      if (!WaitFor(POLLIN)) return false;
      const ssize_t n = ::recv(m_fd, p, size, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
      if (n > 0) {
        p += n;
        size -= static_cast<std::size_t>(n);
      }
    }
    return true;
  }

  bool Write(std::string_view data) {
    while (!data.empty()) {
      if (!WaitFor(POLLOUT)) return false;
      const ssize_t n = ::send(m_fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (n > 0) data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // One line ending in `end`, read byte by byte: nothing after it may be taken from the socket.
  bool ReadLine(std::string& line, std::string_view end) {
    line.clear();
    char c = 0;
    while (line.size() < kMaxLine && Read(&c, 1)) {
      line += c;
      if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) return true;
    }
    return false;
  }

 private:
  bool WaitFor(short events) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{m_fd, events, 0};
    const int n = ::poll(&pfd, 1, static_cast<int>(left));
    return n > 0 || (n < 0 && errno == EINTR);
  }

  int m_fd;
  Clock::time_point m_deadline;
};

bool PeerCredentials(int fd, ucred& cred) {
  socklen_t size = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred;
}

sockaddr_un UnixAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) Fail("socket path too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

int Listen(const std::string& path) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) Fail("no socket");
  const sockaddr_un address = UnixAddress(path);
  ::unlink(path.c_str());
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.Get(), 16) != 0) {
    Fail("cannot listen at " + path + ": " + std::strerror(errno));
  }
  return fd.Release();
}

// Waits at most `timeoutMs` for a connection on `listenFd`.
int AcceptWithin(int listenFd, int timeoutMs) {
  pollfd pfd{listenFd, POLLIN, 0};
  if (::poll(&pfd, 1, timeoutMs) <= 0) return -1;
  return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

void Align(std::string& m, std::size_t alignment) {
  while (m.size() % alignment != 0) m += '\0';
}

void AppendU32(std::string& m, std::uint32_t v) {
  Align(m, 4);
  for (int i = 0; i < 4; ++i) m += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t U32At(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The reply to the greeting (Hello) with serial `serial`: the unique name `name`.
std::string HelloReply(std::uint32_t serial, const std::string& name) {
  std::string fields;
  fields += std::string("\x05\x01u\0", 4);  // REPLY_SERIAL
  AppendU32(fields, serial);
  Align(fields, 8);
  fields += std::string("\x08\x01g\0\x01s\0", 7);  // SIGNATURE "s"
  std::string body;
  AppendU32(body, static_cast<std::uint32_t>(name.size()));
  body += name;
  body += '\0';
  std::string m("l\x02\x01\x01", 4);  // little-endian method return, no reply expected, version 1
  AppendU32(m, static_cast<std::uint32_t>(body.size()));
  AppendU32(m, 1);
  AppendU32(m, static_cast<std::uint32_t>(fields.size()));
  m += fields;
  Align(m, 8);
  return m + body;
}

// The bus's side of a client's authentication and greeting, for this process's own connection.
bool AnswerAsBus(int fd, const std::string& name, int timeoutMs) {
  TimedSocket socket(fd, timeoutMs);
  char nul = 1;
  if (!socket.Read(&nul, 1) || nul != '\0') return false;
  std::string line;
  for (int i = 0;; ++i) {
    if (i == kMaxAuthLines || !socket.ReadLine(line, "\r\n")) return false;
    std::string_view answer = "ERROR\r\n";
    if (line == "AUTH EXTERNAL\r\n") {
      answer = "DATA\r\n";
    } else if (line.starts_with("AUTH EXTERNAL ") || line.starts_with("DATA")) {
      answer = "OK 6c7864697265637400000000000000aa\r\n";
    } else if (line == "NEGOTIATE_UNIX_FD\r\n") {
      answer = "AGREE_UNIX_FD\r\n";
    } else if (line == "BEGIN\r\n") {
      break;
    }
    if (!socket.Write(answer)) return false;
  }
  unsigned char header[16];
  if (!socket.Read(header, sizeof header) || header[0] != 'l' || header[1] != 1) return false;
  const std::uint32_t bodySize = U32At(header + 4), serial = U32At(header + 8), fieldsSize = U32At(header + 12);
  if (bodySize > kMaxHelloPart || fieldsSize > kMaxHelloPart) return false;
  std::string rest(((fieldsSize + 7u) & ~7u) + bodySize, '\0');
  return socket.Read(rest.data(), rest.size()) && socket.Write(HelloReply(serial, name));
}

// The folder of the bus socket in use (as the bus is chosen: the private bus, the one that
// started the program, the session bus), else XDG_RUNTIME_DIR, else /tmp. On the system bus,
// whose folder is the daemon's, the services' folder in /run (their units' RuntimeDirectory=).
std::string BusSocketFolder() {
  if (BusInUse() == BusKind::System) return LX_SERVICES_RUNTIME_FOLDER;
  constexpr std::string_view kUnixPath = "unix:path=";
  for (const char* setting : {"LX_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
    const char* address = std::getenv(setting);
    if (address == nullptr || *address == '\0') continue;
    if (!std::string_view(address).starts_with(kUnixPath)) break;
    std::string path(address + kUnixPath.size());
    path = path.substr(0, path.find(','));
    if (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0) return path.substr(0, slash);
    break;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime != nullptr && *runtime == '/' ? runtime : "/tmp";
}

// Removes the sockets of processes that ended without removing theirs (killed): "p<pid>" and
// "g<pid>-<n>".
void RemoveSocketsOfEndedProcesses(const std::string& folder) {
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = file.path().filename().string();
    if (name.size() < 2 || (name[0] != 'p' && name[0] != 'g') || !file.is_socket(error)) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + 1, &end, 10);
    if (pid <= 0 || end == name.c_str() + 1 || (*end != '\0' && *end != '-')) continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlink(file.path().c_str());
  }
}

std::atomic<unsigned> gSocketNumber{0};

}  // namespace

std::string DirectLinkFolder() {
  const std::string folder = BusSocketFolder() + "/lxdirect-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // Somebody else's folder, or one others may write to, would let them stand in for a peer.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    return {};
  }
  return folder;
}

bool ExchangeNames(int fd, const std::string& ownName, int timeoutMs, PeerSocket& peer) {
  ucred cred{};
  if (!PeerCredentials(fd, cred) || cred.uid != ::geteuid()) return false;
  TimedSocket socket(fd, timeoutMs);
  std::string line;
  if (!socket.Write(std::string(kNameLinePrefix) + ownName + "\n") || !socket.ReadLine(line, "\n") ||
      !line.starts_with(kNameLinePrefix)) {
    return false;
  }
  peer.name = line.substr(kNameLinePrefix.size(), line.size() - kNameLinePrefix.size() - 1);
  if (peer.name.size() < 2 || peer.name[0] != ':') return false;
  peer.fd = fd;
  peer.pid = cred.pid;
  return true;
}

PeerSocket ConnectDirect(const std::string& path, const std::string& ownName, int timeoutMs) {
  PeerSocket peer;
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) return peer;
  sockaddr_un address{};
  try {
    address = UnixAddress(path);
  } catch (const sdbus::Error&) {
    return peer;
  }
  if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return peer;
  if (ExchangeNames(fd.Get(), ownName, timeoutMs, peer)) fd.Release();
  return peer;
}

std::unique_ptr<sdbus::IConnection> ConnectionOverSocket(int peerFd, const std::string& ownName, int timeoutMs) {
  Fd peer(peerFd);
  const std::string folder = DirectLinkFolder();
  if (folder.empty()) Fail("no safe folder for its sockets");
  const std::string path =
      folder + "/g" + std::to_string(::getpid()) + "-" + std::to_string(gSocketNumber.fetch_add(1));
  Fd listener(Listen(path));
  bool answered = false;
  // The greeting is answered while sdbus-c++ waits for it on this thread.
  std::thread bus([&] {
    Fd own(AcceptWithin(listener.Get(), timeoutMs));
    ucred cred{};
    answered = own.Get() >= 0 && PeerCredentials(own.Get(), cred) && cred.pid == ::getpid() &&
               AnswerAsBus(own.Get(), ownName, timeoutMs);
    // A failed greeting closes the socket, which ends sdbus-c++'s wait with an error.
  });
  std::unique_ptr<sdbus::IConnection> connection;
  try {
    connection = sdbus::createSessionBusConnectionWithAddress("unix:path=" + path);
    connection->getUniqueName();  // returns once the greeting's answer has been read
  } catch (const sdbus::Error&) {
    connection.reset();
  }
  bus.join();
  ::unlink(path.c_str());
  if (!connection || !answered) Fail("the connection's greeting failed");
  const int own = connection->getEventLoopPollData().fd;
  const int flags = ::fcntl(peer.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(peer.Get(), F_SETFL, flags | O_NONBLOCK) != 0 || ::dup3(peer.Get(), own, O_CLOEXEC) < 0) {
    Fail(std::string("cannot take over the socket: ") + std::strerror(errno));
  }
  return connection;
}

DirectListener::DirectListener(const std::string& ownName, OnPeer onPeer)
    : m_ownName(ownName), m_onPeer(std::move(onPeer)) {
  const std::string folder = DirectLinkFolder();
  if (folder.empty()) Fail("no safe folder for its sockets");
  RemoveSocketsOfEndedProcesses(folder);
  m_path = folder + "/p" + std::to_string(::getpid());
  m_fd = Listen(m_path);
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
  if (m_wakeFd < 0) {
    ::close(m_fd);
    Fail("no eventfd");
  }
  m_thread = std::thread([this] { Accept(); });
}

DirectListener::~DirectListener() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
  m_thread.join();
  ::unlink(m_path.c_str());
  ::close(m_fd);
  ::close(m_wakeFd);
}

void DirectListener::Accept() {
  constexpr int kNameTimeoutMs = 2000;
  for (;;) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) return;
    if (!(fds[0].revents & POLLIN)) continue;
    Fd fd(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
    PeerSocket peer;
    if (fd.Get() >= 0 && ExchangeNames(fd.Get(), m_ownName, kNameTimeoutMs, peer)) {
      fd.Release();
      m_onPeer(std::move(peer));
    }
  }
}

}  // namespace lx::bus
