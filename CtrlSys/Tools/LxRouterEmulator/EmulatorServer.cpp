#include "LxRouterEmulator/EmulatorServer.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "Utilities/Comm/LxepFrame.h"

namespace lx::emulator {

namespace {

constexpr int kFreePortAttempts = 20;

}  // namespace

// One TCP connection: header, rest of the request, answer, and again.
class CEmulatorServer::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(asio::ip::tcp::socket socket, CRtrXptEmulator& router, const TraceSink& trace)
      : m_socket(std::move(socket)), m_timer(m_socket.get_executor()), m_router(router),
        m_trace(trace), m_number(static_cast<int>(m_socket.native_handle())) {}

  void Start() {
    if (m_trace) m_trace("Opened socket " + std::to_string(m_number) + ".");
    ReadHeader();
  }

 private:
  void ReadHeader() {
    m_request.assign(lx::lxep::kHeaderBytes, 0);
    asio::async_read(m_socket, asio::buffer(m_request),
                     [self = shared_from_this()](std::error_code ec, std::size_t) {
                       if (ec) return self->Close();
                       self->ReadRest();
                     });
  }

  void ReadRest() {
    const auto length = AnnouncedLength(m_request);
    if (!length) return Close();
    if (*length == lx::lxep::kHeaderBytes) return Answer();
    m_request.resize(*length);
    m_timer.expires_after(std::chrono::milliseconds(kRestOfRequestMs));
    m_timer.async_wait([self = shared_from_this()](std::error_code ec) {
      if (!ec) self->m_socket.cancel();
    });
    asio::async_read(m_socket,
                     asio::buffer(m_request.data() + lx::lxep::kHeaderBytes,
                                  *length - lx::lxep::kHeaderBytes),
                     [self = shared_from_this()](std::error_code ec, std::size_t) {
                       self->m_timer.cancel();
                       if (ec) return self->Close();
                       self->Answer();
                     });
  }

  void Answer() {
    EmulatorAnswer answer = m_router.Handle(m_request);
    if (answer.close) return Close();
    m_reply = std::move(answer.reply);
    asio::async_write(m_socket, asio::buffer(m_reply),
                      [self = shared_from_this()](std::error_code ec, std::size_t) {
                        if (ec) return self->Close();
                        self->ReadHeader();
                      });
  }

  void Close() {
    if (!m_socket.is_open()) return;
    if (m_trace) m_trace("Closing socket " + std::to_string(m_number) + ".");
    std::error_code ignored;
    m_socket.close(ignored);
  }

  asio::ip::tcp::socket m_socket;
  asio::steady_timer m_timer;
  CRtrXptEmulator& m_router;
  const TraceSink& m_trace;
  int m_number;
  std::vector<std::uint8_t> m_request;
  std::vector<std::uint8_t> m_reply;
};

CEmulatorServer::CEmulatorServer(CRtrXptEmulator& router, TraceSink trace)
    : m_router(router), m_trace(std::move(trace)), m_acceptor(m_io), m_udp(m_io), m_signals(m_io),
      m_serial(m_io), m_datagram(lx::lxep::kMaxMessageBytes + 1) {}

CEmulatorServer::~CEmulatorServer() {
  if (m_serial.is_open()) m_serial.release();  // the caller's descriptor
}

bool CEmulatorServer::BindBoth(std::uint16_t port, const asio::ip::address_v4& address) {
  std::error_code ec;
  m_acceptor.open(asio::ip::tcp::v4(), ec);
  if (!ec) m_acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) m_acceptor.bind({address, port}, ec);
  if (!ec) m_acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) port = m_acceptor.local_endpoint(ec).port();
  if (!ec) m_udp.open(asio::ip::udp::v4(), ec);
  if (!ec) m_udp.bind({address, port}, ec);
  if (ec) {
    std::error_code ignored;
    m_acceptor.close(ignored);
    m_udp.close(ignored);
    return false;
  }
  m_port = port;
  return true;
}

bool CEmulatorServer::Bind(std::uint16_t port, const asio::ip::address_v4& address) {
  // A free TCP port may be taken for UDP by someone else: try another.
  for (int attempt = 0; attempt < (port == 0 ? kFreePortAttempts : 1); ++attempt) {
    if (BindBoth(port, address)) return true;
  }
  return false;
}

