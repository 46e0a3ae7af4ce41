/*
 * Carries a panel's takes, lock, protect and release requests, salvos and destination choices to a
 * distributor reached over COM, and turns the answers into texts for the user. Two route objects,
 * one for XY and one for multi-destination use, build the request lists and take in the results,
 * while the class itself makes the calls, holds the connection and keeps the messages and the
 * short error. A call that fails drops the connection, and later calls or the timer bring it back.
 * Work that may change which devices matter sets m_dirty, and RebuildNotifications then brings the
 * registrations with the distributor into line. Initialize has to run first, since it loads the
 * preset mapping and makes the first connection.
 */
#include "RouteBuilder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "Utilities/DeviceLogic/LxDeviceLogicProcessor.h"
#include "Platform/Com/Activation.h"
#include "Platform/Sys/AtomicFile.h"
#include "Platform/Sys/TickCount.h"
#include "Utilities/SalvoEngine/Salvo.h"
#include "TallyInputOutput.h"
#include "Utilities/Core/ComHresult.h"
#include "Utilities/Core/ItemStatuses.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

namespace {

// Device, level and system salvo names are cut to this many characters. The "%-8s" field in
// ReportTakeResults has the same width, so a change here has to be made there too.
constexpr std::size_t kPanelNameLength = 8;

// Stands in as the factory when the constructor is given none; a caller that passes its own
// factory decides where the control object comes from.
HRESULT CreateDistributor(ComPtr<ILxDevControl2Itf>* control) {
  return CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_ALL, ILxDevControl2Itf::kIid, control->PutVoid());
}

// Going through uint32_t keeps a negative HRESULT at eight digits where long has 64 bits: E_FAIL
// gives 0x80004005 and not a sign-extended value. The result takes 11 bytes with its terminator,
// so 16 are enough.
std::string HexHresult(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<std::uint32_t>(hr)));
  return text;
}

// SetShortError treats these three statuses apart from the rest, because an in-use refusal may
// invite the user to retry.
bool InUse(LxStatus status) {
  return status == sLxDestinationInUse || status == sLxSourceInUse || status == sLxBothInUse;
}

}  // namespace

// Nothing is connected here; both routes share the context and the preset timeout, and the
// distributor is first contacted by Initialize or by a later call that needs it.
CRouteBuilder::CRouteBuilder(const LevelRouteContext& context, std::int32_t presetTimeoutTicks,
                             CLxTallyInputOutput* tallyIO, DistributorFactory factory)
    : m_context(context),
      m_localDb(context.localDb),
      m_xyRoute(context, 0, presetTimeoutTicks),
      m_mdRoute(context, 0, presetTimeoutTicks),
      m_tallyIO(tallyIO),
      m_factory(factory ? std::move(factory) : DistributorFactory(CreateDistributor)) {}

CRouteBuilder::~CRouteBuilder() { Log(llmLxVerboseDebug, "Closing logs and leaving ~CRouteBuilder()."); }

void CRouteBuilder::Log(LxLocalLogMode level, const std::string& message) const {
  if (m_context.log && m_context.log->IsLevelEnabled(level)) m_context.log->Log(level, message);
}

// Returns 0 when ready, -2 without a local database and -6 when the distributor could not be
// reached. The mapping is loaded before the connection is tried, so after -6 the object is still
// usable and EnsureConnected can complete the connection later.
int CRouteBuilder::Initialize() {
  if (!m_localDb) {
    Log(llmLxErrors, "Error, pointer to LocalDB is NULL.");
    return -2;
  }
  m_presetMapper.LoadFromDatabase(m_localDb.Get());
  return ConnectToControl() ? 0 : -6;
}

// TryConnect may return true and the connection still be gone: the tally refresh at its end makes
// calls of its own, and a failing one clears the pointers through ReconnectToControl. For that
// reason IsConnected is asked again before success is reported.
bool CRouteBuilder::ConnectToControl() {
  if (m_connecting) return false;  // a call failing inside the tally refresh below
  m_connecting = true;
  const bool connected = TryConnect();
  m_connecting = false;
  return connected && IsConnected();
}

bool CRouteBuilder::TryConnect() {
  // The time is taken before the attempt, so failed attempts count towards the interval too, and a
  // call that fails right after connecting does not start another attempt at once.
  m_lastConnectAttempt = GetTickCount();
  ComPtr<ILxDevControl2Itf> control;
  CLoggingHresult hr(m_context.log);
  hr = m_factory(&control);
  hr.LogIfFailed(__FILE__, __LINE__);
  if (FAILED(hr) || !control) return false;
  ComPtr<ILxDevNotifySource2Itf> notifySource;
  control->QueryInterface(ILxDevNotifySource2Itf::kIid, notifySource.PutVoid());
  if (!notifySource) return false;
  // The members are set only after both interfaces have been obtained, so a control without a
  // notify source is never kept as a connection.
  m_devControl = std::move(control);
  m_devNotifySource = std::move(notifySource);
  // A new connection knows none of the panel's registrations. m_justConnected makes the next
  // RebuildNotifications reread the tallies and register from scratch, and m_dirty is needed as
  // well because that method returns at once without it.
  m_justConnected = true;
  m_dirty = true;
  if (m_tallyIO) m_tallyIO->RefreshOutputTallies();
  return true;
}

// A failed call drops the connection; the new one is tried at most once a second and never from
// inside a connection attempt, since the caller holds its panel's lock and each attempt can wait
// long for a distributor that hangs.
bool CRouteBuilder::ReconnectToControl(HRESULT failed) {
  if (FAILED(failed)) Log(llmLxErrors, "Preparing to reconnect to LxControlItf, hrIn = " + HexHresult(failed) + ".");
  // Both pointers are cleared before EnsureConnected, which would otherwise take the broken
  // connection for a good one and return true.
  m_devNotifySource = nullptr;
  m_devControl = nullptr;
  return EnsureConnected();
}

bool CRouteBuilder::EnsureConnected() {
  if (IsConnected()) return true;
  // Inside the interval this returns false without any attempt, so calls made while the
  // distributor is away fail quickly instead of waiting each time.
  return GetTickCount() - m_lastConnectAttempt >= kReconnectIntervalMs && ConnectToControl();
}

// Restores a lost connection even when the user touches nothing. The routes get their tick whether
// or not that worked, so preset timeouts go on running while disconnected.
void CRouteBuilder::TimerTick() {
  EnsureConnected();
  m_xyRoute.TimerTick();
  m_mdRoute.TimerTick();
}

// The number is kept here for the takes, lock requests and salvos sent from this class, and handed
// to both routes so that they work with the same user.
void CRouteBuilder::SetUserID(std::int32_t user) {
  m_userId = user;
  m_xyRoute.SetUserID(user);
  m_mdRoute.SetUserID(user);
}

// ---- texts

