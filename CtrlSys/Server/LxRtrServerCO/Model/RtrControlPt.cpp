/*
 * Carries a control point's operations to a protocol plug-in and folds the two results of a call,
 * the HRESULT and the plug-in's own status, into one LxStatus. Initialize creates the plug-in and
 * asks it for optional interfaces; an operation whose interface is absent answers
 * sLxFeatureNotSupported. Block reads hand back exactly as many entries as were asked for, while
 * change reads append to the caller's vectors. PerformInitializeRouter also gives the levels of
 * the added routers to a virtual router, so AddRouter has to come before it.
 */
#include "RtrControlPt.h"

#include <sstream>

#include "Rtr.h"
#include "RtrPhysLvl.h"
#include "RtrProtocolTable.h"
#include "Utilities/Comm/EnetConnLxep.h"
#include "Utilities/Comm/SerialComm.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

// Path lock and path protect share the code of their plain form, so the plug-in cannot tell them
// apart: lprLxPathProtect gives 2, just like lprLxProtect. A plain release falls to 0, while a
// forced one keeps a code of its own.
std::uint32_t ToShareLPRState(LxLockProtRel operation) {
  switch (operation) {
    case lprLxLock:
    case lprLxPathLock: return 1;
    case lprLxProtect:
    case lprLxPathProtect: return 2;
    case lprLxForceRel: return 16;
    default: return 0;
  }
}

}  // namespace

// The serial form is tried first, then the network form; a string that neither parser accepts
// gives "UNKNOWN". Serial port 3 gives "COM3". Baud and timeout are read only because the parsers
// hand them back.
std::string DescribeCommChannel(const std::string& initString) {
  int port = 0;
  std::uint32_t baud = 0;
  if (SerialComm::ParseSerialInitStringPortBaud(initString, port, baud)) return "COM" + std::to_string(port);
  std::uint32_t address = 0;
  std::uint32_t timeout = 0;
  if (CEnetConnLxep::ParseInitString(initString, address, timeout)) {
    // The address is in network order: its bytes in memory are the dotted parts in order.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
    std::ostringstream text;
    // Without the int casts the stream would write each byte as a character: 65 would come out as
    // the letter A.
    text << int(bytes[0]) << '.' << int(bytes[1]) << '.' << int(bytes[2]) << '.' << int(bytes[3]);
    return text.str();
  }
  return "UNKNOWN";
}

// The channel text is built from m_initString, since the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so m_initString must stay declared
// before m_commDescription.
CRtrControlPt::CRtrControlPt(std::int32_t id, std::string initString, std::string description, std::int32_t protocol,
                             CLogFileManager2* log)
    : m_log(log),
      m_id(id),
      m_protocol(protocol),
      m_initString(std::move(initString)),
      m_description(std::move(description)),
      m_commDescription(DescribeCommChannel(m_initString)) {}

CRtrControlPt::~CRtrControlPt() { ReleaseInterfaces(); }

