// A single active controller for end-to-end tests and benchmarks (root only): this process
// in a network namespace of its own, the private bus, the controller-state service of a single
// controller, the database server on the demo site (SQLite), the LXEP router emulator as the
// demo's Ethernet router, and the router server with the virtual router and the distributor, both started on demand and initialised as the system
// master would. Program paths come from the caller's compile definitions. Failures come back as
// texts, so that a benchmark can use it as well as a test.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Utilities/CtrlState/testutils/SingleControllerService.h"

namespace lx::distributor::testing {

struct RigPrograms {
  const char* lxdb;
  const char* distributor;
  const char* routerServer;
  const char* controllerState;
  std::vector<const char*> plugins;
};

class SingleControllerRig {
 public:
  static constexpr std::int32_t kVirtualRouter = 1;
  static constexpr std::int32_t kEthernetRouter = 2;

  explicit SingleControllerRig(RigPrograms programs) : m_programs(std::move(programs)) {}
  ~SingleControllerRig();

  // Before Start: every output of the emulated Ethernet router is locked at the router, which
  // refuses each take the controller lets through.
  void LockEthernetRouterOutputs() { m_ethernetOutputsLocked = true; }
  // Empty on success, else why the rig cannot run here (the caller skips) or what failed.
  std::string Start(bool* skip);
  void Stop();
  // Waits until the distributor's client-protocol port (on this host) answers a version request
  // and a crosspoint read as the active controller: it takes clients some seconds after the
  // distributor's start. False after 30 s.
  static bool WaitUntilClientProtocolServes();

  // Ends the emulated Ethernet router: the router server finds it off line.
  void StopEthernetRouter() { m_ethernetRouter.reset(); }
  // Kills the router server's process (SIGKILL); false when it could not be found.
  bool KillRouterServer();
  // As the system master after the router server went: makes it (activation starts it), and
  // initialises it, both routers active again. Empty on success, else what failed.
  std::string RestartRouterServer();
  // Kills the distributor's process and, as the system master, makes and initialises it again.
  // Empty on success, else what failed.
  std::string RestartDistributor();

  ILxDevControl2Itf* DevControl() { return m_devControl.Get(); }
  ILxRtrServer6Itf* RouterServer() { return m_rtrServer.Get(); }
  std::filesystem::path Root() const { return m_bus.Root(); }
  // The user-local root of every program of the rig (their logs are in "logs").
  const std::filesystem::path& UserLocal() const { return m_userLocal; }

 private:
  std::string Initialize(IUnknown* server);
  std::string WaitUntilRoutersActive();

  RigPrograms m_programs;
  bool m_ethernetOutputsLocked = false;
  std::unique_ptr<lx::testing::EmulatorProcess> m_ethernetRouter;
  std::filesystem::path m_userLocal;
  lx::bus::testing::BusTestEnvironment m_bus;
  std::unique_ptr<lx::testing::SingleControllerService> m_ctrlState;
  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  ComPtr<ILxData> m_data;
  ComPtr<ILxRtrServer6Itf> m_rtrServer;
  ComPtr<ILxDevControl2Itf> m_devControl;
};

}  // namespace lx::distributor::testing
