// The far end of the time-code reader's serial line for tests: an LTC reader played on the master
// side of a pseudo-terminal pair. It answers the handshake (a bare carriage return) with 'O' and
// each command with 'K', streams lines after "RM>1" until "RM>0", and can be switched to valid
// lines, garbled lines (no '+'), silence, or not answering at all. The code under test opens
// SlavePath() as COM<port> (Configure writes both settings).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/testutils/PtyPair.h"

namespace lx::logserver::testing {

class ScriptedTimeCodeReader {
 public:
  enum class Mode { kValid, kGarbled, kSilent, kDeaf };
  static constexpr const char* kValidLine = "10:11:12:13+\r";
  static constexpr const char* kGarbledLine = "--:--:--:--\r";

  ScriptedTimeCodeReader() : m_thread([this] { Run(); }) {}
  ~ScriptedTimeCodeReader() {
    m_stop.store(true);
    m_thread.join();
  }

  // Points setting LTCReaderComPort at COM<port> and COM<port> at this pair's slave side.
  void Configure(int port) const {
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, std::string(kCtrlSysConfigKey) + "\\SerialPorts")
        .WriteString("COM" + std::to_string(port), m_pty.SlavePath());
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey)
        .WriteDword("LTCReaderComPort", static_cast<std::uint32_t>(port));
  }

  void SetMode(Mode mode) { m_mode.store(mode); }

  // Everything the reader has been sent, as text.
  std::string Received() {
    std::lock_guard lock(m_lock);
    return m_received;
  }
  // Waits until what was sent contains `text` `times` times.
  bool WaitReceived(const std::string& text, int times, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return Count(m_received, text) >= times; });
  }

  static int Count(const std::string& in, const std::string& text) {
    int n = 0;
    for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size())) ++n;
    return n;
  }

 private:
  void Run() {
    while (!m_stop.load()) {
      for (std::uint8_t byte : m_pty.Read(64, 20)) Take(static_cast<char>(byte));
      if (m_streaming && m_mode.load() == Mode::kValid) m_pty.Write(Bytes(kValidLine));
      if (m_streaming && m_mode.load() == Mode::kGarbled) m_pty.Write(Bytes(kGarbledLine));
    }
  }

  void Take(char c) {
    {
      std::lock_guard lock(m_lock);
      m_received += c;
    }
    m_changed.notify_all();
    if (c != '\r') {
      m_command += c;
      return;
    }
    if (m_mode.load() != Mode::kDeaf) m_pty.Write({static_cast<std::uint8_t>(m_command.empty() ? 'O' : 'K')});
    if (m_command == "RM>1") m_streaming = true;
    if (m_command == "RM>0") m_streaming = false;
    m_command.clear();
  }

  static std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  lx::testing::PtyPair m_pty;
  std::atomic<Mode> m_mode{Mode::kValid};
  std::atomic<bool> m_stop{false};
  std::string m_command;  // the peer thread's own
  bool m_streaming = false;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::string m_received;
  std::thread m_thread;  // last: started once the rest is in place
};

}  // namespace lx::logserver::testing
