#include "Server/LxSupervisor/RequestServer.h"

#include <filesystem>
#include <system_error>

namespace lx::supervisor {

namespace {

using Protocol = asio::local::stream_protocol;

// A client that has not sent its request line by then is dropped.
constexpr auto kRequestTimeout = std::chrono::seconds(10);

bool SomeoneListensAt(const std::string& path) {
  asio::io_context io;
  Protocol::socket probe(io);
  asio::error_code error;
  probe.connect(Protocol::endpoint(path), error);
  return !error;
}

}  // namespace

// One client: reads its request line, hands it to the handler, writes the reply and closes.
class RequestServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Protocol::socket socket, const Handler& handler)
      : m_socket(std::move(socket)), m_timer(m_socket.get_executor()), m_handler(handler) {}

  void Start() {
    if (!PeerIsThisAccount(m_socket.native_handle())) return Reply(SupervisorErrorLine("not allowed"));
    m_timer.expires_after(kRequestTimeout);
    m_timer.async_wait([self = shared_from_this()](const asio::error_code& error) {
      if (!error) self->Close();
    });
    asio::async_read_until(m_socket, asio::dynamic_buffer(m_input, kMaxSupervisorLine), '\n',
                           [self = shared_from_this()](const asio::error_code& error, std::size_t length) {
                             self->OnLine(error, length);
                           });
  }

 private:
  void OnLine(const asio::error_code& error, std::size_t length) {
    m_timer.cancel();
    if (error == asio::error::not_found) return Reply(SupervisorErrorLine("request too long"));
    if (error) return Close();
    const std::optional<SupervisorRequest> request = ParseSupervisorRequest(std::string_view(m_input).substr(0, length - 1));
    if (!request) return Reply(SupervisorErrorLine("bad request"));
    // The reply may come from a later event of the same I/O thread.
    m_handler(*request, [self = shared_from_this()](const std::string& line) { self->Reply(line); });
  }

  // One short line into the socket's buffer: written at once, so that a reply given while the
  // supervisor stops still reaches its client.
  void Reply(const std::string& line) {
    asio::error_code ignored;
    asio::write(m_socket, asio::buffer(line), ignored);
    Close();
  }

  void Close() {
    asio::error_code ignored;
    m_socket.close(ignored);
  }

  Protocol::socket m_socket;
  asio::steady_timer m_timer;
  const Handler m_handler;
  std::string m_input;
};

RequestServer::RequestServer(asio::io_context& io, Handler handler)
    : m_io(io), m_handler(std::move(handler)), m_acceptor(io) {}

RequestServer::~RequestServer() { Close(); }

bool RequestServer::Listen(const std::string& path, std::string* error) {
  if (SomeoneListensAt(path)) {
    *error = "another supervisor answers on " + path;
    return false;
  }
  std::error_code removeError;
  std::filesystem::remove(path, removeError);
  asio::error_code listenError;
  m_acceptor.open(Protocol(), listenError);
  if (!listenError) m_acceptor.bind(Protocol::endpoint(path), listenError);
  if (!listenError) {
    m_path = path;
    // Clients are checked by account as well; the file's mode keeps other accounts out first.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 removeError);
  }
  if (!listenError) m_acceptor.listen(asio::socket_base::max_listen_connections, listenError);
  if (listenError) {
    *error = "cannot listen on " + path + ": " + listenError.message();
    Close();
    return false;
  }
  Accept();
  return true;
}

void RequestServer::Close() {
  asio::error_code ignored;
  if (m_acceptor.is_open()) m_acceptor.close(ignored);
  if (!m_path.empty()) {
    std::error_code removeError;
    std::filesystem::remove(m_path, removeError);
    m_path.clear();
  }
}

void RequestServer::Accept() {
  m_acceptor.async_accept([this](const asio::error_code& error, Protocol::socket socket) {
    if (error == asio::error::operation_aborted || !m_acceptor.is_open()) return;
    if (!error) std::make_shared<Connection>(std::move(socket), m_handler)->Start();
    Accept();
  });
}

}  // namespace lx::supervisor
