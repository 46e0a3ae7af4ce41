#include "LX4000CommandLineInterpreter/NotificationTest.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>

#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Com/HResult.h"
#include "Platform/Sys/TickCount.h"

namespace lx::cli {

namespace {

// The name lists of the controller's mnemonic manager that the test draws from.
constexpr std::uint32_t kSourceNames = 2;
constexpr std::uint32_t kDestinationNames = 3;
// The takes of the test: user 0, all levels, automatic mode.
constexpr std::int32_t kTestUser = 0;

// The status of a registration call: the callee's, or a failure when the call itself failed.
LxStatus CallStatus(HRESULT hr, LxStatus status) { return FAILED(hr) && status == sLxSuccess ? sLxFailed : status; }

DevNotifyRequest CrosspointRequest(std::int32_t destination) { return DevNotifyRequest{destination, dncLxXPT}; }

}  // namespace

NotificationTestServices DefaultNotificationTestServices() {
  NotificationTestServices services;
  services.routerServer = [](ComPtr<ILxDevNotifySource2Itf>& source) {
    return CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxDevNotifySource2Itf::kIid,
                            source.PutVoid());
  };
  services.random = [engine = std::make_shared<std::minstd_rand>(GetTickCount())] { return (*engine)(); };
  return services;
}

CNotificationTestCommandProcessor::CNotificationTestCommandProcessor(const TokenList& tokens, std::size_t keywordIndex,
                                                                     CLX4000CommandLine& commandLine,
                                                                     ParseMessages& parseMessages,
                                                                     NotificationTestServices services)
    : CLX4000CommandProcessor(tokens, keywordIndex, commandLine, parseMessages),
      m_services(std::move(services)),
      m_arrived(commandLine.Timers()) {}

CNotificationTestCommandProcessor::~CNotificationTestCommandProcessor() {
  if (m_takeTimer != 0) CommandLine().Timers().Stop(m_takeTimer);
  m_arrived.Stop();
  Unregister();
  // No delivery under way or to come reaches the sink once this returns.
  CoDisconnectObject(static_cast<ILxDevNotifySink2Itf*>(this), 0);
}

std::string CNotificationTestCommandProcessor::Usage() {
  return UsageEntry("NOTIFYTEST", {"Stress tests the LX4000 notification subsystems."});
}

bool CNotificationTestCommandProcessor::ParseArguments() {
  const HRESULT created = m_services.routerServer(m_source);
  if (FAILED(created) || !m_source) {
    m_source = nullptr;
    return ParseFailure("NOTIFYTEST: the router server of this host cannot be reached (" + GetHResultText(created) + ").");
  }
  if (!ReadNames(kDestinationNames, "destination", m_destinations) || !ReadNames(kSourceNames, "source", m_sources)) {
    return false;
  }
  // Changes may come as soon as the first registration is taken.
  m_arrived.Start([this](std::vector<Arrival> arrived) { HandleChanges(arrived); });
  Register();
  return true;
}

bool CNotificationTestCommandProcessor::ReadNames(std::uint32_t kind, const char* what, Names& names) {
  CEECPProtocolClient* client = CommandLine().GetClient();
  const LxStatus status = client != nullptr ? client->GetMnemonicsEx(kind, names) : sLxFailed;
  if (status != sLxSuccess) {
    return ParseFailure("NOTIFYTEST: the " + std::string(what) + " names could not be read : (" +
                        std::to_string(status) + "} " + CommandLine().LongErrorText(status));
  }
  if (names.empty()) return ParseFailure("NOTIFYTEST: the system has no " + std::string(what) + " devices.");
  return true;
}

void CNotificationTestCommandProcessor::Register() {
  for (const auto& [destination, name] : m_destinations) {
    LxStatus status = sLxFailed;
    const HRESULT hr = m_source->DevRegisterNotify(this, {CrosspointRequest(destination)}, &status);
    status = CallStatus(hr, status);
    if (status != sLxSuccess) {
      Out() << "Failed registering for destination " << name << " error = " << status << '\n';
    } else {
      m_registered.insert(destination);
      Out() << "Succeeded registering for destination " << name << '\n';
    }
  }
  Out().flush();
}

void CNotificationTestCommandProcessor::Unregister() {
  if (m_registered.empty()) return;
  for (const auto& [destination, name] : m_destinations) {
    if (m_registered.count(destination) == 0) continue;
    LxStatus status = sLxFailed;
    const HRESULT hr = m_source->DevUnregisterNotify(this, {CrosspointRequest(destination)}, &status);
    status = CallStatus(hr, status);
    Out() << (status != sLxSuccess ? "Failed" : "Succeeded") << " unregistering for destination " << name << '\n';
  }
  m_registered.clear();
  Out().flush();
}

