/*
 * Keeps one tally expander in step with the router: input changes reported by the device run
 * salvos, and crosspoint changes reported by the distributor switch its outputs. The constructor
 * does the set-up, StartThread registers for notifications and starts the thread, and that thread
 * connects, polls, reads replies and reconnects. Notifications arrive through DevNotifyEvent and
 * meet the thread's work at m_tallyLock, which guards the tally definitions and the notification
 * counter. Calls to the distributor are made outside that lock. Stop is final: once it has run,
 * StartThread does nothing and late notifications are ignored.
 */
#include "TallyExpanderPanel.h"

#include <algorithm>

#include "DeviceAddress.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Core/ArdoParseableFile.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::panel {

namespace {

HRESULT CreateDistributor(ComPtr<ILxDevControl2Itf>* control) {
  return CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_ALL, ILxDevControl2Itf::kIid, control->PutVoid());
}

// Accepts only the two state characters, so '7' or a blank is rejected and the input or output at
// that position keeps its state.
bool IsDigit(char c) { return c == '0' || c == '1'; }

}  // namespace

TallyExpanderServices TallyExpanderServices::Default() {
  return {CreateDistributor, tallyexp::IsReachable};
}

// ---- the tally part

CLxTallyExpanderPanel::Tallies::Tallies(CLxTallyExpanderPanel& owner, CLogFileManager2* log, LxTallyConfig* config)
    : CLxTallyInputOutput(log, config, tallyexp::kInputs, tallyexp::kOutputs), m_owner(owner) {}

// The caller holds m_tallyLock. Several outputs may depend on one device: if outputs 3 and 5 both
// follow device 12, both are entered in m_registrations but 12 is returned once. The result covers
// all present registrations, old ones too, so the caller picks out the devices that are new.
std::set<std::int32_t> CLxTallyExpanderPanel::Tallies::AddRegistrations() {
  std::vector<std::pair<CLxTallyOutput*, DevNotifyRequest>> registrations;
  GetRegistrations(&registrations);
  std::set<std::int32_t> devices;
  for (const auto& [output, request] : registrations) {
    m_registrations[request].insert(output);
    devices.insert(request.lDevID);
  }
  return devices;
}

// ---- construction

CLxTallyExpanderPanel::CLxTallyExpanderPanel(const TallyExpanderRecord& record, ILxLocalDB6Itf* localDb,
                                             TallyExpanderServices services, TallyExpanderTiming timing)
    : ILxComponent2Impl(&m_log, kComponentName),
      m_record(record),
      m_services(std::move(services)),
      m_timing(timing),
      m_tallies(*this, &m_log, &m_config.Tallies()) {
  LogLine(llmLxVerboseDebug, "Entering Tally Panel ctor.");
  // A failed set-up does not throw. The object then exists with m_usable false, StartThread does
  // nothing and Health reports chsLxTerminal.
  m_usable = Construct(localDb);
  LogLine(llmLxVerboseDebug, "Leaving Tally Panel ctor.");
}

CLxTallyExpanderPanel::~CLxTallyExpanderPanel() { Stop(); }

// The order matters: the control point comes from the configuration, the address from the control
// point, and the log's file name from the address. The first step that fails ends the set-up and
// leaves its reason in m_failure.
bool CLxTallyExpanderPanel::Construct(ILxLocalDB6Itf* localDb) {
  m_localDb = localDb;
  if (!LoadConfiguration() || !ConnectToDistributor()) return false;
  const auto address = tallyexp::ResolveAddress(localDb, m_config.ControlPoint(), &m_log);
  if (!address) {
    m_failure = "control point " + std::to_string(m_config.ControlPoint()) + " gives no device address";
    return false;
  }
  m_address = *address;
  // The device must answer during construction. One that is silent now makes the object unusable
  // for good, whereas a device lost later is handled by reconnecting.
  if (!m_services.isReachable(m_address, m_timing.port, m_timing.reachTimeoutMs)) {
    m_failure = "the device at " + tallyexp::DottedAddress(m_address) + " does not answer";
    return false;
  }
  if (!OpenDeviceLog()) return false;
  m_link = std::make_unique<tallyexp::CExpanderLink>(&m_log, m_address, m_timing.port);
  std::lock_guard guard(m_tallyLock);
  m_tallies.CreateTallyDefinitions();
  return true;
}

