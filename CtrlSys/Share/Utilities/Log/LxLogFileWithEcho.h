// A local log file whose every written line is also sent live to the TCP clients (telnet) of a
// port of its own. A new client first receives the most recent lines; a client changes the
// log's mode by typing a digit 0 to 6. Lines reach the clients as UTF-16LE followed by a CR.
// Writers never wait for a client: each client has a bounded queue, served by the server's
// thread, and a client that stops reading loses the lines that do not fit its queue. A client
// that closes its connection is let go at once, and at most kMaxClients watch at a time.
// The echo shows every line without a login, so it listens on loopback unless its owner opens it
// to the network.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>

#include "Utilities/Log/LocalLogFile2.h"

// Who may connect to an echo: this host only, or every host that reaches one of its addresses.
enum class LxEchoReach { kLoopback, kNetwork };

// kNetwork when the REG_DWORD `setting` under the configuration key is not 0; kLoopback when it
// is 0 or missing.
LxEchoReach ReadEchoReach(const std::string& setting);

class CTelnetReceiveCallback {
 public:
  virtual ~CTelnetReceiveCallback() = default;
  // Text received from one client (at most 511 bytes per call), on the server's thread.
  virtual void OnTelnetReceive(const std::string& received) = 0;
};

class CLxTelnetLogServer {
 public:
  // Bytes that may wait for one client before further lines to it are dropped.
  static constexpr std::size_t kClientQueueLimit = 4 * 1024 * 1024;
  // Clients watching at once; a further one is closed at once.
  static constexpr std::size_t kMaxClients = 16;

  // Starts the server at once. Port 0 takes a free port (GetBoundPort tells which). A port that
  // cannot be bound leaves the log without echo.
  explicit CLxTelnetLogServer(std::uint16_t port, std::uint32_t historySize = 0,
                              LxEchoReach reach = LxEchoReach::kLoopback);
  virtual ~CLxTelnetLogServer();
  CLxTelnetLogServer(const CLxTelnetLogServer&) = delete;
  CLxTelnetLogServer& operator=(const CLxTelnetLogServer&) = delete;

  // Adds the line to the history and queues it for every client.
  void SendToClients(const std::string& line);
  // The same for the lines in order, under one lock and one wake-up a client.
  void SendToClients(std::span<const std::string> lines);
  void SetReceiveCallback(CTelnetReceiveCallback* callback);
  // Where the server tells what goes wrong with it (accepts that fail, say for lack of file
  // descriptors, and clients refused beyond kMaxClients), once when it begins and once when it
  // ends; called on the server's thread. Unset: untold.
  void SetEventLog(std::function<void(const std::string&)> log);
  // The port listened on, 0 when the server could not listen.
  std::uint16_t GetBoundPort() const;
  std::size_t GetClientCount() const;

  // The bytes a client receives for one line.
  static std::string Frame(const std::string& line);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

class CLxLogFileWithEcho : public CLocalLogFile2, public CLxTelnetLogServer, public CTelnetReceiveCallback {
 public:
  explicit CLxLogFileWithEcho(std::uint16_t port, std::uint32_t historySize = 0,
                              LxEchoReach reach = LxEchoReach::kLoopback);
  // `force` as for CLocalLogFile2. The history size is not defaulted here, so that (port, size)
  // and (force, port) calls cannot be confused.
  CLxLogFileWithEcho(bool force, std::uint16_t port, std::uint32_t historySize,
                     LxEchoReach reach = LxEchoReach::kLoopback);
  ~CLxLogFileWithEcho() override;

  // Writes the file (unless echo-only) and sends the line, when it passed the mode, to the
  // clients, whether or not the file took it. An echo-only log formats the line without
  // touching any file.
  LxStatus WriteEntry(LxLocalLogMode level, const std::string& source, const std::string& message,
                      std::string& line) override;
  using CLocalLogFile2::WriteEntry;
  // The same for a batch: one write to the file, every passing line to the clients.
  LxStatus WriteEntries(std::span<const LxLogEntry> entries, std::vector<std::string>& lines) override;

  void SetEchoOnly(bool echoOnly) { m_echoOnly = echoOnly; }
  bool IsEchoOnly() const { return m_echoOnly; }

  // The echo's own events (see SetEventLog) go into the file, source "LOGECHO".
  static constexpr const char* kEventSource = "LOGECHO ";

  // A digit 0 to 6 (after optional blanks) sets the mode and tells every client; anything else
  // is ignored.
  void OnTelnetReceive(const std::string& received) override;

 private:
  std::atomic<bool> m_echoOnly{false};
};
