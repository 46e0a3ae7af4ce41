#include "Utilities/LxepServer/ConnectionLink.h"

namespace lx::lxep {

namespace {

// Reading goes on while less than this waits to be sent to the client.
constexpr std::size_t kResumeReadingBytes = 64 * 1024;

}  // namespace

ConnectionLink::ConnectionLink(ServerCore& core, asio::ip::tcp::socket socket,
                               std::shared_ptr<CLxepIOCPProtocol> protocol)
    : m_core(core),
      m_strand(asio::make_strand(core.Io())),
      m_socket(std::move(socket)),
      m_idle(core.Io()),
      m_protocol(std::move(protocol)),
      m_received(core.Settings().protocolId, core.Settings().maxMessageBytes) {}

ConnectionLink::~ConnectionLink() = default;

void ConnectionLink::Start(std::uint64_t number) {
  asio::error_code error;
  const auto remote = m_socket.remote_endpoint(error);
  const auto local = m_socket.local_endpoint(error);
  m_protocol->m_remoteAddress = remote.address().is_v4() ? remote.address().to_v4().to_uint() : 0;
  m_protocol->m_localAddress = local.address().is_v4() ? local.address().to_v4().to_uint() : 0;
  m_protocol->m_connectionNumber = number;
  m_socket.set_option(asio::ip::tcp::no_delay(true), error);  // replies are small and answer at once
  {
    std::lock_guard guard(m_protocol->m_linkLock);
    m_protocol->m_link = weak_from_this();
  }
  asio::dispatch(m_strand, [self = shared_from_this()] {
    bool accepted = false;
    try {
      accepted = self->m_protocol->OnAccept();
    } catch (...) {
    }
    if (!accepted) return self->CloseNow("was refused by its connection object");
    self->ArmIdleTimer();
    self->Read();
  });
}

void ConnectionLink::Queue(std::vector<std::uint8_t> bytes) {
  asio::dispatch(m_strand, [self = shared_from_this(), bytes = std::move(bytes)]() mutable {
    if (self->m_closed) return;
    if (self->m_queuedBytes + bytes.size() > self->m_core.Settings().maxQueuedSendBytes) {
      return self->CloseNow("does not read what it is sent");
    }
    self->m_queuedBytes += bytes.size();
    self->m_sendQueue.push_back(std::move(bytes));
    if (!self->m_writing) self->Write();
  });
}

void ConnectionLink::Close(const char* why) {
  asio::dispatch(m_strand, [self = shared_from_this(), why] { self->CloseNow(why); });
}

void ConnectionLink::Read() {
  m_reading = true;
  m_socket.async_read_some(asio::buffer(m_chunk),
                           asio::bind_executor(m_strand, [self = shared_from_this()](const asio::error_code& error,
                                                                                     std::size_t bytes) {
                             self->OnRead(error, bytes);
                           }));
}

void ConnectionLink::OnRead(const asio::error_code& error, std::size_t bytes) {
  m_reading = false;
  if (m_closed) return;
  if (error) {
    if (error != asio::error::eof && error != asio::error::operation_aborted) {
      m_protocol->LogSocketError("recv", error);
    }
    return CloseNow(nullptr);
  }
  m_received.Feed(std::span<const std::uint8_t>(m_chunk.data(), bytes));
  HandleReceived();
  ResumeReading();
}

// The idle time-out starts again once per read that completed a message.
void ConnectionLink::HandleReceived() {
  std::vector<std::uint8_t> message;
  bool completed = false;
  while (!m_closed) {
    switch (m_received.Next(message)) {
      case LxepReceiveBuffer::Result::kMessage:
        completed = true;
        Process(std::move(message));
        break;
      case LxepReceiveBuffer::Result::kNeedMore:
        if (completed && !m_closed) ArmIdleTimer();
        return;
      case LxepReceiveBuffer::Result::kWrongId:
        m_protocol->LogMessage("Junked buffer from " + m_protocol->RemoteAddressText() +
                               ": it does not begin with protocol id " + std::to_string(m_core.Settings().protocolId));
        break;
      case LxepReceiveBuffer::Result::kBadLength:
        m_protocol->LogMessage("Junked buffer from " + m_protocol->RemoteAddressText() +
                               ": its length word is below 16 or above " +
                               std::to_string(m_core.Settings().maxMessageBytes));
        break;
    }
  }
}

void ConnectionLink::Process(std::vector<std::uint8_t> bytes) {
  const LxepMessage message(std::move(bytes));
  m_protocol->m_answeredRaw = message.RawWord(1);
  try {
    m_protocol->ProcessMessage(message);
  } catch (...) {
    m_protocol->LogMessage("Exception caught handling message 0x" + [&] {
      char code[9];
      std::snprintf(code, sizeof code, "%08x", message.Code());
      return std::string(code);
    }() + " from " + m_protocol->RemoteAddressText());
  }
}

void ConnectionLink::ResumeReading() {
  if (!m_closed && !m_reading && m_queuedBytes < kResumeReadingBytes) Read();
}

// Everything queued goes out in one write.
void ConnectionLink::Write() {
  m_writing = true;
  m_inFlight = m_sendQueue.size();
  std::vector<asio::const_buffer> buffers;
  buffers.reserve(m_inFlight);
  for (const auto& bytes : m_sendQueue) buffers.push_back(asio::buffer(bytes));
  asio::async_write(m_socket, buffers,
                    asio::bind_executor(m_strand, [self = shared_from_this()](const asio::error_code& error,
                                                                              std::size_t) { self->OnWrite(error); }));
}

void ConnectionLink::OnWrite(const asio::error_code& error) {
  m_writing = false;
  if (m_closed) return;
  if (error) {
    if (error != asio::error::operation_aborted) m_protocol->LogSocketError("send", error);
    return CloseNow(nullptr);
  }
  for (; m_inFlight > 0; --m_inFlight) {
    m_queuedBytes -= m_sendQueue.front().size();
    m_sendQueue.pop_front();
  }
  if (!m_sendQueue.empty()) Write();
  ResumeReading();
}

void ConnectionLink::ArmIdleTimer() {
  m_idle.expires_after(m_core.Settings().idleTimeout);
  m_idle.async_wait(asio::bind_executor(m_strand, [self = shared_from_this()](const asio::error_code& error) {
    if (error || self->m_closed) return;  // re-armed or closed meanwhile
    self->CloseNow("completed no message within the idle time-out");
  }));
}

void ConnectionLink::DetachProtocol() {
  std::lock_guard guard(m_protocol->m_linkLock);
  m_protocol->m_link.reset();
}

void ConnectionLink::CloseNow(const char* why) {
  if (m_closed) return;
  m_closed = true;
  DetachProtocol();
  if (why != nullptr) {
    m_core.Log("Closed the connection from " + m_protocol->RemoteAddressText() + " on port " +
               std::to_string(m_core.BoundPort()) + ": it " + why + ".");
  }
  try {
    m_protocol->CloseConnection();
  } catch (...) {
  }
  asio::error_code ignored;
  m_idle.cancel();
  m_socket.set_option(asio::socket_base::linger(true, 0), ignored);  // abortive: the peer sees a reset
  m_socket.close(ignored);
  m_sendQueue.clear();
  m_queuedBytes = 0;
  m_core.Remove(shared_from_this());
}

}  // namespace lx::lxep