void CRouteBuilder::PostUserMessage(const std::string& text) {
  m_messages.push_back(text);
  // The overflow line takes up one place itself. If the limit were 10, the eleventh message would
  // remove two, leaving nine behind the line "Message Overflow - 2 messages deleted."; the next
  // message then removes one more and the count becomes 3.
  if (m_messages.size() + (m_droppedMessages ? 1 : 0) <= kMaxUserMessages) return;
  // The newest texts stay; the first line counts those that gave way.
  while (m_messages.size() > kMaxUserMessages - 1) {
    m_messages.pop_front();
    ++m_droppedMessages;
  }
  m_overflowText = "Message Overflow - " + std::to_string(m_droppedMessages) + " messages deleted.";
  Log(llmLxWarnings, m_overflowText);
}

// A status without a long text in the database posts nothing and leaves m_lastStatus as it was.
void CRouteBuilder::PostErrorMsg(LxStatus status) {
  std::string text;
  if (!m_localDb || m_localDb->GetLongLxErrorMessageByID(status, &text) != S_OK) return;
  m_lastStatus = status;
  PostUserMessage(text);
}

void CRouteBuilder::ClearUserMessages() {
  m_messages.clear();
  m_droppedMessages = 0;
  m_overflowText.clear();
}

// Once messages have been dropped, index 0 is the overflow line and index 1 the oldest message
// kept; before that, index 0 is the first message. Null marks the end, so a caller can count up
// until it gets null. The pointer holds good only until messages are posted or cleared.
const std::string* CRouteBuilder::GetUserMsgByIndex(std::size_t index) const {
  if (m_droppedMessages) {
    if (index == 0) return &m_overflowText;
    --index;
  }
  return index < m_messages.size() ? &m_messages[index] : nullptr;
}

// An ordinary status replaces the short text, with an empty one if the database knows none. An
// in-use status without a text of its own keeps the text already there. The error type is read but
// never set here, so callers choose it themselves.
void CRouteBuilder::SetShortError(LxStatus status) {
  m_lastStatus = status;
  std::string text;
  const bool found = m_localDb && m_localDb->GetShortLxErrorMessageByID(status, &text) == S_OK;
  if (!InUse(status)) {
    m_shortErrorText = found ? text : std::string();
    return;
  }
  if (found) m_shortErrorText = text;
  // The suffix depends on the type already set, which is why ReportTakeResults assigns
  // kInUseSemiautomatic before it calls this method.
  if (m_shortErrorType == kInUseSemiautomatic) m_shortErrorText += "Retry ?";
}

// Takes away a pending in-use refusal and leaves other short errors, such as a failed call or a
// lock refusal, on display.
void CRouteBuilder::ClearInUseRefusal() {
  if (m_shortErrorType == kInUseManual || m_shortErrorType == kInUseSemiautomatic) ClearShortError();
}

void CRouteBuilder::ClearShortError() {
  m_shortErrorType = kNoShortError;
  m_shortErrorText.clear();
  m_lastStatus = sLxSuccess;
}

// Gives an empty string for device numbers of zero or below, without a database, and when the
// lookup fails; only the last of these is logged. The name comes from the table chosen in the
// context, or from the default mnemonic table if none is chosen.
std::string CRouteBuilder::GetDeviceName(std::int32_t device, std::int32_t level) const {
  if (device <= 0 || !m_localDb) return {};
  std::string name;
  const std::int32_t table =
      m_context.nameTable ? static_cast<std::int32_t>(*m_context.nameTable) : DBContext::kDefaultMnemonicTable;
  CLoggingHresult hr(m_context.log);
  hr = m_localDb->GetTableDeviceNameForLevel(table, device, level, &name);
  hr.LogIfFailed(__FILE__, __LINE__);
  return SUCCEEDED(hr) ? name.substr(0, kPanelNameLength) : std::string();
}

std::string CRouteBuilder::GetLevelName(std::int32_t level) const {
  std::string name;
  if (!m_localDb || FAILED(m_localDb->GetLevelName(level, &name))) return {};
  return name.substr(0, kPanelNameLength);
}

// ---- takes

void CRouteBuilder::MungeTakeFlags(TakeEntryList* takes, const TakeFlagsText& flags) {
  for (LxDevTakeData2& take : *takes) {
    LxTakeFlags& f = take.oTakeFlags;
    // The first flag replaces what the entry holds, while the other seven are ORed in, so a zero
    // there leaves bits set by the route alone. Positions 0 to 7 are read, so the text must have
    // at least eight elements.
    f.cMCRouterFlag = static_cast<std::int8_t>(flags[0]);
    f.cChop |= static_cast<std::int8_t>(flags[1]);
    f.cSyncTakeFlag |= static_cast<std::int8_t>(flags[2]);
    f.cReserved2 |= static_cast<std::int8_t>(flags[3]);
    f.cReserved3 |= static_cast<std::int8_t>(flags[4]);
    f.cReserved4 |= static_cast<std::int8_t>(flags[5]);
    f.cReserved5 |= static_cast<std::int8_t>(flags[6]);
    f.cReserved6 |= static_cast<std::int8_t>(flags[7]);
  }
}

// Common path of the XY and multi-destination takes. It returns true when the call itself went
// through, even if single takes were refused; those are told by their entries in results. The
// results are filled in on failure too, so the callers apply them without looking at the return
// value.
bool CRouteBuilder::TakeSourceToDestByMode(std::int32_t destination, const TakeEntryList& takes,
                                           std::vector<LxStatus>* results, LxStatus* overall) {
  Log(llmLxDebug, "Calling TakeByMode() for " + std::to_string(takes.size()) + " device/level pairs.");
  ClearUserMessages();
  // Recording comes before the call and does not depend on its outcome, so a take is recorded even
  // while the distributor is out of reach. It is also carried out as usual.
  if (m_localSalvos && m_localSalvos->GetState() == CLxLocalSalvoMgr::kRecording) {
    m_localSalvos->RecordTake(destination, takes);
  }
  std::vector<LxStatus> answered;
  *overall = sLxFailedLxControl;
  // Starting from a failure lets a missing connection run through the same error path as a call
  // that failed.
  HRESULT hr = E_FAIL;
  if (EnsureConnected()) {
    hr = m_devControl->TakeByMode(m_userId, destination, lxbTrue, takes, &answered, overall);
  }
  // Every entry the distributor did not answer fails: a take that was not made never shows as made.
  *results = ItemStatuses(hr, std::move(answered), *overall, takes.size());
  if (FAILED(hr)) {
    m_shortErrorType = kTakeCallFailed;
    SetShortError(sLxFailedLxControl);
    // Without a connection EnsureConnected has already had its try above; only a connection that
    // was up and then failed is dropped here.
    if (IsConnected()) ReconnectToControl(hr);
    return false;
  }
  // The overall status goes first, so that the refusal of a single entry, reported next, can
  // replace it with something more exact.
  SetShortError(*overall);
  ReportTakeResults(destination, takes, *results);
  return true;
}

// The source side names the source device on its own level, the destination side the destination
// on its level; the two levels can differ within one take.
void CRouteBuilder::ReportInUse(const LxDevTakeData2& take, std::int32_t destination, bool sourceSide) {
  const std::int32_t level = sourceSide ? take.lSrcVLID : take.lDstVLID;
  const std::int32_t device = sourceSide ? take.lSrcDevID : destination;
  const std::string levelName = GetLevelName(level);
  PostUserMessage("The " + levelName + " level on " + GetDeviceName(device, level) + " is in use.");
}