// The control point becomes ready only if the plug-in was created and its own Initialize
// succeeded. On a failure m_main is not set, so operations have no half-started plug-in to reach.
LxStatus CRtrControlPt::Initialize(LxLocalLogMode logMode) {
  if (!m_log) return sLxUnknownSWError;
  if (!IsValidProtocol(m_protocol)) {
    m_log->Log(llmLxErrors, "Invalid protocol, " + std::to_string(m_protocol) + ", in the database for Control Point ID, " +
                                std::to_string(m_id));
    return sLxUnknownSWError;
  }
  ComPtr<ILxRtrProtocol4Itf> main;
  const HRESULT created = CreateProtocolObject(m_protocol, main);
  if (FAILED(created) || !main) {
    m_log->Log(llmLxErrors, "Unable to create protocol object for Protocol " + std::to_string(m_protocol) +
                                ". Feature not installed on this machine.");
    return sLxFeatureNotSupported;
  }
  LxStatus status = sLxSuccess;
  // The plug-in is given a name made from the ID, "CPt_12" for control point 12.
  const HRESULT hr = main->Initialize(m_initString, "CPt_" + std::to_string(m_id), logMode, m_id, &status);
  // status starts as sLxSuccess, so a call that failed before filling it would otherwise pass for
  // a success.
  if (FAILED(hr)) status = sLxUnknownCOMError;
  if (status == sLxSuccess) {
    m_main = main;
    // The results of these queries are not checked: a plug-in without an interface is recognised
    // later by the null pointer, which the operations test before they call.
    main.As(m_ex3);
    main.As(m_km4471);
    main.As(m_virtual);
    main.As(m_unsavedTakes);
    main.As(m_multiLvl);
    main.As(m_xptChange);
    main.As(m_getChanges);
  } else {
    // The refused plug-in is held only by the local pointer, so ReleaseInterfaces would never shut
    // it down.
    main->Shutdown();
  }
  m_initialized = status == sLxSuccess;
  return status;
}

// The optional interfaces are let go before the main one, which is shut down while still held and
// then released. With m_main null a second call shuts nothing down again, so the destructor may
// follow an earlier release.
void CRtrControlPt::ReleaseInterfaces() {
  m_ex3 = nullptr;
  m_km4471 = nullptr;
  m_virtual = nullptr;
  m_unsavedTakes = nullptr;
  m_multiLvl = nullptr;
  m_xptChange = nullptr;
  m_getChanges = nullptr;
  if (m_main) {
    m_main->Shutdown();
    m_main = nullptr;
  }
  m_initialized = false;
}

// The HRESULT outranks the status: with a failed call the status may never have been written, so
// E_FAIL together with sLxSuccess gives sLxUnknownCOMError. The plug-in's status counts only when
// the call itself went through.
LxStatus CRtrControlPt::CheckHResult(HRESULT hr, LxStatus status) const {
  if (SUCCEEDED(hr)) return status;
  if (m_log && m_log->IsLevelEnabled(llmLxErrors)) {
    std::ostringstream text;
    text << "COM Error accessing protocol object. HRESULT = 0x" << std::hex << static_cast<std::uint32_t>(hr) << ", "
         << CLogFileManager2::GetHresultText(hr);
    m_log->Log(llmLxErrors, text.str());
  }
  return sLxUnknownCOMError;
}

// A control point that is not ready and a failed call both read as "not available".
bool CRtrControlPt::IsCommChannelAvailable() {
  if (!IsReady()) return false;
  LxBoolean available = lxbFalse;
  return SUCCEEDED(m_main->IsCommChannelAvailable(&available)) && available == lxbTrue;
}

LxStatus CRtrControlPt::OpenCommChannel() {
  if (!IsReady()) return sLxNotInitialized;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_main->OpenCommChannel(m_logCommOpenErrors ? lxbTrue : lxbFalse, &status);
  status = CheckHResult(hr, status);
  // The next open passes lxbTrue only if this one succeeded. While a router stays unreachable,
  // repeated attempts therefore ask the plug-in not to log the same error again.
  m_logCommOpenErrors = status == sLxSuccess;
  return status;
}

LxStatus CRtrControlPt::CloseCommChannel() {
  if (!IsReady()) return sLxNotInitialized;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_main->CloseCommChannel(&status);
  return CheckHResult(hr, status);
}

LxStatus CRtrControlPt::PerformDetectRouter() {
  if (!IsReady()) return sLxNotInitialized;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_main->PerformDetectRouter(&status);
  return CheckHResult(hr, status);
}

LxStatus CRtrControlPt::PerformInitializeRouter() {
  if (!IsReady()) return sLxNotInitialized;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_main->PerformInitializeRouter(&status);
  status = CheckHResult(hr, status);
  // Set whatever the status, so that change reads which GetXPTAndLPRChanges had switched off are
  // tried again after each initialization.
  m_getChangesUsable = true;
  if (m_virtual) AddLevelsToVirtualRouter();
  return status;
}

