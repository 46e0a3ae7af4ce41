// CLxspInterfaces: the LXSP interfaces of this controller, one per application row of type 5
// whose control point belongs to this host, each on a thread of its own that waits the start
// delay, opens the row's serial port and serves it until the distributor stops them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LxspExtProtocol.h"

class CLxLogFileWithEcho;

class CLxspInterfaces {
 public:
  // The REG_DWORD setting of the start delay in milliseconds (missing or 0: 15000).
  static constexpr const char* kStartDelaySetting = "LxspStartDelayMs";
  static constexpr std::chrono::milliseconds kDefaultStartDelay{15000};
  // The telnet port of the serial traffic echo.
  static constexpr std::uint16_t kTrafficEchoPort = 46825;
  // The query of this host's rows: application ID and the control point's setup parameters.
  static const char* const kConfigQuery;

  CLxspInterfaces() = default;
  ~CLxspInterfaces();
  CLxspInterfaces(const CLxspInterfaces&) = delete;
  CLxspInterfaces& operator=(const CLxspInterfaces&) = delete;

  // Reads the rows and starts one thread per row; does nothing when already started.
  void Start(CLogFileManager2* log, ILxLocalDB6Itf* localDb, CPresetMapper* mapper,
             std::function<ComPtr<ILxRtrControl4Itf>()> makeDistributor);
  // Tells every interface to stop and waits for their threads: a waiting thread ends at once,
  // a running one after its current receive.
  void Stop();

 private:
  void InterfaceThread(std::string setup);
  // Waits out the start delay; false when a stop came first.
  bool WaitStartDelay();

  std::mutex m_lock;
  std::condition_variable m_stopRequested;
  bool m_started = false;
  bool m_stopping = false;
  std::chrono::milliseconds m_startDelay = kDefaultStartDelay;
  LxspExtServices m_services;
  std::unique_ptr<CLxLogFileWithEcho> m_trafficEcho;
  std::vector<std::thread> m_threads;
  std::vector<ComPtr<CLxspExtProtocol>> m_running;
};
