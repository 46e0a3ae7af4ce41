#include "Utilities/EECP/EECPTransport.h"

#include <optional>
#include <utility>
#include <vector>

#include "Platform/Net/SharedIoContext.h"
#include "Platform/Net/TcpClient.h"

using namespace lx::eecp;

namespace {

lx::lxep::StreamReader MakeReader() { return lx::lxep::StreamReader(kHeaderSize, kMaxFrameLength); }

// Keep-alive at the system's usual idle time, so that a controller that vanished is found in the
// end; requests and the answers to the server's messages are small and go one after another:
// held back for the acknowledgement of the one before, each would wait for the peer's delayed ACK.
lx::net::TcpOptions ConnectionOptions() {
  lx::net::TcpOptions options;
  options.keepAliveIdle = std::chrono::hours(2);
  options.noDelay = true;
  return options;
}

}  // namespace

std::shared_ptr<CEECPTransport> CEECPTransport::Connect(std::uint32_t address, std::uint16_t port,
                                                        std::error_code& error) {
  lx::net::TcpClient client(lx::net::SharedIoContext());
  auto [failed, connection] = client.ConnectAndWait({address, port}, kConnectWait);
  error = failed;
  if (!error) error = connection->SetOptions(ConnectionOptions());
  if (error) return nullptr;
  return std::shared_ptr<CEECPTransport>(new CEECPTransport(std::move(connection)));
}

CEECPTransport::CEECPTransport(std::shared_ptr<lx::net::TcpConnection> connection)
    : m_connection(std::move(connection)), m_reader(MakeReader()) {}

CEECPTransport::~CEECPTransport() { Shutdown(); }

void CEECPTransport::Start(Handlers handlers) {
  // Set before reading starts; the loop thread alone touches them from then on.
  m_handlers = std::move(handlers);
  m_connection->Start({[this](std::span<const std::uint8_t> bytes) { OnReceived(bytes); },
                       [this](const std::error_code& why) {
                         SetLastError(why);
                         if (m_handlers.closed) m_handlers.closed(why);
                       }});
}

void CEECPTransport::Shutdown() { m_connection->Close(); }

void CEECPTransport::SetLastError(const std::error_code& error) {
  std::lock_guard lock(m_errorLock);
  m_lastError = error;
}

std::error_code CEECPTransport::LastError() const {
  std::lock_guard lock(m_errorLock);
  return m_lastError;
}

void CEECPTransport::OnReceived(std::span<const std::uint8_t> bytes) {
  m_reader.Feed(bytes);
  for (;;) {
    CEECPBuffer frame;
    if (m_reader.Broken()) {
      // A length outside 16..131071: nothing after it can be trusted as a frame boundary.
      m_reader = MakeReader();
      if (m_handlers.malformed) m_handlers.malformed(frame);
      return;
    }
    std::optional<std::vector<std::uint8_t>> next = m_reader.Next();
    if (!next) return;
    frame.Append(*next);
    if (!IsSoundHeader(*next)) {
      if (m_handlers.malformed) m_handlers.malformed(frame);
    } else if (m_handlers.frame) {
      m_handlers.frame(std::move(frame));
    }
  }
}

bool CEECPTransport::SendMessage(CEECPBuffer& buf) {
  buf.SealLength();
  if (m_connection->Send(std::vector<std::uint8_t>(buf.Data(), buf.Data() + buf.Length()))) return true;
  if (m_connection->IsOpen()) {
    SetLastError(std::make_error_code(std::errc::no_buffer_space));  // the peer stopped reading
  } else if (!LastError()) {
    SetLastError(std::make_error_code(std::errc::not_connected));  // shut down by its owner
  }
  return false;
}