bool CLxTallyExpanderPanel::LoadConfiguration() {
  CArdoParseableFile file;
  if (!file.Open(m_record.configPath, true)) {
    m_failure = "Failed to open configuration file " + m_record.configPath;
    LogLine(llmLxErrors, m_failure);
    return false;
  }
  // False means that the FILE_TYPE or VERSION line was not recognised. Faulty tally lines do not
  // make the load fail.
  const bool loaded = m_config.LoadFile(&file);
  file.Close();
  if (!loaded) m_failure = m_record.configPath + " is not a tally expander configuration file";
  return loaded;
}

bool CLxTallyExpanderPanel::ConnectToDistributor() {
  const HRESULT hr = m_services.createDistributor(&m_devControl);
  if (FAILED(hr) || !m_devControl) {
    m_failure = "the distributor could not be created (" + CLogFileManager2::GetHresultText(hr) + ")";
    return false;
  }
  // The result is not needed here: m_notifySource stays null when the distributor does not offer
  // the interface, and its users test for that. The outputs are then still worked out from the
  // crosspoints read at each connection.
  m_devControl->QueryInterface(ILxDevNotifySource2Itf::kIid, m_notifySource.PutVoid());
  return true;
}

// An empty folder gives an empty path, which OpenDeviceLog treats as a failure. m_address must be
// set before the call, as it forms part of the file name.
std::string CLxTallyExpanderPanel::LogPath() const {
  const std::string& folder = GetSystemPath(kLxPathPanels, IsPredecessorProduct());
  return folder.empty() ? std::string() : folder + tallyexp::DottedAddress(m_address) + "_tally.log";
}

// An open connection alone is not enough, because a device can keep it open and stop answering.
// The count of unanswered polls must also be below kMaxUnansweredWhilePresent.
bool CLxTallyExpanderPanel::Present() const {
  return m_link && m_link->IsConnected() && m_unansweredPolls.load() < kMaxUnansweredWhilePresent;
}

bool CLxTallyExpanderPanel::OpenDeviceLog() {
  const std::string path = LogPath();
  if (path.empty() ||
      m_log.OpenLog(CModuleVersionInfo("LxCPServer"), m_record.panelName, path, llmLxSystemEvents) != sLxSuccess) {
    m_failure = "the log " + path + " could not be opened";
    return false;
  }
  return true;
}

void CLxTallyExpanderPanel::LogLine(LxLocalLogMode level, const std::string& text) {
  if (m_log.IsLevelEnabled(level)) m_log.Log(level, text);
}

// ---- the thread

void CLxTallyExpanderPanel::StartThread() {
  // The exchange comes last, so m_started is set only when the thread is really going to be
  // started, and a second call returns at once.
  if (!m_usable || m_stopping.load() || m_started.exchange(true)) return;
  // Done before the thread exists, so this call cannot overlap the one that the thread makes after
  // connecting.
  RegisterNotifications();
  m_thread.Start([this](lx::Event& stop) { ThreadBody(stop); });
}

// An exception ends the thread's work and is logged. It is not started again, since m_started
// stays true.
void CLxTallyExpanderPanel::ThreadBody(lx::Event& stop) {
  LogLine(llmLxDebug, std::string("Thread starting -- ") + kThreadName);
  try {
    Execute(stop);
  } catch (...) {
    LogLine(llmLxErrors, lx::CaughtExceptionLine(std::string("thread -- ") + kThreadName));
  }
  LogLine(llmLxDebug, std::string("Exiting thread -- ") + kThreadName);
}

void CLxTallyExpanderPanel::Stop() {
  // A second call, such as the destructor's after an explicit Stop, returns here.
  if (m_stopping.exchange(true)) return;
  if (m_started.load()) {
    // The stop request goes first. If the link were closed before it, the thread could find itself
    // disconnected with no stop set and begin a new connection attempt.
    m_thread.RequestStop();
    if (m_link) m_link->Disconnect();
    if (m_thread.WaitForExit(m_timing.stopWaitMs)) {
      LogLine(llmLxDebug, std::string("Thread stopped by itself -- ") + kThreadName);
    } else {
      // Every wait of the thread ends on the stop request; a late thread is inside a call to
      // the distributor, which has its own time-out. It is waited for, never killed.
      LogLine(llmLxErrors, std::string("Thread did not stop within ") + std::to_string(m_timing.stopWaitMs) +
                               " ms; waiting for it -- " + kThreadName);
    }
    m_thread.Stop();
  }
  if (m_notifySource) {
    LxStatus status = sLxFailed;
    // Called without m_tallyLock, because DevNotifyEvent takes that lock and may be running at
    // this moment.
    m_notifySource->DevCancelNotify(this, &status);
  }
  {
    std::lock_guard guard(m_tallyLock);
    // Set under the same lock as the deletion, so a notification that still gets through sees
    // m_stopped and does not touch the deleted definitions.
    m_stopped = true;
    m_tallies.DeleteTallyDefinitions();
    m_registeredDevices.clear();
  }
  // Needed when no thread was started, as the earlier disconnect is then skipped. The distributor
  // pointers are released only after this, when the thread that uses them without a lock has
  // ended.
  if (m_link) m_link->Disconnect();
  m_notifySource = nullptr;
  m_devControl = nullptr;
}