// Level IDs without a level object are skipped.
void CRtrControlPt::AddLevelsToVirtualRouter() {
  for (CRtr* router : m_routers) {
    for (std::int32_t id : router->GetPhysLvlIDs()) {
      const CRtrPhysLvl* level = router->GetPhysLvlByID(id);
      if (!level) continue;
      LxPhysLvlInfo3 info{};
      level->GetPhysLvlInfo(info);
      if (FAILED(m_virtual->AddLvl(info))) {
        // One refused level gives up the interface altogether: later initializations see the null
        // pointer and add no levels. The return is needed at once, as the loop would otherwise
        // call through that null pointer.
        m_virtual = nullptr;
        return;
      }
    }
  }
}

// Only the bare pointer is kept and nothing here deletes it, so the router must live as long as
// PerformInitializeRouter can be called.
bool CRtrControlPt::AddRouter(CRtr* router) {
  m_routers.push_back(router);
  return true;
}

LxStatus CRtrControlPt::SetOutputXPT(LxTakeMode mode, std::int32_t user, std::int32_t level, std::int32_t input,
                                     std::int32_t output) {
  if (!IsReady()) return sLxNotInitialized;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_main->SetOutputXPT(mode, user, level, input, output, &status);
  return CheckHResult(hr, status);
}

LxStatus CRtrControlPt::SetOutputXPTs(const std::vector<LxShareRtrXPT>& takes, std::vector<LxStatus>& statuses) {
  if (!IsReady()) return sLxNotInitialized;
  if (!m_ex3) return sLxFeatureNotSupported;
  // One slot per take, in the order of the takes. The returned status speaks for the call as a
  // whole, so the caller has to look at both.
  statuses.assign(takes.size(), sLxSuccess);
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_ex3->SetOutputXPTs(takes, &statuses, &status);
  return CheckHResult(hr, status);
}

// Like SetOutputXPTs, but the takes are made without waiting for their saves. The plug-in fills
// `call`, which the caller needs later to wait for the saves of this batch.
LxStatus CRtrControlPt::SetOutputXPTsUnsaved(const std::vector<LxShareRtrXPT>& takes, std::vector<LxStatus>& statuses,
                                             std::int32_t& call) {
  if (!IsReady()) return sLxNotInitialized;
  if (!m_unsavedTakes) return sLxFeatureNotSupported;
  statuses.assign(takes.size(), sLxSuccess);
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_unsavedTakes->SetOutputXPTsUnsaved(takes, &statuses, &call, &status);
  return CheckHResult(hr, status);
}

LxStatus CRtrControlPt::SetMCXPTAndReturnChanges(LxTakeMode mode, std::int32_t user, std::int32_t level,
                                                 std::int32_t input, std::int32_t output, std::int32_t mcFlag,
                                                 std::vector<LxOutputXPT>& changes) {
  if (!IsReady()) return sLxNotInitialized;
  if (!m_ex3) return sLxFeatureNotSupported;
  std::int32_t count = 0;
  std::vector<LxOutputXPT> ports;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_ex3->SetMCXPTAndReturnChanges(mode, user, level, input, output, mcFlag, &count, &ports, &status);
  status = CheckHResult(hr, status);
  // The smaller of the two sizes bounds the copy: a count of 5 with 3 ports appends 3. Testing
  // count > 0 first keeps a negative count from turning into a huge unsigned one.
  if (status == sLxSuccess && count > 0)
    changes.insert(changes.end(), ports.begin(), ports.begin() + std::min<std::size_t>(count, ports.size()));
  return status;
}

// The take mode is accepted but not passed on, because the plug-in's chop call has no parameter
// for it.
LxStatus CRtrControlPt::SetOutputChop(LxTakeMode, std::int32_t user, std::int32_t level, std::int32_t firstInput,
                                      std::int32_t secondInput, std::int32_t output, std::int32_t interval) {
  if (!IsReady()) return sLxNotInitialized;
  if (!m_ex3) return sLxFeatureNotSupported;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_ex3->SetOutputChop(user, level, firstInput, secondInput, output, interval, &status);
  return CheckHResult(hr, status);
}