// Messages add up over the entries, but there is just one short error, so the last refused entry
// decides what it shows. Successful entries change nothing.
void CRouteBuilder::ReportTakeResults(std::int32_t destination, const TakeEntryList& takes,
                                      const std::vector<LxStatus>& results) {
  bool noTieline = false;
  for (std::size_t i = 0; i < takes.size() && i < results.size(); ++i) {
    const LxStatus result = results[i];
    const LxDevTakeData2& take = takes[i];
    switch (result) {
      case sLxSuccess: break;
      case sLxDstLocked:
      case sLxDstProtected:
      case sLxSourceLocked:
      case sLxSourceProtected:
        m_shortErrorType = kTakeRefused;
        SetShortError(result);
        PostErrorMsg(result);
        break;
      case sLxDestinationInUse:
      case sLxSourceInUse:
      case sLxBothInUse: {
        // When both sides are in use, both conditions hold and the user gets two lines, the
        // destination first. The short text below then names the source level.
        if (result != sLxSourceInUse) ReportInUse(take, destination, false);
        if (result != sLxDestinationInUse) ReportInUse(take, destination, true);
        const std::int32_t level = result == sLxDestinationInUse ? take.lDstVLID : take.lSrcVLID;
        if (take.eTakeMode == tmLxSemiautomatic) {
          m_shortErrorType = kInUseSemiautomatic;
          SetShortError(result);
        } else if (take.eTakeMode == tmLxManual) {
          m_shortErrorType = kInUseManual;
          char text[32];
          // A level called AUDIO gives "AUDIO   In use.", so the words start in the same column
          // for each level. GetLevelName returns at most eight characters, which makes the text 15
          // long at most and leaves room in the buffer.
          std::snprintf(text, sizeof text, "%-8sIn use.", GetLevelName(level).c_str());
          m_shortErrorText = text;
        }
        break;
      }
      case sLxNoTielineAvailable:
        // Only noted here and posted once after the loop, so a take over many levels does not
        // repeat the same message for each of them.
        m_shortErrorType = kTakeRefused;
        noTieline = true;
        break;
      default:
        m_shortErrorType = kTakeRefused;
        PostErrorMsg(result);
        SetShortError(result);
        break;
    }
  }
  if (noTieline) PostErrorMsg(sLxNoTielineAvailable);
}

// With no entries the method returns before the call, and the messages and short error of the
// previous take stay in place.
void CRouteBuilder::ExecuteXYTake(const TakeFlagsText& flags) {
  m_xyRoute.SetTakeMode(m_xyTakeMode);
  TakeEntryList takes;
  m_xyRoute.AddTakeEntries(&takes);
  MungeTakeFlags(&takes, flags);
  if (takes.empty()) return;
  std::vector<LxStatus> results;
  LxStatus overall = sLxFailed;
  TakeSourceToDestByMode(m_xyRoute.DestinationDevice(), takes, &results, &overall);
  // After a failed call the results hold a failure for each entry, so the route is told about that
  // case as well.
  m_xyRoute.ApplyTakeResults(results);
  m_dirty = true;
}

// Makes one call per destination device. devices and lists run in parallel: lists[i] holds the
// entries for devices[i]. The entry is looked up again after the call and may be absent, in which
// case its results are passed over.
void CRouteBuilder::ExecuteMDTake(const TakeFlagsText& flags) {
  m_mdRoute.SetTakeMode(m_mdTakeMode);
  std::vector<std::int32_t> devices;
  std::vector<TakeEntryList> lists;
  m_mdRoute.BuildTakeLists(&devices, &lists);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    MungeTakeFlags(&lists[i], flags);
    std::vector<LxStatus> results;
    LxStatus overall = sLxFailed;
    TakeSourceToDestByMode(devices[i], lists[i], &results, &overall);
    if (CMultiDstRouteEntry* entry = m_mdRoute.FindEntry(devices[i])) entry->ApplyTakeResults(results);
  }
  if (!devices.empty()) m_dirty = true;
}

// Takes a single slot. An empty slot, or one whose entry has nothing to take, ends the method
// without a call and without marking the notifications for a rebuild.
void CRouteBuilder::ExecuteMDTake(std::int32_t slot, const TakeFlagsText& flags) {
  m_mdRoute.SetTakeMode(m_mdTakeMode);
  CMultiDstRouteEntry* entry = m_mdRoute.FindEntryAtSlot(slot);
  if (!entry) return;
  TakeEntryList takes;
  entry->AddTakeEntries(&takes);
  MungeTakeFlags(&takes, flags);
  if (takes.empty()) return;
  std::vector<LxStatus> results;
  LxStatus overall = sLxFailed;
  TakeSourceToDestByMode(entry->DestinationDevice(), takes, &results, &overall);
  entry->ApplyTakeResults(results);
  m_dirty = true;
}

// The entries come from the device logic and the preset mapping instead of from a route. They are
// all sent as manual takes, and they are neither recorded into a local salvo nor reported to the
// user; a failed call only leads to a reconnection.
void CRouteBuilder::ExecuteDeviceLogic(std::int32_t sourceDevice, std::int32_t destinationDevice) {
  TakeEntryList takes;
  CLxDeviceLogicProcessor(m_localDb.Get(), &m_presetMapper).BuildTakeList(sourceDevice, destinationDevice, takes);
  if (takes.empty() || !EnsureConnected()) return;
  for (LxDevTakeData2& take : takes) take.eTakeMode = tmLxManual;
  std::vector<LxStatus> results;
  LxStatus overall = sLxFailed;
  const HRESULT hr = m_devControl->TakeByMode(m_userId, destinationDevice, lxbTrue, takes, &results, &overall);
  if (FAILED(hr)) ReconnectToControl(hr);
}

// ---- queries

namespace {

// Partial success counts as an answer, so the query methods compare the number of returned items
// with the number asked before they trust the list.
bool Answered(HRESULT hr, LxStatus status) {
  return SUCCEEDED(hr) && (status == sLxSuccess || status == sLxPartialSuccess);
}

}  // namespace

// True means exactly one info for each request, in a list that is not empty. ApplyLprInfos relies
// on this when it indexes the infos by request number. An empty request list gives false without a
// call.
bool CRouteBuilder::GetLprInfo(const std::vector<LxLockProtectRequest>& requests, std::vector<LxLPRInfo>* infos) {
  if (requests.empty() || !EnsureConnected()) return false;
  Log(llmLxDebug,
      "Calling GetLockProtectInfo() on LxControl for " + std::to_string(requests.size()) + " device/level pairs.");
  LxStatus status = sLxFailed;
  const HRESULT hr = m_devControl->GetLockProtectInfo(requests, infos, &status);
  if (FAILED(hr)) ReconnectToControl(hr);
  return Answered(hr, status) && infos->size() == requests.size();
}