void CLxTallyExpanderPanel::Execute(lx::Event& stop) {
  lx::MethodTrace trace(&m_log, "Tally Panel Execute");
  while (!stop.IsSet()) {
    if (m_standbyCycles.load() > 0) {
      // Standby is counted in waits: with 3 cycles of 1000 ms the device is left alone for about 3
      // seconds, then the next turn of the loop connects again. A further GoStandby sets the count
      // back to its full value.
      --m_standbyCycles;
      stop.Wait(m_timing.standbyCycleMs);
    } else if (m_link->IsConnected()) {
      ServeConnection(stop);
    } else {
      ConnectToPanel(stop);
    }
  }
}

void CLxTallyExpanderPanel::ConnectToPanel(lx::Event& stop) {
  lx::MethodTrace trace(&m_log, "Tally Panel ConnectToPanel");
  if (!m_link->Connect(m_timing.connectTimeoutMs, stop)) {
    stop.Wait(m_timing.reconnectWaitMs);
    return;
  }
  if (m_standbyCycles.load() > 0) {  // GoStandby came during the attempt
    m_link->Disconnect();
    return;
  }
  // Drops the start of a reply left from the previous connection, which would otherwise be joined
  // to the first bytes of this one.
  m_reader.Reset();
  m_link->Send(tallyexp::BuildFrame("RS"));
  m_link->Send(tallyexp::BuildFrame("SGTX", "1"));
  RegisterNotifications();  // devices whose registration the distributor refused so far
  // Crosspoints may have changed while the device was away, so the outputs are worked out anew and
  // sent.
  RefreshFromCrosspoints();
}

void CLxTallyExpanderPanel::ServeConnection(lx::Event& stop) {
  // Spreads the reads over the cycle: 5 reads with a pause of 100 ms make a cycle of about half a
  // second. The poll sent at its end is answered during the next cycle's reads.
  for (std::int32_t read = 0; read < m_timing.readsPerCycle && m_link->IsConnected() && !stop.IsSet(); ++read) {
    ReadReplies();
    stop.Wait(m_timing.readPauseMs);
  }
  if (!m_link->IsConnected() || stop.IsSet()) return;
  if (m_unansweredPolls > kMaxUnansweredPolls) {
    LogLine(llmLxSystemEvents, "Tally expander at " + tallyexp::DottedAddress(m_address) + " left " +
                                   std::to_string(m_unansweredPolls.load()) + " polls unanswered.");
    // The count restarts at kUnansweredAfterRenewal and is not cleared, because a new connection
    // does not prove that the device answers. Only a received reply sets it to 0. After the
    // disconnect, Execute finds the link closed and connects again.
    m_unansweredPolls = kUnansweredAfterRenewal;
    m_link->Disconnect();
    return;
  }
  if (++m_cycle % kRefreshCycles == 0) RefreshOutputs();
  PollInputs();
}

void CLxTallyExpanderPanel::ReadReplies() {
  std::string bytes;
  tallyexp::CExpanderLink::ReadResult result = tallyexp::CExpanderLink::ReadResult::kNoData;
  // Bounded, so that a device that never stops sending cannot keep the thread from its stop.
  for (int reads = 0; reads < kMaxReadsAtOnce &&
                      (result = m_link->Read(&bytes)) == tallyexp::CExpanderLink::ReadResult::kData;
       ++reads) {
    const std::uint64_t skippedBefore = m_reader.SkippedBytes();
    for (const tallyexp::ExpanderReply& reply : m_reader.Append(bytes)) {
      // Any complete reply proves that the device is alive, even one whose name ApplyReply
      // ignores.
      m_unansweredPolls = 0;
      ApplyReply(reply);
    }
    if (m_reader.SkippedBytes() != skippedBefore) {
      LogLine(llmLxAllEvents, std::to_string(m_reader.SkippedBytes() - skippedBefore) +
                                  " received bytes were not part of a reply (" +
                                  std::to_string(m_reader.SkippedBytes()) + " so far).");
    }
  }
  // What remains of an unfinished reply can no longer be completed once the connection is closed.
  if (result == tallyexp::CExpanderLink::ReadResult::kClosed) m_reader.Reset();
}