// The plug-in takes a list, so a single change travels as a list of one. A failure of the whole
// call is returned first; only then does the entry's own status decide.
LxStatus CRtrControlPt::SetOutputLPR(std::int32_t level, std::int32_t port, const LxLPR& lpr) {
  if (!IsReady()) return sLxNotInitialized;
  if (!m_ex3) return sLxFeatureNotSupported;
  const LxShareRtrSetLPR entry{static_cast<std::uint32_t>(level), static_cast<std::uint32_t>(port),
                               {ToShareLPRState(lpr.eState), static_cast<std::uint32_t>(lpr.lUserID)}};
  std::vector<LxStatus> statuses(1, sLxSuccess);
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_ex3->SetOutputLPRs({entry}, &statuses, &status);
  status = CheckHResult(hr, status);
  if (status != sLxSuccess) return status;
  // If the plug-in emptied the list, the success of the whole call stands.
  return statuses.empty() ? sLxSuccess : statuses.front();
}

LxStatus CRtrControlPt::GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) {
  if (!IsReady()) return sLxNotInitialized;
  if (!m_ex3) return sLxFeatureNotSupported;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_ex3->GetPhysLvlInfoFromRtr(level, &info, &status);
  return CheckHResult(hr, status);
}

LxStatus CRtrControlPt::GetOutputXPTs(std::int32_t level, std::int32_t first, std::int32_t count,
                                      std::vector<LxOutputXPT>& answers) {
  if (!IsReady()) return sLxNotInitialized;
  // A negative count gives an empty vector instead of a huge size. Entries start as
  // sLxUnknownPortStatus, so a position the plug-in leaves untouched does not pass for a real
  // crosspoint on input 0.
  answers.assign(static_cast<std::size_t>(std::max(count, 0)), LxOutputXPT{0, sLxUnknownPortStatus});
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_main->GetOutputXPTs(level, first, count, &answers, &status);
  status = CheckHResult(hr, status);
  // A plug-in may not shrink or grow what the caller sized.
  answers.resize(static_cast<std::size_t>(std::max(count, 0)), LxOutputXPT{0, sLxUnknownPortStatus});
  return status;
}

// The interface is tested before readiness here, so a control point that was never initialized
// answers sLxFeatureNotSupported, where GetOutputXPTs answers sLxNotInitialized.
LxStatus CRtrControlPt::GetOutputXPTsAndLPRs(std::int32_t level, std::int32_t first, std::int32_t count,
                                             std::vector<LxOutputXPTAndLPR>& answers) {
  if (!m_ex3) return sLxFeatureNotSupported;
  if (!IsReady()) return sLxNotInitialized;
  // Used both to fill the vector before the call and to pad it afterwards: 8 asked and 6 returned
  // leaves the last two as unknown.
  const LxOutputXPTAndLPR unknown{0, {lprLxRelease, 0}, sLxUnknownPortStatus};
  answers.assign(static_cast<std::size_t>(std::max(count, 0)), unknown);
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_ex3->GetOutputXPTsAndLPRs(level, first, count, &answers, &status);
  status = CheckHResult(hr, status);
  answers.resize(static_cast<std::size_t>(std::max(count, 0)), unknown);
  return status;
}

// Reversed is the answer in every doubtful case; only a successful call that says lxbFalse clears
// it.
LxStatus CRtrControlPt::KM4471GetReverseSrcDstFlagFromRtr(std::int32_t level, bool& reverse) {
  reverse = true;
  if (!IsReady()) return sLxNotInitialized;
  if (!m_km4471) return sLxFeatureNotSupported;
  LxBoolean flag = lxbTrue;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_km4471->KM4471GetReverseSrcDstFlagFromRtr(level, &flag, &status);
  status = CheckHResult(hr, status);
  if (status == sLxSuccess && flag == lxbFalse) reverse = false;
  return status;
}

