// The table-driven router simulator (router_sim.py) as a process of its own, on a
// pseudo-terminal that the registry names as COM<port> or on TCP, and a router of the router
// server's model driving a plug-in against it: what the tests of the plug-ins of other makes
// share.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"
#include "Platform/Com/Unknown.h"
#include "Utilities/Core/testutils/WaitUntil.h"

class CLogFileManager2;
class CRtr;
class CRtrControlPt;

namespace rtr_testing {
class FakeControllerState;
class FakePortChangeSink;
}  // namespace rtr_testing

namespace lx::testing {

class RouterSim {
 public:
  // A router of `protocol` (a table of the script) with `levels` levels of `outputs` outputs,
  // every output on input 1, reached as COM<comPort> (a serial router) or at TcpAddress() (the
  // TCP router). Throws when it does not come up.
  RouterSim(const std::string& protocol, int levels, int outputs, int comPort = 0);
  ~RouterSim();
  RouterSim(const RouterSim&) = delete;
  RouterSim& operator=(const RouterSim&) = delete;

  // "mode normal", "mode silent", "mode garbage", "mode locked", "mode other-port", "mode flood",
  // "set <level> <output> <input>" (router_sim.py says what each does); returns once the
  // simulator has carried it out.
  void Command(const std::string& command);
  // Waits until the simulator printed a line that starts with `text`.
  bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  bool HasLine(const std::string& text) const;
  // The loopback address a TCP router listens on.
  const std::string& TcpAddress() const { return m_tcpAddress; }

 private:
  void ReadOutput(int fd);

  pid_t m_pid = -1;
  int m_input = -1;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_lines;
  bool m_ended = false;
  std::string m_tcpAddress;
  std::thread m_reader;
};

// A plug-in object created by its CLSID, initialised with `initString` and its channel open.
ComPtr<ILxRtrProtocol4Itf> OpenPlugin(const char* modulePath, REFCLSID clsid, const std::string& initString);

// A plug-in object as the router server calls it, each call answering its status (a failed
// The control point a PluginClient opens its plug-in on.
inline constexpr std::int32_t kPluginControlPoint = 9;

// call fails the test and answers sLxUnknownSWError). Shut down when it goes.
class PluginClient {
 public:
  PluginClient(const char* modulePath, REFCLSID clsid, const std::string& initString)
      : m_protocol(OpenPlugin(modulePath, clsid, initString)) {}
  ~PluginClient() { m_protocol->Shutdown(); }
  PluginClient(const PluginClient&) = delete;
  PluginClient& operator=(const PluginClient&) = delete;

  LxStatus Detect();
  LxStatus InitializeRouter();
  LxStatus Take(std::int32_t level, std::int32_t input, std::int32_t output, LxTakeMode mode = tmLxManual);
  // `count` outputs from `first`; the entries are those the call left (preset to `preset`).
  LxStatus Read(std::int32_t level, std::int32_t first, std::int32_t count, std::vector<LxOutputXPT>& entries,
                LxOutputXPT preset = {});
  // Through ILxRtrProtocolMultiLvlItf.
  LxStatus ReadLevels(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels);
  ILxRtrProtocol4Itf& Itf() { return *m_protocol; }

 private:
  ComPtr<ILxRtrProtocol4Itf> m_protocol;
};

// The router server's model of one router on a plug-in: a control point of `protocol`, the
// router class the plug-in calls for, and `levels` levels (numbers 1 up) of `outputs` ports.
class RouterServerRig {
 public:
  RouterServerRig(const char* modulePath, std::int32_t protocol, const std::string& initString, int levels,
                  int outputs);
  ~RouterServerRig();

  static constexpr std::int32_t LevelId(int number) { return 50 + number; }
  // A take through the router model (queued and made on the router's command thread).
  LxStatus Take(int level, std::int32_t input, std::int32_t output);
  // Waits until the model shows `input` on `output` of level `level`.
  bool WaitForSource(int level, std::int32_t output, std::int32_t input, int timeoutMs = 10000);
  bool WaitForOnline(bool online, int timeoutMs = 30000);
  // Waits until the router takes commands: online, and active once it has polled the router.
  bool WaitForActive(int timeoutMs = 30000);

 private:
  std::unique_ptr<CLogFileManager2> m_log;
  std::unique_ptr<rtr_testing::FakeControllerState> m_controller;
  std::unique_ptr<rtr_testing::FakePortChangeSink> m_sink;
  std::unique_ptr<CRtrControlPt> m_controlPoint;
  std::unique_ptr<CRtr> m_router;
};

// What every serial plug-in shows through the router server: once the router is online, a
// take on `level` (input 5 to output 2) reaches the router and shows in the model, and a change
// made at the router on level 1 (input 6 to output 4) is followed.
void ExpectTheRouterServerTakesAndFollows(RouterServerRig& rig, RouterSim& sim, int level);
// Then a router that fails (`failure`: a command of the simulator) goes offline, and comes back
// online when it answers again.
void ExpectTheRouterServerSeesTheRouterGoAndComeBack(RouterServerRig& rig, RouterSim& sim,
                                                     const std::string& failure = "mode silent");
// Both.
void ExpectTheRouterServerDrivesTheRouter(RouterServerRig& rig, RouterSim& sim, int level);

// Makes the temporary install roots (registry, logs) the tests of a process run in, once.
void UseTempInstallRoots();

}  // namespace lx::testing