void CLxTallyExpanderPanel::ApplyReply(const tallyexp::ExpanderReply& reply) {
  // These three replies carry input states in the same form. SGTX is also sent right after
  // connecting, so its reply can supply the first input states before any poll.
  if (reply.name == "RGS" || reply.name == "SGTX" || reply.name == "GTR") {
    ApplyInputStates(reply.data);
  } else if (reply.name == "GRS") {
    ApplyOutputStates(reply.data);
  }
}

void CLxTallyExpanderPanel::ApplyInputStates(const std::string& data) {
  std::vector<InputSalvo> salvos;
  {
    std::lock_guard guard(m_tallyLock);
    if (m_stopped) return;
    // A short report changes only the inputs it covers, and characters beyond the last input are
    // ignored.
    const std::size_t count = std::min(data.size(), static_cast<std::size_t>(tallyexp::kInputs));
    for (std::size_t j = 0; j < count; ++j) {
      const std::int32_t input = static_cast<std::int32_t>(j) + 1;
      const bool on = data[j] == '1';
      // Only a real change goes further. With all inputs off, the data "0100" switches input 2 on
      // and leaves the others alone; the same data again does nothing, so a salvo is not repeated
      // at every poll.
      if (!IsDigit(data[j]) || m_tallies.GetInputState(input) == on) continue;
      // Tells QueueInputSalvo, which is called from within SetTallyInputState, which input the
      // salvo belongs to.
      m_reportingInput = input;
      m_tallies.SetTallyInputState(input, on);
    }
    // Set after the loop, so that the whole first report is taken as the starting state and its
    // salvos are suppressed.
    m_inputsKnown = true;
    salvos.swap(m_pendingSalvos);
  }
  RunSalvos(salvos);
}

void CLxTallyExpanderPanel::ApplyOutputStates(const std::string& data) {
  std::lock_guard guard(m_tallyLock);
  if (m_stopped) return;
  // The states come from the device itself. While this is set, SendTallyOutputs sends nothing, so
  // taking them over does not send them back once for each changed output.
  m_quietOutputs = true;
  const std::size_t count = std::min(data.size(), static_cast<std::size_t>(tallyexp::kOutputs));
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t output = static_cast<std::int32_t>(i) + 1;
    const bool on = data[i] == '1';
    if (IsDigit(data[i]) && m_tallies.OutputBit(output) != on) m_tallies.SetOutputTally(output, on);
  }
  m_quietOutputs = false;
}

void CLxTallyExpanderPanel::PollInputs() {
  m_link->Send(tallyexp::BuildFrame("RGS"));
  ++m_unansweredPolls;
}

void CLxTallyExpanderPanel::RefreshOutputs() {
  // The lock is needed because notifications can change the same outputs from another thread.
  std::lock_guard guard(m_tallyLock);
  if (!m_stopped) m_tallies.RefreshOutputTallies();
}

// ---- outputs and salvos

void CLxTallyExpanderPanel::SendTallyOutputs() {
  // The frame holds the states of all outputs, not just the changed one, so a lost frame is made
  // good by the next.
  if (!m_quietOutputs && m_link) m_link->Send(tallyexp::OutputStatesFrame(m_tallies.Outputs()));
}

// Called by the tally part while it applies an input change under the tally lock: the salvo is
// run once the lock is let go.
bool CLxTallyExpanderPanel::QueueInputSalvo(std::int32_t salvo) {
  // False only when there is no distributor to run the salvo. A salvo held back on the first
  // reading counts as handled and gives true.
  if (!m_devControl) return false;
  if (!m_inputsKnown) {
    LogLine(llmLxSystemEvents, "Input " + std::to_string(m_reportingInput) + " was on when the expander was first read: salvo " +
                                   std::to_string(salvo) + " is not run again.");
    return true;
  }
  m_pendingSalvos.push_back({m_reportingInput, salvo});
  return true;
}