LxStatus CRtrControlPt::KM4471SetBroadcastXPT(std::int32_t user, std::int32_t level, std::int32_t input,
                                              std::int32_t output) {
  if (!IsReady()) return sLxNotInitialized;
  if (!m_km4471) return sLxFeatureNotSupported;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_km4471->KM4471SetBroadcastXPT(user, level, input, output, &status);
  return CheckHResult(hr, status);
}

LxStatus CRtrControlPt::KM4471GetMCXPTs(std::int32_t level, std::int32_t first, std::int32_t count,
                                        std::vector<LxKM4471MCXPT>& answers) {
  if (!IsReady()) return sLxNotInitialized;
  if (!m_km4471) return sLxFeatureNotSupported;
  answers.assign(static_cast<std::size_t>(std::max(count, 0)), LxKM4471MCXPT{});
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_km4471->KM4471GetMCXPTs(level, first, count, &answers, &status);
  status = CheckHResult(hr, status);
  answers.resize(static_cast<std::size_t>(std::max(count, 0)));
  return status;
}

LxStatus CRtrControlPt::GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& entries) {
  if (!IsReady()) return sLxNotInitialized;
  if (!m_multiLvl) return sLxFeatureNotSupported;
  std::int32_t count = 0;
  std::vector<LxLvlNumAndPortNum> answers;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_multiLvl->GetMultiLevelOutputXPT(output, &count, &answers, &status);
  status = CheckHResult(hr, status);
  // New entries go behind what the caller already collected, and a failed read leaves the caller's
  // vector as it was.
  if (status == sLxSuccess && count > 0)
    entries.insert(entries.end(), answers.begin(), answers.begin() + std::min<std::size_t>(count, answers.size()));
  return status;
}

LxStatus CRtrControlPt::GetXPTChanges(std::vector<std::int32_t>& outputs, std::vector<LxLvlNumAndPortNum>& entries) {
  if (!IsReady()) return sLxNotInitialized;
  if (!m_xptChange) return sLxFeatureNotSupported;
  std::int32_t count = 0;
  std::vector<std::int32_t> changed;
  std::vector<LxLvlNumAndPortNum> answers;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_xptChange->GetXPTChanges(&count, &changed, &answers, &status);
  status = CheckHResult(hr, status);
  if (status == sLxSuccess && count > 0) {
    // Only the positions both arrays hold are changes.
    const std::size_t n = std::min({static_cast<std::size_t>(count), changed.size(), answers.size()});
    // Both vectors grow by the same n, so an output and its entry stay at matching positions if
    // they matched before: count 5 with 4 outputs and 3 entries adds 3 to each.
    outputs.insert(outputs.end(), changed.begin(), changed.begin() + n);
    entries.insert(entries.end(), answers.begin(), answers.begin() + n);
  }
  return status;
}

// An offline router is reported as such, and a plug-in that lost its initialization is initialized
// again at once, with that status returned. Any other failure switches change reads off and
// returns success without changes; SupportsGetChanges then answers false until the next
// PerformInitializeRouter.
LxStatus CRtrControlPt::GetXPTAndLPRChanges(std::int32_t level, std::vector<std::int32_t>& outputs,
                                            std::vector<LxOutputXPTAndLPR>& entries) {
  if (!IsReady()) return sLxNotInitialized;
  if (!m_getChanges) return sLxFeatureNotSupported;
  std::int32_t count = 0;
  std::vector<std::int32_t> changed;
  std::vector<LxOutputXPTAndLPR> answers;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_getChanges->GetXPTAndLPRChanges(level, &count, &changed, &answers, &status);
  if (FAILED(hr) || status != sLxSuccess) {
    if (SUCCEEDED(hr) && status == sLxRouterOffline) return status;
    if (SUCCEEDED(hr) && status == sLxNotInitialized) return PerformInitializeRouter();
    m_getChangesUsable = false;
    return sLxSuccess;
  }
  if (count > 0) {
    const std::size_t n = std::min({static_cast<std::size_t>(count), changed.size(), answers.size()});
    outputs.insert(outputs.end(), changed.begin(), changed.begin() + n);
    entries.insert(entries.end(), answers.begin(), answers.begin() + n);
  }
  return sLxSuccess;
}