// Keeps the same promise as GetLprInfo: when it returns true, infos has one element per
// destination. On false the contents of infos must not be used.
bool CRouteBuilder::UpdateXPTStatus(const std::vector<LxDevIDAndVLID>& destinations,
                                    std::vector<LxDevDstXPTAndLPRInfo>* infos) {
  if (destinations.empty() || !EnsureConnected()) return false;
  Log(llmLxDebug, "Calling GetXPTAndLPRForDsts() for " + std::to_string(destinations.size()) + " devices.");
  LxStatus status = sLxFailed;
  const HRESULT hr = m_devControl->GetXPTAndLPRForDsts(destinations, infos, &status);
  if (FAILED(hr)) ReconnectToControl(hr);
  return Answered(hr, status) && infos->size() == destinations.size();
}

bool CRouteBuilder::GetPreviousSource(const std::vector<LxDevIDAndVLID>& destinations,
                                      std::vector<LxDevDstXPTInfo>* infos) {
  if (destinations.empty() || !EnsureConnected()) return false;
  Log(llmLxDebug, "Calling GetPreviousXPTInfo() for " + std::to_string(destinations.size()) + " devices.");
  LxStatus status = sLxFailed;
  const HRESULT hr = m_devControl->GetPreviousXPTInfo(destinations, infos, &status);
  if (FAILED(hr)) ReconnectToControl(hr);
  return Answered(hr, status) && infos->size() == destinations.size();
}

// Splits the answers into two parallel lists, with pairs[i] belonging to lprs[i]. infos must be at
// least as long as requests, so this may be called only after GetLprInfo has returned true.
void CRouteBuilder::ApplyLprInfos(
    const std::vector<LxLockProtectRequest>& requests, const std::vector<LxLPRInfo>& infos,
    const std::function<void(const std::vector<LxDevIDAndVLID>&, const std::vector<LxLPR>&)>& apply) {
  std::vector<LxDevIDAndVLID> pairs;
  std::vector<LxLPR> lprs;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    pairs.push_back({requests[i].lDevID, requests[i].lVLID});
    lprs.push_back(infos[i].oLPR);
  }
  apply(pairs, lprs);
}

// The same flag chooses both the queries and the place where the answers go; mixing the two would
// put the states of one route view into the other.
void CRouteBuilder::UpdateXYPresetLPR(bool secondary) {
  std::vector<LxLockProtectRequest> requests;
  std::vector<LxLPRInfo> infos;
  secondary ? m_xyRoute.CollectPresetLprQueriesSecondary(&requests) : m_xyRoute.CollectPresetLprQueries(&requests);
  if (!GetLprInfo(requests, &infos)) return;
  ApplyLprInfos(requests, infos, [&](const auto& pairs, const auto& lprs) {
    secondary ? m_xyRoute.ApplyPresetLprSecondary(pairs, lprs) : m_xyRoute.ApplyPresetLpr(pairs, lprs);
  });
}

void CRouteBuilder::UpdateXYSourceLPR() {
  std::vector<LxLockProtectRequest> requests;
  std::vector<LxLPRInfo> infos;
  m_xyRoute.CollectSourceLprQueries(&requests);
  if (!GetLprInfo(requests, &infos)) return;
  ApplyLprInfos(requests, infos, [&](const auto& pairs, const auto& lprs) { m_xyRoute.ApplySourceLpr(pairs, lprs); });
}

void CRouteBuilder::UpdateMDPresetLPR() {
  std::vector<LxLockProtectRequest> requests;
  std::vector<LxLPRInfo> infos;
  m_mdRoute.CollectPresetLprQueries(&requests);
  if (!GetLprInfo(requests, &infos)) return;
  ApplyLprInfos(requests, infos, [&](const auto& pairs, const auto& lprs) { m_mdRoute.ApplyPresetLpr(pairs, lprs); });
}

void CRouteBuilder::UpdateMDSourceLPR() {
  std::vector<LxLockProtectRequest> requests;
  std::vector<LxLPRInfo> infos;
  m_mdRoute.CollectSourceLprQueries(&requests);
  if (!GetLprInfo(requests, &infos)) return;
  ApplyLprInfos(requests, infos, [&](const auto& pairs, const auto& lprs) { m_mdRoute.ApplySourceLpr(pairs, lprs); });
}

// Queries the destinations' crosspoints and hands the answers over; true when a level is on a
// tieline, whose source's lock state is then asked as well.
bool CRouteBuilder::RefreshTally(const std::vector<LxDevIDAndVLID>& destinations,
                                 const std::function<void(const std::vector<LxDevDstXPTAndLPRInfo>&)>& apply) {
  std::vector<LxDevDstXPTAndLPRInfo> infos;
  if (!UpdateXPTStatus(destinations, &infos)) return false;
  // The answers go into the route before the method returns, because on true the caller at once
  // collects source queries from that route. A failed query returns earlier and leaves the route's
  // last known state and m_dirty alone.
  apply(infos);
  m_dirty = true;
  for (const LxDevDstXPTAndLPRInfo& info : infos) {
    if (info.eDstStatus == sLxTLSuccess || info.eDstStatus == sLxTLFanInBreakaway) return true;
  }
  return false;
}

void CRouteBuilder::UpdateXYTally(bool secondary) {
  std::vector<LxDevIDAndVLID> destinations;
  secondary ? m_xyRoute.CollectDestinationsSecondary(&destinations) : m_xyRoute.CollectDestinations(&destinations);
  const bool tieline = RefreshTally(destinations, [&](const auto& infos) {
    secondary ? m_xyRoute.ApplyXptAndLprInfoSecondary(destinations, infos)
              : m_xyRoute.ApplyXptAndLprInfo(destinations, infos);
  });
  if (tieline) UpdateXYSourceLPR();
}

// The secondary view is refreshed first and the primary one after it, the same order in which the
// XY tallies are read elsewhere.
void CRouteBuilder::UpdateMDTally() {
  UpdateMDTallyEx();
  std::vector<LxDevIDAndVLID> destinations;
  m_mdRoute.CollectDestinations(&destinations);
  if (RefreshTally(destinations, [&](const auto& infos) { m_mdRoute.ApplyXptAndLprInfo(destinations, infos); })) {
    UpdateMDSourceLPR();
  }
}

void CRouteBuilder::UpdateMDTallyEx() {
  std::vector<LxDevIDAndVLID> destinations;
  m_mdRoute.CollectDestinationsSecondary(&destinations);
  if (RefreshTally(destinations,
                   [&](const auto& infos) { m_mdRoute.ApplyXptAndLprInfoSecondary(destinations, infos); })) {
    UpdateMDSourceLPR();
  }
}

// Reads all crosspoint and lock states anew without touching the registrations themselves; a
// successful route query marks them for a rebuild.
void CRouteBuilder::RereadRouteState() {
  UpdateXYTally(true);
  UpdateXYTally(false);
  UpdateMDTally();
  UpdateOutputTallies();
}

// If the query fails or returns the wrong number of states, nothing is applied and the outputs
// keep what they last showed.
void CRouteBuilder::UpdateOutputTallies() {
  if (!m_tallyIO) return;
  const std::vector<LxDevIDAndVLID> destinations = m_tallyIO->WatchedDestinations();
  std::vector<LxDevDstXPTAndLPRInfo> states;
  if (UpdateXPTStatus(destinations, &states)) m_tallyIO->ApplyDestinationStates(destinations, states);
}