// Runs without m_tallyLock: a salvo can change crosspoints, and the notifications that follow need
// that lock.
void CLxTallyExpanderPanel::RunSalvos(const std::vector<InputSalvo>& salvos) {
  for (const InputSalvo& entry : salvos) {
    LogLine(llmLxSystemEvents, "Input " + std::to_string(entry.input) + " runs salvo " + std::to_string(entry.salvo) +
                                   " as user " + std::to_string(m_record.userId) + " (" + m_record.userName + ").");
    // Starts as failed, so a call that returns without writing a status is not taken for a
    // success.
    LxStatus status = sLxFailed;
    const HRESULT hr = m_devControl->ExecuteSalvo(m_record.userId, lxbTrue, entry.salvo, nullptr, &status);
    if (FAILED(hr) || status != sLxSuccess) {
      LogLine(llmLxErrors, "Salvo " + std::to_string(entry.salvo) + " of input " + std::to_string(entry.input) +
                               " failed: " + CLogFileManager2::GetHresultText(hr) + ", status " +
                               std::to_string(status) + ".");
    }
  }
}

// ---- notifications

CLxTallyExpanderPanel::DeviceLevels CLxTallyExpanderPanel::LevelsOf(const std::set<std::int32_t>& devices) {
  DeviceLevels levels;
  for (const std::int32_t device : devices) CLxTallyInputOutput::AddDeviceLevels(m_localDb.Get(), device, &levels);
  return levels;
}

// Turns the present crosspoints into events of the same form as the distributor's notifications,
// so both take the same path through NotifyTallyEvent. An empty result means that there was
// nothing to ask or that the read failed.
std::vector<LxDevNotifyData> CLxTallyExpanderPanel::ReadCrosspoints(const DeviceLevels& levels) {
  if (levels.empty() || !m_devControl) return {};
  std::vector<LxDevIDAndVLID> destinations;
  for (const auto& [device, level] : levels) destinations.push_back({device, level});
  std::vector<LxDevDstXPTInfo> answers;
  LxStatus status = sLxFailed;
  const HRESULT hr = m_devControl->GetXPTForDsts(destinations, &answers, &status);
  m_log.LogResult(llmLxDebug, llmLxErrors, hr, status, "GetXPTForDsts: TallyExpander\\LxTallyExpanderPanel");
  // Answers are matched to destinations by position, so a list of another length cannot be used at
  // all.
  if (FAILED(hr) || answers.size() != destinations.size()) return {};
  std::vector<LxDevNotifyData> events;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    LxDevNotifyData event;
    event.oNotifyRequest = {destinations[i].lDevID, dncLxXPT};
    event.lSrcDevID = answers[i].lSrcDevID;
    event.lSrcVLID = answers[i].lSrcVLID;
    event.lDstDevID = destinations[i].lDevID;
    event.lDstVLID = destinations[i].lVLID;
    event.oLPR = {lprLxRelease, 0};
    event.eDstStatus = answers[i].eDstStatus;
    events.push_back(event);
  }
  return events;
}

void CLxTallyExpanderPanel::RegisterNotifications() {
  std::set<std::int32_t> newDevices;
  std::uint64_t readStart = 0;
  {
    std::lock_guard guard(m_tallyLock);
    if (m_stopped) return;
    // Taken under the lock and before the read begins, so that any notification arriving during
    // the read gets a higher number.
    readStart = m_notified;
    for (const std::int32_t device : m_tallies.AddRegistrations()) {
      if (m_registeredDevices.count(device) == 0) newDevices.insert(device);
    }
  }
  if (newDevices.empty() || !m_notifySource) return;
  std::vector<DevNotifyRequest> requests;
  for (const std::int32_t device : newDevices) requests.push_back({device, dncLxXPT});
  LxStatus status = sLxFailed;
  // Registers first and reads the crosspoints afterwards. The other way round, a change between
  // the two steps would be missed.
  const HRESULT hr = m_notifySource->DevRegisterNotify(this, requests, &status);
  m_log.LogResult(llmLxDebug, llmLxErrors, hr, status, "DevRegisterNotify: TallyExpander\\LxTallyExpanderPanel");
  // The devices are not entered in m_registeredDevices, so the next connection tries them again.
  if (FAILED(hr) || status != sLxSuccess) return;
  std::vector<LxDevNotifyData> events = ReadCrosspoints(LevelsOf(newDevices));
  std::lock_guard guard(m_tallyLock);
  if (m_stopped) return;
  m_registeredDevices.insert(newDevices.begin(), newDevices.end());
  // The lock was free during the read, so newer notifications may already have been applied; the
  // older answers must not undo them.
  events = NotOvertaken(std::move(events), readStart);
  if (!events.empty()) m_tallies.NotifyTallyEvent(events);
}

