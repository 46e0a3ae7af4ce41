#include "Utilities/Log/LxLogFileWithEcho.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <cctype>
#include <chrono>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Text/TextCodec.h"

namespace {

using asio::ip::tcp;

constexpr std::chrono::milliseconds kAcceptRetryDelay{250};

struct Client {
  explicit Client(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
  std::deque<std::string> queue;  // frames waiting, guarded by the server's lock
  std::size_t queuedBytes = 0;
  bool writing = false;
  std::array<char, 511> input{};
};

}  // namespace

struct CLxTelnetLogServer::Impl {
  explicit Impl(std::uint32_t history) : historySize(history), acceptor(io), acceptRetry(io) {}

  void Start(std::uint16_t port, LxEchoReach reach) {
    const asio::ip::address_v4 address =
        reach == LxEchoReach::kNetwork ? asio::ip::address_v4::any() : asio::ip::address_v4::loopback();
    asio::error_code error;
    acceptor.open(tcp::v4(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(tcp::endpoint(address, port), error);
    // A burst of clients beyond the listen queue would be dropped by the kernel, some of them
    // (answered with a SYN cookie) left believing they are connected while the echo never
    // hears of them: the queue takes as many as the host allows.
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
      acceptor.close(error);
      return;
    }
    boundPort = acceptor.local_endpoint(error).port();
    Accept();
    thread = std::thread([this] { io.run(); });
  }

  void Stop() {
    io.stop();
    if (thread.joinable()) thread.join();
    std::lock_guard guard(lock);
    asio::error_code ignored;
    for (const auto& client : clients) client->socket.close(ignored);
    clients.clear();
    acceptor.close(ignored);
  }

  void Accept() {
    acceptor.async_accept([this](const asio::error_code& error, tcp::socket socket) {
      if (error == asio::error::operation_aborted) return;
      if (error) {
        // A lasting error (no file descriptors left) would come back at once: try again later.
        Tell(acceptFailing, true, "The telnet echo on port " + std::to_string(boundPort) +
                                      " cannot take clients: " + error.message() + "; it tries again every " +
                                      std::to_string(kAcceptRetryDelay.count()) + " ms.");
        acceptRetry.expires_after(kAcceptRetryDelay);
        acceptRetry.async_wait([this](const asio::error_code& waitError) {
          if (!waitError) Accept();
        });
        return;
      }
      Tell(acceptFailing, false, "The telnet echo on port " + std::to_string(boundPort) + " takes clients again.");
      Take(std::move(socket));
      Accept();
    });
  }

  void Take(tcp::socket socket) {
    auto client = std::make_shared<Client>(std::move(socket));
    bool full = false;
    {
      std::lock_guard guard(lock);
      full = clients.size() >= kMaxClients;
      if (!full) {
        for (const std::string& line : history) Enqueue(*client, Frame(line));
        clients.insert(client);
      }
    }
    Tell(refusing, full,
         full ? "The telnet echo on port " + std::to_string(boundPort) + " refused a client: " +
                    std::to_string(kMaxClients) + " clients are watching, the most it serves."
              : "The telnet echo on port " + std::to_string(boundPort) + " takes clients again.");
    if (full) {
      asio::error_code ignored;
      client->socket.close(ignored);
      return;
    }
    Write(client);
    Read(client);
  }

  // On the server's thread: tells `text` when the state changes to `now`.
  void Tell(bool& state, bool now, const std::string& text) {
    if (state == now) return;
    state = now;
    std::lock_guard guard(callbackLock);
    if (eventLog) eventLog(text);
  }

  // Under the lock.
  void Enqueue(Client& client, std::string frame) {
    if (client.queuedBytes + frame.size() > kClientQueueLimit) return;  // a client that stopped reading
    client.queuedBytes += frame.size();
    client.queue.push_back(std::move(frame));
  }

  // On the server's thread.
  void Write(const std::shared_ptr<Client>& client) {
    std::lock_guard guard(lock);
    if (client->writing || client->queue.empty() || !clients.count(client)) return;
    client->writing = true;
    asio::async_write(client->socket, asio::buffer(client->queue.front()),
                      [this, client](const asio::error_code& error, std::size_t) {
                        {
                          std::lock_guard guard(lock);
                          client->writing = false;
                          client->queuedBytes -= client->queue.front().size();
                          client->queue.pop_front();
                          if (error) {
                            Drop(client);
                            return;
                          }
                        }
                        Write(client);
                      });
  }

  void Read(const std::shared_ptr<Client>& client) {
    client->socket.async_read_some(asio::buffer(client->input), [this, client](const asio::error_code& error,
                                                                               std::size_t size) {
      if (error) {
        // A client that closed its side is let go at once: kept, it would hold a descriptor until
        // a line to it failed, which on a quiet echo never comes.
        std::lock_guard guard(lock);
        Drop(client);
        return;
      }
      {
        std::lock_guard guard(callbackLock);
        if (callback != nullptr) callback->OnTelnetReceive(std::string(client->input.data(), size));
      }
      Read(client);
    });
  }

  // Under the lock.
  void Drop(const std::shared_ptr<Client>& client) {
    asio::error_code ignored;
    client->socket.close(ignored);
    clients.erase(client);
  }

  const std::uint32_t historySize;
  asio::io_context io;
  tcp::acceptor acceptor;
  asio::steady_timer acceptRetry;
  std::uint16_t boundPort = 0;
  std::thread thread;

  mutable std::mutex lock;  // clients, their queues and the history
  std::set<std::shared_ptr<Client>> clients;
  std::deque<std::string> history;

  bool acceptFailing = false;  // the server's thread only
  bool refusing = false;

  std::mutex callbackLock;  // the receive callback and the event log
  CTelnetReceiveCallback* callback = nullptr;
  std::function<void(const std::string&)> eventLog;
};

LxEchoReach ReadEchoReach(const std::string& setting) {
  return ReadCtrlSysConfigDword(setting) != 0 ? LxEchoReach::kNetwork : LxEchoReach::kLoopback;
}

CLxTelnetLogServer::CLxTelnetLogServer(std::uint16_t port, std::uint32_t historySize, LxEchoReach reach)
    : m_impl(std::make_unique<Impl>(historySize)) {
  m_impl->Start(port, reach);
}

CLxTelnetLogServer::~CLxTelnetLogServer() { m_impl->Stop(); }

std::string CLxTelnetLogServer::Frame(const std::string& line) {
  std::u16string units = lx::Utf8ToUtf16(line);
  units += u'\r';
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

void CLxTelnetLogServer::SendToClients(const std::string& line) { SendToClients(std::span<const std::string>(&line, 1)); }

void CLxTelnetLogServer::SendToClients(std::span<const std::string> lines) {
  if (lines.empty()) return;
  Impl& impl = *m_impl;
  std::vector<std::shared_ptr<Client>> ready;
  {
    std::lock_guard guard(impl.lock);
    if (impl.historySize > 0) {
      // Only the lines that stay are kept.
      const std::size_t keep = std::min<std::size_t>(lines.size(), impl.historySize);
      impl.history.insert(impl.history.end(), lines.end() - static_cast<std::ptrdiff_t>(keep), lines.end());
      if (impl.history.size() > impl.historySize) {
        const std::size_t trimmed = impl.historySize * std::size_t{9} / 10;
        impl.history.erase(impl.history.begin(), impl.history.end() - static_cast<std::ptrdiff_t>(trimmed));
      }
    }
    if (impl.clients.empty()) return;
    for (const std::string& line : lines) {
      const std::string frame = Frame(line);
      for (const auto& client : impl.clients) impl.Enqueue(*client, frame);
    }
    for (const auto& client : impl.clients) {
      if (!client->writing) ready.push_back(client);
    }
  }
  for (auto& client : ready) asio::post(impl.io, [&impl, client] { impl.Write(client); });
}

void CLxTelnetLogServer::SetReceiveCallback(CTelnetReceiveCallback* callback) {
  std::lock_guard guard(m_impl->callbackLock);
  m_impl->callback = callback;
}

void CLxTelnetLogServer::SetEventLog(std::function<void(const std::string&)> log) {
  std::lock_guard guard(m_impl->callbackLock);
  m_impl->eventLog = std::move(log);
}

std::uint16_t CLxTelnetLogServer::GetBoundPort() const { return m_impl->boundPort; }

std::size_t CLxTelnetLogServer::GetClientCount() const {
  std::lock_guard guard(m_impl->lock);
  return m_impl->clients.size();
}

CLxLogFileWithEcho::CLxLogFileWithEcho(std::uint16_t port, std::uint32_t historySize, LxEchoReach reach)
    : CLxLogFileWithEcho(false, port, historySize, reach) {}

CLxLogFileWithEcho::CLxLogFileWithEcho(bool force, std::uint16_t port, std::uint32_t historySize, LxEchoReach reach)
    : CLocalLogFile2(force), CLxTelnetLogServer(port, historySize, reach) {
  SetReceiveCallback(this);
  SetEventLog([this](const std::string& text) { WriteEntry(llmLxErrors, kEventSource, text); });
}

// The server's thread must not call into this object while its parts are destroyed.
CLxLogFileWithEcho::~CLxLogFileWithEcho() {
  SetReceiveCallback(nullptr);
  SetEventLog({});
}

LxStatus CLxLogFileWithEcho::WriteEntry(LxLocalLogMode level, const std::string& source, const std::string& message,
                                        std::string& line) {
  LxStatus status = sLxSuccess;
  line.clear();
  if (!m_echoOnly) status = CLocalLogFile2::WriteEntry(level, source, message, line);
  // The echo does not depend on the file: a line the file could not take (no name, a failed
  // disk) is still formatted and sent, since the echo matters most when the disk fails. An
  // inert log (predecessor product) stays silent.
  const bool echoWithoutFile = m_echoOnly || !IsInert();
  if (line.empty() && echoWithoutFile && IsLevelEnabled(level)) {
    try {
      line = FormatLine(level, source, message);
    } catch (...) {
      status = sLxLocalLogFailed;
    }
  }
  if (!line.empty()) SendToClients(line);
  return status;
}

LxStatus CLxLogFileWithEcho::WriteEntries(std::span<const LxLogEntry> entries, std::vector<std::string>& lines) {
  LxStatus status = sLxSuccess;
  if (m_echoOnly) {
    try {
      FormatPassing(entries, lines);
    } catch (...) {
      status = sLxLocalLogFailed;
    }
  } else {
    status = CLocalLogFile2::WriteEntries(entries, lines);
  }
  SendToClients(lines);
  return status;
}

void CLxLogFileWithEcho::OnTelnetReceive(const std::string& received) {
  static constexpr const char* kModeWords[] = {"NONE",         "ERRORS",     "WARNINGS", "SYSTEM EVENTS",
                                               "TRANSACTIONS", "ALL EVENTS", "DEBUG"};
  // Read a number as atoi does, but act only on a digit: a bare line end must not switch the
  // log off.
  std::size_t pos = 0;
  while (pos < received.size() && std::isspace(static_cast<unsigned char>(received[pos]))) ++pos;
  if (pos < received.size() && received[pos] == '+') ++pos;
  if (pos >= received.size() || !std::isdigit(static_cast<unsigned char>(received[pos]))) return;
  int mode = 0;
  while (pos < received.size() && std::isdigit(static_cast<unsigned char>(received[pos])) && mode <= 6) {
    mode = mode * 10 + (received[pos++] - '0');
  }
  if (mode > 6) return;
  SendToClients(std::string("Log mode is now ") + kModeWords[mode] + "\n");
  SetLogMode(static_cast<LxLocalLogMode>(mode));
}