// ---- notifications

bool CRouteBuilder::ChangeNotifications(const NotifyRequestSet& requests, bool add) {
  // An empty set gives false like a failure, so RebuildNotifications tests for emptiness itself
  // and does not take "nothing to do" for a refusal.
  if (!m_notifySink || !m_devNotifySource || requests.empty()) return false;
  const std::vector<DevNotifyRequest> list(requests.begin(), requests.end());
  for (const DevNotifyRequest& request : list) {
    Log(llmLxDebug, std::string(add ? "Setting notification for device " : "Removing notification for device ") +
                        GetDeviceName(request.lDevID, 0));
  }
  LxStatus status = sLxFailed;
  const HRESULT hr = add ? m_devNotifySource->DevRegisterNotify(m_notifySink, list, &status)
                         : m_devNotifySource->DevUnregisterNotify(m_notifySink, list, &status);
  return Answered(hr, status);
}

bool CRouteBuilder::SetDevNotifications(const NotifyRequestSet& requests) {
  return ChangeNotifications(requests, true);
}

bool CRouteBuilder::DropDevNotifications(const NotifyRequestSet& requests) {
  return ChangeNotifications(requests, false);
}

// Compares what the routes and tallies want with what is registered and sends only the difference.
// With A and B registered and B and C wanted, C is added, A is dropped and B is not touched.
// m_dirty and m_justConnected are cleared only once both changes have been accepted.
void CRouteBuilder::RebuildNotifications() {
  if (!m_dirty) return;
  // On a new connection the tallies are read before the wanted set is collected, so the set is
  // built from the crosspoints of this connection and not from those known before it was lost.
  if (m_justConnected) {
    UpdateXYTally(true);
    UpdateXYTally(false);
    UpdateMDTally();
    // What this panel registered on an earlier connection is not left behind.
    if (m_notifySink && m_devNotifySource) {
      LxStatus status = sLxFailed;
      m_devNotifySource->DevCancelNotify(m_notifySink, &status);
    }
    // With the record empty, the whole wanted set falls into toAdd below and is registered again.
    m_registered.clear();
  }
  NotifyRequestSet wanted;
  m_xyRoute.CollectNotifyRequests(&wanted);
  m_xyRoute.CollectNotifyRequestsSecondary(&wanted);
  m_mdRoute.CollectNotifyRequests(&wanted);
  m_mdRoute.CollectNotifyRequestsSecondary(&wanted);
  if (m_tallyIO) m_tallyIO->GetRegistrations(&wanted);
  NotifyRequestSet toAdd, toDrop;
  // set_difference needs both ranges sorted by the comparison it is given, so NotifyRequestSet has
  // to be ordered by NotifyRequestLess; another ordering would give wrong differences.
  std::set_difference(wanted.begin(), wanted.end(), m_registered.begin(), m_registered.end(),
                      std::inserter(toAdd, toAdd.end()), NotifyRequestLess());
  std::set_difference(m_registered.begin(), m_registered.end(), wanted.begin(), wanted.end(),
                      std::inserter(toDrop, toDrop.end()), NotifyRequestLess());
  if (toAdd.empty() && toDrop.empty()) return;
  // Each change counts on its own: an addition that failed is tried again at the next rebuild,
  // whatever became of the removal.
  const bool added = toAdd.empty() || SetDevNotifications(toAdd);
  const bool dropped = toDrop.empty() || DropDevNotifications(toDrop);
  // m_registered follows what the distributor has accepted, not what was asked for. A failed
  // addition therefore shows up in toAdd again next time, and a failed removal in toDrop.
  if (added) m_registered.insert(toAdd.begin(), toAdd.end());
  if (dropped) {
    for (const DevNotifyRequest& request : toDrop) m_registered.erase(request);
  }
  if (added && dropped) {
    m_justConnected = false;
    m_dirty = false;
  }
}

// Passes the events to the primary and secondary views of both routes and to the tallies.
// Registrations are not changed here; m_dirty leaves that to the next RebuildNotifications.
void CRouteBuilder::DevNotifyEvent(const std::vector<LxDevNotifyData>& events) {
  Log(llmLxAllEvents, "DevNotifyEvent called for " + std::to_string(events.size()) + " events.");
  m_xyRoute.OnDevNotify(events);
  m_xyRoute.OnDevNotifySecondary(events);
  m_mdRoute.OnDevNotify(events);
  m_mdRoute.OnDevNotifySecondary(events);
  if (m_tallyIO) m_tallyIO->NotifyTallyEvent(events);
  m_dirty = true;
}

// ---- XY and multi-destination selection

void CRouteBuilder::SetSingleXYDestinationID(std::int32_t device, bool manualLevels) {
  // A positive number selects a destination and a negative one clears destination, presets and
  // sources. Zero keeps the selection and just clears the user messages, as the other two cases
  // also do.
  if (device > 0) {
    manualLevels ? m_xyRoute.EnableManualLevelSelect() : m_xyRoute.DisableManualLevelSelect();
    m_xyRoute.SetSecondaryDestinationDevice(device);
    m_xyRoute.SetDestinationDevice(device);
    m_xyRoute.SetFlipFlop(m_flipFlop);
    m_dirty = true;
    // Registering comes before reading the tallies, so a change made after the reading arrives as
    // an event instead of going unnoticed.
    RebuildNotifications();
    UpdateXYTally(true);
    UpdateXYTally(false);
  } else if (device < 0) {
    m_xyRoute.ClearDestination();
    m_xyRoute.ClearAllPresets();
    m_xyRoute.ClearAllSources();
    m_dirty = true;
  }
  ClearUserMessages();
}

void CRouteBuilder::SetXYPresetDevice(std::int32_t device, bool allowTielines) {
  // The secondary view is settled before the preset is set, and its tally is read again only if
  // its group mode changed. The primary tally is read again below only if setting the preset
  // rebuilt the route, which spares a query on ordinary preset changes.
  if (m_xyRoute.UpdateSecondaryGroupMode(device, allowTielines)) UpdateXYTally(true);
  const bool rebuilt = m_xyRoute.SetPresetDevice(device, allowTielines);
  UpdateXYPresetLPR(false);
  if (rebuilt) UpdateXYTally(false);
  m_dirty = true;
}

void CRouteBuilder::SetPresetHold(bool on) {
  m_presetHold = on;
  on ? m_xyRoute.EnablePresetHold() : m_xyRoute.DisablePresetHold();
}

void CRouteBuilder::AddPresetMapping(std::int32_t device, std::int32_t sourceLevel, std::int32_t destinationLevel) {
  m_xyRoute.AddPresetMapping(device, sourceLevel, destinationLevel);
}

void CRouteBuilder::LoadXYFreeSource(bool allLevels) {
  m_xyRoute.PresetFreeSources(allLevels);
  UpdateXYPresetLPR(false);
  m_dirty = true;
}

void CRouteBuilder::LoadMDFreeSource() {
  m_mdRoute.PresetFreeSources();
  UpdateMDPresetLPR();
  m_dirty = true;
}