bool CRtrControlPt::SupportsMultiLvl() const { return IsReady() && m_multiLvl; }
bool CRtrControlPt::SupportsXPTChange() const { return IsReady() && m_xptChange; }
// Having the interface is not enough: a plug-in whose change read failed counts as unsupported
// while m_getChangesUsable is false.
bool CRtrControlPt::SupportsGetChanges() const { return IsReady() && m_getChanges && m_getChangesUsable; }

// The plug-in is asked on every call, since it may offer the interface and still not support
// chops.
bool CRtrControlPt::SupportsSetOutputChop() const {
  if (!IsReady() || !m_ex3) return false;
  LxBoolean supported = lxbFalse;
  return SUCCEEDED(m_ex3->SupportsSetOutputChop(&supported)) && supported == lxbTrue;
}

bool CRtrControlPt::SupportsBatch() const { return IsReady() && m_ex3 && m_batchCapable; }

bool CRtrControlPt::IsNetworkProtocol() const {
  return m_protocol == lxrpVirtual || m_protocol == lxrpLxep || m_protocol == lxrpLxepCompactRouter ||
         m_protocol == lxrpLxCtrlSys;
}

// The getter is passed as a member pointer so that the timing calls share one set of checks. A
// negative value is replaced by the default as well, but zero is passed on.
std::int32_t CRtrControlPt::ReadTiming(TimingCall call) {
  // A duration or block size is never a status: a plug-in that cannot answer gets the default.
  if (!IsReady()) return kDefaultTiming;
  std::int32_t value = 0;
  LxStatus status = sLxSuccess;
  if (FAILED(((*m_main).*call)(&value, &status)) || status != sLxSuccess || value < 0) return kDefaultTiming;
  return value;
}

std::int32_t CRtrControlPt::GetMinTimeBetweenBackgroundPolls() {
  const std::int32_t value = ReadTiming(&ILxRtrProtocol4Itf::GetMinTimeBetweenBackgroundPolls);
  // ReadTiming lets zero through, but a zero pause would leave no gap between background polls, so
  // it becomes the default here.
  return value > 0 ? value : kDefaultTiming;
}

std::int32_t CRtrControlPt::GetMinTimeBetweenStatusRequests() {
  return ReadTiming(&ILxRtrProtocol4Itf::GetMinTimeBetweenStatusRequests);
}

std::int32_t CRtrControlPt::GetBackgroundStatusBlockSize() {
  return ReadTiming(&ILxRtrProtocol4Itf::GetBackgroundStatusBlockSize);
}

LxStatus CRtrControlPt::GetProtocolHealth(std::int32_t& commLinkErrors, LxComponentHealthState& health) {
  // Set before the check, so the caller gets a defined state even when there is no plug-in.
  health = chsLxUninitialized;
  if (!m_main) return sLxNotInitialized;
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_main->GetProtocolHealth(&commLinkErrors, &health, &status);
  // Whatever health the plug-in wrote is overruled when the call or its status failed.
  if (FAILED(hr) || status != sLxSuccess) health = chsLxMissing;
  return status;
}

// The list entry holds a reference of its own, so the object stays in memory after
// ReleaseInterfaces, though it has been shut down by then. Without a plug-in nothing is added.
void CRtrControlPt::AppendMainItf(std::vector<ComPtr<IUnknown>>& list) const {
  if (m_main) list.emplace_back(m_main);
}
