#include "Utilities/CtrlState/ControllerStateManager.h"

namespace {
constexpr auto kStartDelay = std::chrono::milliseconds(5000);
}

LxControllerStateManager::LxControllerStateManager(LxControllerStateDatastore* datastore,
                                                   lx::IServiceStateQuery& services)
    : m_datastore(datastore),
      m_host(services),
      m_serialPeer(std::make_unique<LxControllerStateSerialPeerConnector>(datastore)),
      m_loop(*datastore, m_host, m_udpClient, m_serialPeer.get()) {
  // The role is taken before anything can ask for it: a server built after the manager would
  // otherwise answer "not active" until the thread got round to it, and a restarted agent would
  // refuse every take of a single controller meanwhile.
  m_loop.Start();
  m_thread = std::thread([this] { StatusMonitorThread(); });
}

LxControllerStateManager::~LxControllerStateManager() {
  StopMonitoring();
  if (m_thread.joinable()) m_thread.join();
  m_serialPeer.reset();
  LxepUdpResult result;
  m_udpClient.Close(result);
}

void LxControllerStateManager::StopMonitoring() {
  m_stop.store(true);
  m_serialPeer->SetStop();
  {
    std::lock_guard lock(m_wakeLock);
  }
  m_wake.notify_all();
}

bool LxControllerStateManager::SleepUnlessStopped(std::chrono::milliseconds duration) {
  std::unique_lock lock(m_wakeLock);
  return !m_wake.wait_for(lock, duration, [this] { return m_stop.load(); });
}

void LxControllerStateManager::StatusMonitorThread() {
  if (!SleepUnlessStopped(kStartDelay)) return;
  while (SleepUnlessStopped(m_loop.Period())) {
    m_loop.RunCountdowns();
    if (m_stop.load()) break;
    m_loop.Evaluate();
  }
}