// If the previous sources cannot be had, the method returns with *status unwritten and the presets
// unchanged, so the caller should set *status beforehand.
void CRouteBuilder::LoadXYPreviousSource(bool* status, bool allLevels) {
  std::vector<LxDevIDAndVLID> destinations;
  m_xyRoute.CollectDestinations(&destinations);
  std::vector<LxDevDstXPTInfo> infos;
  if (!GetPreviousSource(destinations, &infos)) return;
  m_xyRoute.ApplyPreviousXpt(status, destinations, infos, allLevels);
  UpdateXYPresetLPR(false);
  m_dirty = true;
}

void CRouteBuilder::LoadXYPreviousSource(bool* status, bool allLevels, bool allowTielines) {
  std::vector<LxDevIDAndVLID> destinations;
  m_xyRoute.CollectDestinationsSecondary(&destinations);
  std::vector<LxDevDstXPTInfo> infos;
  if (!GetPreviousSource(destinations, &infos)) return;
  m_xyRoute.ApplyPreviousXptSecondary(status, destinations, infos, allLevels);
  UpdateXYPresetLPR(true);
  // The first answer's source becomes the preset device. front() is valid because
  // GetPreviousSource returns true only for a destination list that is not empty and has as many
  // answers.
  SetXYPresetDevice(infos.front().lSrcDevID, allowTielines);
  m_dirty = true;
}

void CRouteBuilder::LoadMDPreviousSource(bool* status) {
  std::vector<LxDevIDAndVLID> destinations;
  m_mdRoute.CollectDestinations(&destinations);
  std::vector<LxDevDstXPTInfo> infos;
  if (!GetPreviousSource(destinations, &infos)) return;
  m_mdRoute.ApplyPreviousXpt(status, destinations, infos);
  UpdateMDPresetLPR();
  m_dirty = true;
}

// Folder and file name are joined as they are, so m_panelFolder has to end with a separator.
std::string CRouteBuilder::MultiDestListPath() const { return m_panelFolder + kMultiDestListFileName; }

void CRouteBuilder::SetMultiDestLimit(std::int32_t limit) {
  m_mdRoute.SetMultiDestLimit(limit);
  // The limit is read back from the route instead of being copied from the argument, so the checks
  // on loading and saving use the value the route really works with.
  m_multiDestLimit = m_mdRoute.MultiDestLimit();
}

// A page is eight slots, and integer division finds its first one: slot 13 gives 13 / 8 * 8 = 8,
// so slots 8 to 15 are searched. The given slot is searched too, so a device already in it counts
// as a duplicate. The refusal posts its own message.
bool CRouteBuilder::IsDuplicateMDRouteOnSamePage(std::int32_t device, std::int32_t slot) {
  const std::int32_t first = slot / 8 * 8;
  for (std::int32_t other = first; other < first + 8; ++other) {
    const CMultiDstRouteEntry* entry = m_mdRoute.FindEntryAtSlot(other);
    if (!entry || entry->DestinationDevice() != device) continue;
    PostUserMessage("You may not program the same device more than once on a single page.");
    return true;
  }
  return false;
}

// Accepts only devices the database knows as destinations, alone or combined with a source. A slot
// already taken is given up only if it is user definable, which protects fixed system entries.
// Apart from the duplicate message, refusals are silent.
void CRouteBuilder::AddLocalMDDestination(std::int32_t device, std::int32_t slot) {
  if (device <= 0 || !m_localDb) return;
  LxLocalDBDeviceType type = nullDevice;
  std::string name;
  if (FAILED(m_localDb->GetDeviceInfo(device, &type, &name)) ||
      (type != destinationDevice && type != sourceAndDestinationDevice)) {
    return;
  }
  if (m_mdRoute.FindEntryAtSlot(slot) && !m_mdRoute.IsSlotUserDefinable(slot)) return;
  if (IsDuplicateMDRouteOnSamePage(device, slot)) return;
  m_mdRoute.AddEntry(device, slot, true, true, true);
  m_mdRoute.SetFlipFlop(m_flipFlop);
}

// System destinations are entered without the device type and occupied slot checks used for local
// ones. The final false to AddEntry, where local destinations pass true, sets the two kinds apart.
void CRouteBuilder::AddSystemMDDestination(std::int32_t device, std::int32_t slot, bool userDefinable,
                                           bool selectable) {
  if (IsDuplicateMDRouteOnSamePage(device, slot)) return;
  m_mdRoute.AddEntry(device, slot, userDefinable, selectable, false);
  m_mdRoute.SetFlipFlop(m_flipFlop);
}

void CRouteBuilder::RemoveMDEntryAtIndex(std::int32_t slot) {
  m_mdRoute.RemoveEntryAtSlot(slot);
  SaveLocalMDDevices();
  UpdateMDTally();
  m_dirty = true;
}

void CRouteBuilder::LoadLocalMDDevices() {
  std::string text;
  std::FILE* file = std::fopen(MultiDestListPath().c_str(), "rb");
  // A missing file is an ordinary first start and counts as an empty list. Other errors must
  // return here, because the save at the end would replace a file that is merely unreadable with a
  // list lacking its entries.
  if (!file && errno != ENOENT) {
    Log(llmLxErrors, "Cannot read " + MultiDestListPath() + "; it is kept as it is.");
    return;
  }
  bool readable = true;
  if (file) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    readable = !std::ferror(file);
    std::fclose(file);
  }
  if (!readable) {
    Log(llmLxErrors, "Cannot read " + MultiDestListPath() + "; it is kept as it is.");
    return;
  }
  for (const MultiDestListEntry& entry : ParseMultiDestList(text)) {
    // Slots count from 1 in the file and from 0 in the route. With a limit of 16, file slot 16
    // becomes slot 15, while 0 and 17 are skipped.
    if (entry.slot >= 1 && entry.slot <= m_multiDestLimit) AddLocalMDDestination(entry.device, entry.slot - 1);
  }
  m_dirty = true;
  RebuildNotifications();
  UpdateMDTally();
  // Writes the list back as it was taken over, so entries that were out of range or turned down
  // disappear from the file.
  SaveLocalMDDevices();
}

// True only when the new content was written. Slots at or beyond the limit and system destinations
// are left out, and the slot number goes back to counting from 1, matching LoadLocalMDDevices.
bool CRouteBuilder::SaveLocalMDDevices() {
  std::vector<MultiDestListEntry> entries;
  for (const auto& [slot, entry] : m_mdRoute.Slots()) {
    if (slot >= m_multiDestLimit || !m_mdRoute.IsSlotLocal(slot)) continue;
    entries.push_back(
        {slot + 1, entry->DestinationDevice(), m_mdRoute.IsSlotSelectable(slot), m_mdRoute.IsSlotUserDefinable(slot)});
  }
  return ReplaceFileContent(MultiDestListPath(), FormatMultiDestList(entries)) == AtomicWriteResult::kWritten;
}

// ---- salvos

