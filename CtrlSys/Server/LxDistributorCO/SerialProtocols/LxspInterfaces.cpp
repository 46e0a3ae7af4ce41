/*
 * Runs one serial protocol object per configured row, each on its own thread. Start stores the
 * shared services and launches the threads; each thread waits out the delay, copies the services,
 * builds its object and lists it in m_running while it serves the port. Stop raises m_stopping,
 * stops the listed objects and joins the threads. Since both sides work under m_lock, a thread is
 * either already listed when Stop walks m_running or sees m_stopping before it adds itself.
 */
#include "LxspInterfaces.h"

#include <algorithm>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace {

constexpr std::uint32_t kEchoHistoryLines = 1000;
constexpr const char* kControllerStateClient = "CLXSPExtProtocol";

}  // namespace

const char* const CLxspInterfaces::kConfigQuery =
    "select a.App_ID, cp.ControlPoint_SetupParams from App a "
    "join ControlPoint cp on a.App_ControlPoint = cp.ControlPoint_ID "
    "where a.App_Type = 5 and cp.ControlPoint_Host = (select top 1 host_id from host)";

CLxspInterfaces::~CLxspInterfaces() { Stop(); }

void CLxspInterfaces::Start(CLogFileManager2* log, ILxLocalDB6Itf* localDb, CPresetMapper* mapper,
                            std::function<ComPtr<ILxRtrControl4Itf>()> makeDistributor) {
  std::lock_guard guard(m_lock);
  if (m_started) return;
  m_started = true;
  m_stopping = false;
  const std::uint32_t delay = ReadCtrlSysConfigDword(kStartDelaySetting);
  m_startDelay = delay != 0 ? std::chrono::milliseconds(delay) : kDefaultStartDelay;
  if (!m_trafficEcho) {
    m_trafficEcho = std::make_unique<CLxLogFileWithEcho>(kTrafficEchoPort, kEchoHistoryLines);
    m_trafficEcho->SetEchoOnly(true);
    m_trafficEcho->SetLogMode(llmLxDebug);
  }
  m_services = LxspExtServices{log, localDb, mapper, m_trafficEcho.get(), std::move(makeDistributor), nullptr,
                               CEECPProtocolClient::kDefaultPort};
  LxIdNameList rows;
  if (localDb != nullptr) CLxDbUtils::ReadIdNameList(localDb, kConfigQuery, &rows, log);
  // The setup text is copied into the thread because rows is gone once Start returns.
  for (auto& row : rows) {
    m_threads.emplace_back([this, setup = row.second] { InterfaceThread(setup); });
  }
}

void CLxspInterfaces::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(m_lock);
    m_started = false;
    m_stopping = true;
    for (const ComPtr<CLxspExtProtocol>& running : m_running) running->Stop();
    // The threads are taken out so that they can be joined without the lock; a finishing thread
    // needs m_lock to remove itself from m_running, and joining under it would deadlock.
    threads.swap(m_threads);
  }
  m_stopRequested.notify_all();
  for (std::thread& t : threads) t.join();
}

bool CLxspInterfaces::WaitStartDelay() {
  std::unique_lock guard(m_lock);
  // The predicate catches a stop made before the wait began and keeps a spurious wake-up from
  // shortening the delay.
  return !m_stopRequested.wait_for(guard, m_startDelay, [this] { return m_stopping; });
}

void CLxspInterfaces::InterfaceThread(std::string setup) {
  int port = 0;
  std::uint32_t baud = 0;
  if (!SerialComm::ParseSerialInitStringPortBaud(setup, port, baud)) return;
  if (!WaitStartDelay()) return;
  LxspExtServices services;
  {
    std::lock_guard guard(m_lock);
    services = m_services;
  }
  if (services.log) {
    services.log->Log(llmLxAllEvents,
                      "Starting LXSP external protocol on COM" + std::to_string(port) + ", params= " + setup + ".");
  }
  LxControllerStateReaderWriter controllerState(kControllerStateClient);
  // The callback refers to controllerState on this thread's stack, which is declared before
  // protocol and so destroyed after it.
  services.controllerActive = [&controllerState] { return controllerState.GetControllerActive(); };
  ComPtr<CLxspExtProtocol> protocol = MakeComObject<CLxspExtProtocol>(std::move(services));
  {
    std::lock_guard guard(m_lock);
    if (m_stopping) return;
    m_running.push_back(protocol);
  }
  if (protocol->Open(port, baud)) protocol->Run(setup);
  protocol->Close();
  std::lock_guard guard(m_lock);
  m_running.erase(std::find_if(m_running.begin(), m_running.end(),
                               [&](const ComPtr<CLxspExtProtocol>& p) { return p.Get() == protocol.Get(); }));
}