bool CNotificationTestCommandProcessor::Execute() {
  if (!m_source) return RunFailure("NOTIFYTEST: the test was not set up.");
  const auto interval = kShortestInterval + std::chrono::milliseconds(m_services.random() % kIntervalSpread);
  m_remainingTakes = m_services.random() % kMostTakes + 1;
  m_takeTimer = CommandLine().Timers().Start(interval, [this] { TakeRandomRoute(); });
  return true;
}

const CNotificationTestCommandProcessor::Names::value_type& CNotificationTestCommandProcessor::Draw(
    const Names& names) {
  return *std::next(names.begin(), static_cast<std::ptrdiff_t>(m_services.random() % names.size()));
}

void CNotificationTestCommandProcessor::TakeRandomRoute() {
  CEECPProtocolClient* client = CommandLine().GetClient();
  if (client == nullptr) return;
  // What was heard before this take belongs to the takes before it.
  m_arrived.Drain();
  const auto& [destination, destinationName] = Draw(m_destinations);
  const auto& [source, sourceName] = Draw(m_sources);
  const LxStatus status = client->DeviceSimpleTake(kTestUser, tmLxAutomatic, LxTakeFlags{}, destination, source);
  if (status != sLxSuccess) {
    Out() << "FAILED taking src " << sourceName << " to dst " << destinationName << '\n';
  } else {
    Out() << "Succeeded taking src " << sourceName << " to dst " << destinationName << '\n';
    CommandLine().CountTake();
    m_awaited = destination;
    m_takeTick = GetTickCount();
  }
  Out().flush();
  if (--m_remainingTakes != 0) return;
  // The last take: the test ends once its change is heard, or when it has waited long enough.
  CommandLine().Timers().Stop(m_takeTimer);
  m_takeTimer = CommandLine().Timers().Start(kLastChangeWait, [this] { Finish(); });
  m_lastTakeSent = true;
  FinishWhenDue();
}

void CNotificationTestCommandProcessor::FinishWhenDue() {
  if (m_lastTakeSent && m_awaited == 0) Finish();
}

void CNotificationTestCommandProcessor::Finish() {
  m_lastTakeSent = false;
  CommandLine().Timers().Stop(m_takeTimer);
  m_takeTimer = 0;
  m_arrived.Stop();
  Out() << "Finished test, notification average = ";
  if (m_measured == 0) {
    Out() << "none\n";
  } else {
    Out() << m_latencySum / m_measured << '\n';
  }
  Unregister();
  CommandLine().RequestRestart();
}

HRESULT CNotificationTestCommandProcessor::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid != IUnknown::kIid && riid != ILxDevNotifySink2Itf::kIid) return E_NOINTERFACE;
  *ppv = static_cast<ILxDevNotifySink2Itf*>(this);
  return S_OK;
}

HRESULT CNotificationTestCommandProcessor::DevNotifyEvent(const std::vector<LxDevNotifyData>& events,
                                                          LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  const std::uint32_t now = GetTickCount();
  std::vector<Arrival> arrived;
  arrived.reserve(events.size());
  for (const LxDevNotifyData& change : events) arrived.push_back({change, now});
  m_arrived.Add(arrived);
  *status = sLxSuccess;
  return S_OK;
}

HRESULT CNotificationTestCommandProcessor::DevNotifyDisconnect(LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  *status = sLxSuccess;
  return S_OK;
}

void CNotificationTestCommandProcessor::HandleArrivedChanges() { m_arrived.Drain(); }

void CNotificationTestCommandProcessor::HandleChanges(const std::vector<Arrival>& arrived) {
  for (const Arrival& arrival : arrived) HandleChange(arrival);
  Out().flush();
  FinishWhenDue();
}

void CNotificationTestCommandProcessor::HandleChange(const Arrival& arrival) {
  const LxDevNotifyData& change = arrival.change;
  const auto destination = m_destinations.find(change.lDstDevID);
  const auto source = m_sources.find(change.lSrcDevID);
  if (destination == m_destinations.end() || source == m_sources.end()) return;
  if (m_awaited != 0 && change.lDstDevID == m_awaited) {
    m_awaited = 0;
    // A change heard while its take was still being answered took no measurable time after it.
    const auto elapsed = static_cast<std::int32_t>(arrival.tick - m_takeTick);
    m_lastLatency = static_cast<std::uint32_t>(std::max(elapsed, 0));
    m_latencySum += m_lastLatency;
    ++m_measured;
  }
  Out() << "Got change notification for src " << source->second << " to dst " << destination->second
        << " on level " << change.lDstVLID << " after " << m_lastLatency << "ms\n";
}

}  // namespace lx::cli