void CRouteBuilder::SetLocalSalvoManager(CLxLocalSalvoMgr* manager) {
  // Null is ignored and leaves an earlier manager in place. The pointer is used by later takes,
  // lock requests and salvo deletions, so the manager has to live as long as they can happen.
  if (!manager) return;
  m_localSalvos = manager;
  manager->SetLocalSalvoPath(m_panelFolder);
}

void CRouteBuilder::AddSystemSalvo(std::int32_t salvoId, std::int32_t index) {
  // The old entry goes before the lookup, so an unknown salvo leaves the index empty and not
  // occupied by its predecessor.
  m_salvos.erase(index);
  std::string name;
  if (!m_localDb || FAILED(m_localDb->GetSystemSalvoNameByID(salvoId, &name))) {
    Log(llmLxWarnings, "Unable to find salvo ID " + std::to_string(salvoId) + " in the control database.");
    return;
  }
  m_salvos[index] = {index, salvoId, name.substr(0, kPanelNameLength), false, {}};
}

// Works in two steps: an entry without a path sets up or replaces the whole slot, and one with a
// path only fills in the path of a slot that exists. A path for an unknown index is dropped.
void CRouteBuilder::AddLocalSalvo(const SalvoEntry& entry) {
  if (entry.filePath.empty()) {
    m_salvos[entry.index] = entry;
    return;
  }
  auto found = m_salvos.find(entry.index);
  if (found != m_salvos.end()) found->second.filePath = entry.filePath;
}

// Refuses system salvos, whose ID is 1 or higher, and slots without a file. Otherwise the slot
// itself stays in the map, emptied, so AddLocalSalvo can give it a new path. The slot is cleared
// and true returned even if the file was kept or could not be deleted.
bool CRouteBuilder::EraseLocalSalvo(std::int32_t index) {
  auto found = m_salvos.find(index);
  if (found == m_salvos.end() || found->second.salvoId >= 1 || found->second.filePath.empty()) return false;
  SalvoEntry& salvo = found->second;
  if (m_localSalvos && m_localSalvos->HoldsSalvoFile(salvo.filePath)) {
    std::error_code ec;
    std::filesystem::remove(salvo.filePath, ec);
    if (ec) Log(llmLxErrors, "The local salvo file " + salvo.filePath + " could not be deleted: " + ec.message());
  } else {
    Log(llmLxErrors, "The local salvo file " + salvo.filePath + " is not in the panel's salvo folder; kept.");
  }
  salvo.name.clear();
  salvo.filePath.clear();
  salvo.selected = false;
  return true;
}

void CRouteBuilder::SelectSalvoByIndex(std::int32_t index) {
  DeselectAllSalvos();
  auto found = m_salvos.find(index);
  if (found != m_salvos.end()) found->second.selected = true;
}

void CRouteBuilder::DeselectAllSalvos() {
  for (auto& [index, entry] : m_salvos) entry.selected = false;
}

const SalvoEntry* CRouteBuilder::SelectedSalvo() const {
  for (const auto& [index, entry] : m_salvos) {
    if (entry.selected) return &entry;
  }
  return nullptr;
}

bool CRouteBuilder::CanTakeSalvo() const { return SelectedSalvo() != nullptr; }

// The pointer leads into m_salvos and becomes invalid when AddSystemSalvo erases that index, so it
// should not be stored.
const SalvoEntry* CRouteBuilder::GetSalvoByIndex(std::int32_t index) const {
  auto found = m_salvos.find(index);
  return found == m_salvos.end() ? nullptr : &found->second;
}

void CRouteBuilder::GetSalvoInfo(std::vector<std::string>* lines) {
  const SalvoEntry* entry = SelectedSalvo();
  if (!entry || !m_localDb) return;
  std::string path = entry->filePath;
  // A system salvo's path is looked up by its ID; a local one already has its path in the entry.
  if (entry->salvoId >= 1 && FAILED(m_localDb->GetSystemSalvoPathByID(entry->salvoId, &path))) return;
  if (path.empty()) return;
  salvo::CLxSalvo salvo;
  salvo.SetLocalDB(m_localDb.Get());
  salvo.GetDescriptions(path, lines);
}

// An ID other than zero runs that system salvo directly; zero runs the selected entry, system or
// local by its own ID. A selected slot with neither ID nor file does nothing. Local salvos need
// the connection as well, since they run through the same control object.
void CRouteBuilder::ExecuteSalvo(std::int32_t salvoId) {
  if (!EnsureConnected()) {
    m_shortErrorType = kSalvoCallFailed;
    m_shortErrorText = "UnkError";
    return;
  }
  if (salvoId != 0) {
    ExecuteSystemSalvo(salvoId);
    return;
  }
  const SalvoEntry* entry = SelectedSalvo();
  if (!entry) return;
  if (entry->salvoId != 0) {
    ExecuteSystemSalvo(entry->salvoId);
  } else if (!entry->filePath.empty()) {
    ExecuteLocalSalvo(entry->filePath);
  }
}

void CRouteBuilder::ExecuteSystemSalvo(std::int32_t salvoId) {
  Log(llmLxTransactions, "Calling ExecuteSalvo() for salvo ID " + std::to_string(salvoId) + ".");
  LxStatus status = sLxFailed;
  const HRESULT hr = m_devControl->ExecuteSalvo(m_userId, lxbTrue, salvoId, m_salvoClient, &status);
  ClearUserMessages();
  DeselectAllSalvos();
  SetShortError(CallStatus(hr, status));
  if (FAILED(hr)) {
    // Type and text are set after SetShortError because that method overwrites the text.
    m_shortErrorType = kSalvoCallFailed;
    m_shortErrorText = "UnkError";
    ReconnectToControl(hr);
  }
}

// A salvo recorded on the panel runs here, its outcome reported through the callbacks; a file
// that cannot be read is a failed salvo.
void CRouteBuilder::ExecuteLocalSalvo(const std::string& path) {
  salvo::CLxSalvo salvo;
  salvo.SetDevControl(m_devControl.Get());
  salvo.SetLocalDB(m_localDb.Get());
  salvo.SetUserID(m_userId);
  salvo.SetResultClient(this);
  // Cleared before the run, because the callbacks below post their messages while the salvo
  // executes and a later clearing would lose them.
  ClearUserMessages();
  const LxStatus status = salvo.ExecuteSalvoFile(path);
  DeselectAllSalvos();
  SetShortError(status);
  m_dirty = true;
}

// Returns false after a success, which is also the only outcome that posts a message, and true for
// any other status.
bool CRouteBuilder::SalvoCompleteCallback(LxStatus status) {
  if (status != sLxSuccess) return true;
  PostUserMessage("The salvo completed successfully.");
  return false;
}

// An error gives its own text and then, if the database has one, the long text for its status.
void CRouteBuilder::SalvoErrorDataCallback(std::vector<SalvoErrorEntry> errors) {
  for (const SalvoErrorEntry& error : errors) {
    PostUserMessage(error.text);
    PostErrorMsg(error.eStatus);
  }
}

// ---- lock, protect and release