std::vector<LxDevNotifyData> CLxTallyExpanderPanel::NotOvertaken(std::vector<LxDevNotifyData> events,
                                                                 std::uint64_t readStart) const {
  // Example: with readStart 7, a destination last notified as number 8 changed after the read
  // began, and its answer is dropped. One notified as number 7 or earlier, or never, keeps its
  // answer.
  std::erase_if(events, [&](const LxDevNotifyData& event) {
    const auto told = m_lastNotified.find({event.lDstDevID, event.lDstVLID});
    return told != m_lastNotified.end() && told->second > readStart;
  });
  return events;
}

void CLxTallyExpanderPanel::RefreshFromCrosspoints() {
  NotifyRequestSet requests;
  std::uint64_t readStart = 0;
  {
    std::lock_guard guard(m_tallyLock);
    if (m_stopped) return;
    readStart = m_notified;
    m_tallies.GetRegistrations(&requests);
  }
  std::set<std::int32_t> devices;
  for (const DevNotifyRequest& request : requests) devices.insert(request.lDevID);
  std::vector<LxDevNotifyData> events = ReadCrosspoints(LevelsOf(devices));
  // Without answers the outputs are left as they are, and nothing is sent from here.
  if (events.empty()) return;
  std::lock_guard guard(m_tallyLock);
  if (m_stopped) return;
  m_tallies.NotifyTallyEvent(NotOvertaken(std::move(events), readStart));
  m_tallies.RefreshOutputTallies();
}

HRESULT CLxTallyExpanderPanel::DevNotifyEvent(const std::vector<LxDevNotifyData>& poNotifyData, LxStatus* peStatus) {
  return lx::TracedEntry(&m_log, "DevNotifyEvent", [&] {
    {
      std::lock_guard guard(m_tallyLock);
      if (!m_stopped) {
        // Every event gets its own number, also within one call: with the counter at 41, two
        // events become 42 and 43. The numbering and the tally change share one hold of the lock,
        // so NotOvertaken never sees one without the other.
        for (const LxDevNotifyData& event : poNotifyData) m_lastNotified[{event.lDstDevID, event.lDstVLID}] = ++m_notified;
        m_tallies.NotifyTallyEvent(poNotifyData);
      }
    }
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  });
}

HRESULT CLxTallyExpanderPanel::DevNotifyDisconnect(LxStatus* peStatus) {
  return lx::TracedEntry(&m_log, "DevNotifyDisconnect", [&] {
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  });
}

// ---- component

HRESULT CLxTallyExpanderPanel::GoStandby(LxStatus* peStatus) {
  return lx::TracedEntry(&m_log, "GoStandby", [&] {
    if (!peStatus) return E_POINTER;
    // Set before the disconnect, so that the thread, on finding the link closed, goes into its
    // standby wait and does not reconnect at once.
    m_standbyCycles = m_timing.standbyCycles;
    if (m_link) m_link->Disconnect();
    *peStatus = sLxSuccess;
    return S_OK;
  });
}

bool CLxTallyExpanderPanel::StandingDown() const { return m_standbyCycles.load() > 0; }

// Standing down is no fault: the device is left alone on purpose. Otherwise a device that is not
// connected or stopped answering is missing, and an object that could not be set up never works.
LxComponentHealthState CLxTallyExpanderPanel::Health() const {
  if (!m_usable) return chsLxTerminal;
  if (StandingDown() || Present()) return chsLxOK;
  return chsLxMissing;
}

// A panel that is standing down reports chsLxOK together with rtrLxStandby, so the role, not the
// health, tells it from a connected one.
LxStatus CLxTallyExpanderPanel::GetComponentState(LxComponentHealthState* peHealthState,
                                                  LxComponentRoleInConfig* peConfiguredRole,
                                                  LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) {
  *peHealthState = Health();
  *peConfiguredRole = crcLxPrimary;
  *peRunTimeRole = StandingDown() ? rtrLxStandby : rtrLxActive;
  *plAppID = 0;
  return sLxSuccess;
}

LxStatus CLxTallyExpanderPanel::GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                                              std::string* pDescription) {
  *peHealthState = Health();
  HealthStateToSeverity(*peHealthState, peSeverity, pDescription);
  return sLxSuccess;
}

}  // namespace lx::panel