void CEmulatorServer::Accept() {
  m_acceptor.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
    if (!m_acceptor.is_open()) return;
    if (!ec) std::make_shared<Session>(std::move(socket), m_router, m_trace)->Start();
    Accept();
  });
}

void CEmulatorServer::ReceiveDatagram() {
  m_udp.async_receive_from(asio::buffer(m_datagram), m_sender,
                           [this](std::error_code ec, std::size_t size) {
    if (!m_udp.is_open()) return;
    if (!ec) {
      // A datagram is one whole request; one that is not gets no answer.
      EmulatorAnswer answer =
          m_router.Handle(std::span<const std::uint8_t>(m_datagram.data(), size));
      if (!answer.close) {
        std::error_code ignored;
        m_udp.send_to(asio::buffer(answer.reply), m_sender, 0, ignored);
      }
    }
    ReceiveDatagram();
  });
}

void CEmulatorServer::Run() {
  Accept();
  ReceiveDatagram();
  m_io.run();
}

void CEmulatorServer::ServeSerial(int fd, CLxspCardResponder& card) {
  m_card = &card;
  m_serial.assign(fd);
  ReadSerial();
}

void CEmulatorServer::ReadSerial() {
  m_serial.async_read_some(asio::buffer(m_serialBuffer), [this](std::error_code ec, std::size_t n) {
    if (ec) return;  // the line is gone: the network side keeps serving
    WriteSerial(m_card->Feed(std::span(m_serialBuffer.data(), n)));
    ReadSerial();
  });
}

void CEmulatorServer::WriteSerial(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return;
  std::error_code ignored;
  asio::write(m_serial, asio::buffer(bytes), ignored);
}

// What the card sends unasked may find nobody reading the line: it never waits for room, and
// what does not fit is dropped and traced.
void CEmulatorServer::WriteUnasked(const std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  m_serial.non_blocking(true, error);
  const std::size_t written = error ? 0 : m_serial.write_some(asio::buffer(bytes), error);
  std::error_code ignored;
  m_serial.non_blocking(false, ignored);
  if (written < bytes.size() && m_trace) {
    m_trace("Serial line full: " + std::to_string(bytes.size() - written) + " bytes dropped");
  }
}

void CEmulatorServer::StopOnTerminationSignals() {
  // The signals are read from a descriptor instead of being caught: blocked, a signal waits in
  // the kernel until it is read, and the reactor wakes for it as for a socket, whenever it comes.
  // A caught one reaches the handler through the C runtime, and ThreadSanitizer's defers one
  // that comes as the reactor goes to sleep until its next wake-up (never, for an idle emulator).
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&signals, signal);
  const int fd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd < 0) return;  // the signals keep their default action: the program still ends
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  m_signals.assign(fd);
  WaitForSignal();
}

// SIGUSR1 raises the frame's fault and SIGUSR2 clears it, which the card's console tells; the
// others stop the server.
void CEmulatorServer::WaitForSignal() {
  m_signals.async_wait(asio::posix::stream_descriptor::wait_read, [this](std::error_code ec) {
    if (ec) return;
    signalfd_siginfo info{};
    if (::read(m_signals.native_handle(), &info, sizeof info) != sizeof info) {
      WaitForSignal();
      return;
    }
    const auto signal = static_cast<int>(info.ssi_signo);
    if (signal == SIGUSR1 || signal == SIGUSR2) {
      m_router.SetFault(signal == SIGUSR1);
      if (m_card != nullptr) WriteUnasked(m_card->FaultMessage(signal == SIGUSR1));
      WaitForSignal();
      return;
    }
    Stop();
  });
}

void CEmulatorServer::Defer(std::function<void()> work) { asio::post(m_io, std::move(work)); }

void CEmulatorServer::Stop() {
  asio::post(m_io, [this] {
    std::error_code ignored;
    m_acceptor.close(ignored);
    m_udp.close(ignored);
    m_signals.cancel(ignored);
    m_serial.cancel(ignored);
    m_io.stop();
  });
}

}  // namespace lx::emulator