namespace {

// The capitalised words end in a space because the log text follows directly, while
// ReportLprResults adds the space after the small ones. Release and force release share a word.
const char* OperationWord(LxLockProtRel operation, bool capital) {
  if (operation == lprLxLock) return capital ? "Locking " : "locking";
  if (operation == lprLxProtect) return capital ? "Protecting " : "protecting";
  return capital ? "Releasing " : "releasing";
}

}  // namespace

// Only the exact tag "FREL" selects the forced release; any other tag, an empty one included,
// selects the normal one.
void CRouteBuilder::SetReleaseMode(const std::string& tag) {
  m_releaseMode = tag == "FREL" ? lprLxForceRel : lprLxRelease;
}

// The route may change the requested operation according to its present state. If a lock request
// comes back as a release, it is sent as m_releaseMode, so after "FREL" it becomes a forced
// release. The last argument to AddDestLprRequests still tells that a lock was asked for. Results
// are applied only when the call went through.
template <class Route>
void CRouteBuilder::TryDest(Route& route, LxLockProtRel requested) {
  LxLockProtRel operation = requested;
  route.GetDestLprState(&operation);
  if (operation == lprLxRelease) operation = m_releaseMode;
  LprRequestList requests;
  route.AddDestLprRequests(&requests, operation, requested == lprLxLock);
  std::vector<LxStatus> results;
  LxStatus overall = sLxFailed;
  if (!requests.empty() && SetLpr(requests, &results, &overall)) route.ApplyLprResultsForDest(requests, results);
}

// The counterpart of TryDest for the source side, with the same switch from a requested lock or
// protect to the release mode.
template <class Route>
void CRouteBuilder::TrySource(Route& route, LxLockProtRel requested) {
  LxLockProtRel operation = requested;
  route.GetSourceLprState(&operation);
  if (operation == lprLxRelease) operation = m_releaseMode;
  LprRequestList requests;
  route.AddSourceLprRequests(&requests, operation, requested == lprLxLock);
  std::vector<LxStatus> results;
  LxStatus overall = sLxFailed;
  if (!requests.empty() && SetLpr(requests, &results, &overall)) route.ApplyLprResultsForSource(requests, results);
}

// Takes the operation as given and asks the route for no state first, since presets are only
// released here.
template <class Route>
void CRouteBuilder::TryPresetRelease(Route& route, LxLockProtRel operation) {
  LprRequestList requests;
  route.AddPresetLprRequests(&requests, operation);
  std::vector<LxStatus> results;
  LxStatus overall = sLxFailed;
  if (!requests.empty() && SetLpr(requests, &results, &overall)) route.ApplyLprResultsForPreset(requests, results);
}

void CRouteBuilder::TryXYDestLock() { TryDest(m_xyRoute, lprLxLock); }
void CRouteBuilder::TryXYDestProtect() { TryDest(m_xyRoute, lprLxProtect); }
void CRouteBuilder::TryXYSourceLock() { TrySource(m_xyRoute, lprLxLock); }
void CRouteBuilder::TryXYSourceProtect() { TrySource(m_xyRoute, lprLxProtect); }
void CRouteBuilder::TryXYPresetRelease() { TryPresetRelease(m_xyRoute, m_releaseMode); }
void CRouteBuilder::TryMDDestLock() { TryDest(m_mdRoute, lprLxLock); }
void CRouteBuilder::TryMDDestProtect() { TryDest(m_mdRoute, lprLxProtect); }
void CRouteBuilder::TryMDSourceLock() { TrySource(m_mdRoute, lprLxLock); }
void CRouteBuilder::TryMDSourceProtect() { TrySource(m_mdRoute, lprLxProtect); }
void CRouteBuilder::TryMDPresetRelease() { TryPresetRelease(m_mdRoute, lprLxRelease); }

// Runs before the call, so attempts are logged even when the distributor cannot be reached. A line
// reads, for example, "Locking destination MON1 on level VIDEO".
void CRouteBuilder::LogLprRequests(const LprRequestList& requests) const {
  Log(llmLxDebug,
      "Calling SetLockProtect() on LxControl for " + std::to_string(requests.size()) + " device/level pairs.");
  for (const LxLPRSetData& request : requests) {
    const std::string pair = std::string(request.eDirection == ddLxSource ? "source " : "destination ") +
                             GetDeviceName(request.lDevID, request.lVLID) + " on level " + GetLevelName(request.lVLID);
    Log(llmLxTransactions, OperationWord(request.eOperation, true) + pair);
    // A force release frees what any user holds: who asked is kept.
    if (request.eOperation == lprLxForceRel) {
      Log(llmLxSystemEvents, "Force release by user " + std::to_string(m_userId) + " of " + pair);
    }
  }
}

// Follows the same course as TakeSourceToDestByMode: clear messages, record, call, fill in missing
// answers, report. True means the call went through, not that each request was granted.
bool CRouteBuilder::SetLpr(const LprRequestList& requests, std::vector<LxStatus>* results, LxStatus* overall) {
  // Both outputs get a failure value before the first return, so a caller never reads leftovers
  // from an earlier call.
  results->assign(requests.size(), sLxFailed);
  *overall = sLxFailedLxControl;
  if (requests.empty()) return false;
  LogLprRequests(requests);
  ClearUserMessages();
  if (m_localSalvos && m_localSalvos->GetState() == CLxLocalSalvoMgr::kRecording) {
    m_localSalvos->RecordLockProtect(requests);
  }
  std::vector<LxStatus> answered;
  HRESULT hr = E_FAIL;
  if (EnsureConnected()) hr = m_devControl->SetLockProtect(m_userId, requests, &answered, overall);
  *results = ItemStatuses(hr, std::move(answered), *overall, requests.size());
  if (FAILED(hr)) {
    // A failed call gets one error type, taken from the first request; the Try methods build each
    // list for a single operation, so the first stands for the rest.
    const LxLockProtRel first = requests.front().eOperation;
    m_shortErrorType = first == lprLxLock      ? kLockCallFailed
                       : first == lprLxProtect ? kProtectCallFailed
                                               : kReleaseCallFailed;
    SetShortError(sLxFailedLxControl);
    if (IsConnected()) ReconnectToControl(hr);
    return false;
  }
  SetShortError(*overall);
  ReportLprResults(requests, *results);
  m_dirty = true;
  return true;
}

// Each refused request gives a line such as "ERROR locking VIDEO on MON1." followed by the long
// text for its status. As with takes, the short error shows the last refusal only.
void CRouteBuilder::ReportLprResults(const LprRequestList& requests, const std::vector<LxStatus>& results) {
  for (std::size_t i = 0; i < requests.size() && i < results.size(); ++i) {
    if (results[i] == sLxSuccess) continue;
    const LxLPRSetData& request = requests[i];
    PostUserMessage(std::string("ERROR ") + OperationWord(request.eOperation, false) + " " +
                    GetLevelName(request.lVLID) + " on " + GetDeviceName(request.lDevID, request.lVLID) + ".");
    PostErrorMsg(results[i]);
    SetShortError(results[i]);
    m_shortErrorType = request.eOperation == lprLxLock      ? kLockRefused
                       : request.eOperation == lprLxProtect ? kProtectRefused
                                                            : kReleaseRefused;
  }
}

}  // namespace lx::panel
