// The controller-state service's decision loop on a thread of its own, with the connectors it
// asks the partner controller through (UDP, and the serial peer link where one is configured).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Utilities/CtrlState/ClientConnector.h"
#include "Utilities/CtrlState/ControllerHost.h"
#include "Utilities/CtrlState/ControllerStateDatastore.h"
#include "Utilities/CtrlState/ControllerStateLoop.h"
#include "Utilities/CtrlState/SerialConnectors.h"

class LxControllerStateManager {
 public:
  // services answers whether the master service "LxMasterCO" runs. The loop's start (the
  // configuration, the initial role) is done when the constructor returns, so that connectors
  // built after the manager never answer a role not decided yet; the cycles follow on a thread.
  LxControllerStateManager(LxControllerStateDatastore* datastore, lx::IServiceStateQuery& services);
  // Stops the loop if StopMonitoring was not called, and waits for its thread.
  virtual ~LxControllerStateManager();
  LxControllerStateManager(const LxControllerStateManager&) = delete;
  LxControllerStateManager& operator=(const LxControllerStateManager&) = delete;

  // Returns at once; the loop and the serial thread end within one period / one serial read.
  void StopMonitoring();

 private:
  void StatusMonitorThread();
  bool SleepUnlessStopped(std::chrono::milliseconds duration);

  LxControllerStateDatastore* m_datastore;
  lx::SystemControllerHost m_host;
  LxControllerStateUDPClientConnector m_udpClient;
  std::unique_ptr<LxControllerStateSerialPeerConnector> m_serialPeer;
  lx::ControllerStateLoop m_loop;
  std::atomic<bool> m_stop{false};
  std::mutex m_wakeLock;
  std::condition_variable m_wake;
  std::thread m_thread;
};
