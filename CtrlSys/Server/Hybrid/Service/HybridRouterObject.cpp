/*
 * Runs one frame's session in a loop on CommThread: connect, read configuration and crosspoints,
 * watch until the connection or the object ends, then reset the model and connect again. Start
 * holds this back until a controller is active. Wake-ups are counted under m_wakeLock, so a signal
 * sent while nobody waits still ends the next WaitForUpdate. Once the threads run, this code
 * replaces or resets the model with controllerRequests taken first and the model lock second; keep
 * that order in new code.
 */
#include "HybridRouterObject.h"

#include <algorithm>
#include <charconv>

#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Server/Hybrid/Model/HybridConfigFiles.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::hybrid {
namespace {

using std::to_string;

// Gives 0 when the text does not begin with a digit or the number overflows. What follows the
// digits is ignored: "6130x" gives 6130.
std::uint32_t PortNumber(const std::string& text) {
  std::uint32_t port = 0;
  std::from_chars(text.data(), text.data() + text.size(), port);
  return port;
}

// The three lists do not overlap. A type in none of them is logged as unknown, and just the audio
// and video levels enter the model.
bool IsAudioSignal(std::uint32_t type) { return type == 1 || type == 2 || type == 7 || type == 10 || type == 15; }
bool IsVideoSignal(std::uint32_t type) { return type == 6 || type == 9 || type == 11 || type == 14; }
bool IsUncontrolledSignal(std::uint32_t type) {
  return type == 0 || type == 3 || type == 4 || type == 5 || type == 8 || type == 12 || type == 13 || type == 127 ||
         type == 255;
}

constexpr std::chrono::milliseconds kRetryWait{1000};
// After a session that could not be initialised (a standby card, a cards or ports file missing
// or bad) the next connect waits, twice as long each time up to the longest wait.
constexpr std::chrono::milliseconds kFirstInitRetryWait{1000};
constexpr std::chrono::milliseconds kLongestInitRetryWait{30000};
constexpr std::chrono::milliseconds kWatchWait{1000};
constexpr std::uint32_t kNotActive = 20;
constexpr std::uint32_t kCommandNotSupported = 8;

}  // namespace

// m_state refers into m_core and m_link is built on it, so m_core must stay declared before both
// in the class: members are initialised in declaration order, not in the order written here.
HybridRouterObject::HybridRouterObject(const HybridRouterDescriptor& descriptor, IControllerRole& role,
                                       HybridLogger::Writer writer, std::string partnerAddress)
    : m_port(PortNumber(descriptor.port)),
      m_frameIp(descriptor.frameIp),
      m_framePort(descriptor.framePort),
      m_freeSource(descriptor.freeSource),
      m_levelMap(descriptor.levelMap),
      m_partnerAddress(std::move(partnerAddress)),
      m_role(role),
      m_core(HybridLogger(PortNumber(descriptor.port), std::move(writer))),
      m_state(m_core.state),
      m_link(m_core) {
  m_state.log.LogWithPort(kSystemEvents, "Creating router object");
  m_state.model.config.frameIp = m_frameIp;
  m_state.model.Reset(m_port, m_freeSource);
  // Lets code that holds nothing but the state wake the session thread.
  m_state.signalUpdate = [this] { SendSignalToUpdate(); };
}

void HybridRouterObject::Start() {
  // True when this controller is the active one, false when the partner is. The session is started
  // in both cases.
  m_state.controllerActive = WaitForAnActiveController();
  // A stop during the wait leaves the object without threads, so the destructor has nothing to
  // join.
  if (m_state.stopRequested) {
    m_healthy = false;
    return;
  }
  m_commThread = std::thread([this] { CommThread(); });
  if (!m_link.Start(static_cast<std::uint16_t>(m_port))) {
    m_state.log.LogWithPort(kErrors, "StartNewRouter: Error Starting LX4000 Communication");
    m_state.log.LogWithPort(kErrors, "LX4000 Communications Failed -- could not create Router Object: " + to_string(m_port));
    // The session thread already runs at this point, so it is told to end; the destructor joins
    // it. The unhealthy mark is what the service's Monitor sees.
    RequestStop();
    m_healthy = false;
  }
}

HybridRouterObject::~HybridRouterObject() {
  RequestStop();
  m_healthy = false;
  // Both the link and the session thread use m_core and m_state, so they end before any member is
  // destroyed. Destroying a std::thread that is still joinable would terminate the process.
  m_link.Stop();
  if (m_commThread.joinable()) m_commThread.join();
  m_state.areWeActiveCC = false;
  m_state.controllerActive = false;
  m_state.crosspointsInitialized = false;
  m_state.log.LogWithPort(kSystemEvents, "Closed Router " + to_string(m_port) + " !!");
}

void HybridRouterObject::RequestStop() {
  // The flag is set before the signal takes m_wakeLock. A waiter therefore either sees the flag in
  // its test or is already waiting when the notification comes, and no stop is missed.
  m_state.stopRequested = true;
  SendSignalToUpdate();
}

void HybridRouterObject::SendSignalToUpdate() {
  {
    std::lock_guard lock(m_wakeLock);
    // The cap keeps the count bounded when signals come faster than WaitForUpdate uses them up.
    if (m_wakeUps < 32767) ++m_wakeUps;
  }
  m_wake.notify_all();
}

bool HybridRouterObject::WaitForUpdate(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_wakeLock);
  const bool woken = m_wake.wait_for(lock, timeout, [this] { return m_wakeUps > 0 || m_state.stopRequested; });
  // One call uses up one wake-up, so three signals end three waits. The test keeps the unsigned
  // count from wrapping below 0 when a stop or the timeout ended the wait.
  if (m_wakeUps > 0) --m_wakeUps;
  return woken;
}

void HybridRouterObject::WaitForStop(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_wakeLock);
  // The wake-up count is left as it is, so signals that came during this wait still end a later
  // WaitForUpdate.
  m_wake.wait_for(lock, timeout, [this] { return m_state.stopRequested.load(); });
}

// Polls until one side is active. If this controller is, it returns true at once, whatever the
// partner says. If just the partner is, it waits up to 2000 ms and the next pass returns false. If
// neither is, it asks again after at most 600 ms. With no partner address, partnerActive stays
// false, and the loop ends when this controller becomes active or a stop is asked.
bool HybridRouterObject::WaitForAnActiveController() {
  const HybridLogger& log = m_state.log;
  log.LogWithPort(kAllEvents, "Checking to see which controller is active");
  bool partnerActive = false;
  while (!m_state.stopRequested) {
    if (partnerActive) return false;
    const bool active = m_role.ThisControllerActive();
    log.LogWithPort(kSystemEvents, std::string("GetControllerActive -Active State of this controller is ") +
                                       (active ? "TRUE" : "False"));
    // Asked even when this controller is active; in that case the answer serves the log alone.
    const bool answered = m_role.QueryPartner(m_partnerAddress, partnerActive);
    log.LogWithPort(kSystemEvents, std::string("GetControllerState of secondary returned ") + (answered ? "TRUE" : "False") +
                                       " with Secondary Active state of " + (partnerActive ? "TRUE" : "False"));
    if (active) return true;
    WaitForUpdate(partnerActive ? std::chrono::milliseconds(2000) : std::chrono::milliseconds(600));
  }
  return false;
}

void HybridRouterObject::CommThread() {
  const HybridLogger& log = m_state.log;
  log.LogWithPort(kSystemEvents, "Starting Hybrid Communication.");
  std::chrono::milliseconds initRetryWait = kFirstInitRetryWait;
  while (!m_state.stopRequested) {
    if (!m_state.link.Connect(m_frameIp, m_framePort)) {
      log.LogWithPort(kWarnings, "Still trying to connect to HYBRID at IP:" + m_frameIp + ".");
      // A wake-up may cut this wait short, unlike the wait after a failed initialisation.
      WaitForUpdate(kRetryWait);
      continue;
    }
    log.LogWithPort(kSystemEvents, "Connected to HYBRID at " + m_frameIp + " on Port " + to_string(m_framePort));
    if (InitRouter()) {
      m_state.routerInitialized = true;
      log.Log(kAllEvents, "Initialized router at " + to_string(m_port));
      m_core.initializing = false;
      WatchActiveState();
      m_state.routerInitialized = false;
      m_state.crosspointsInitialized = false;
      initRetryWait = kFirstInitRetryWait;
      m_state.link.Close();
      ClearOutRouterContainers();
      // After a session that had been initialised the next connect follows without a wait. If it
      // fails, the one-second wait above applies.
      continue;
    }
    log.Log(kErrors, "Unable to initialize router at " + to_string(m_port) + "; connecting again in " +
                         to_string(initRetryWait.count()) + " ms");
    m_state.routerInitialized = false;
    m_core.initializing = false;
    m_state.link.Close();
    ClearOutRouterContainers();
    // WaitForStop and not WaitForUpdate, so that wake-ups cannot defeat the growing wait.
    WaitForStop(initRetryWait);
    // Repeated failures wait 1000, 2000, 4000, 8000 and 16000 ms, then 30000 ms each time, since
    // 32000 is over the limit. A session that initialises sets the wait back to 1000.
    initRetryWait = std::min(initRetryWait * 2, kLongestInitRetryWait);
  }
}

bool HybridRouterObject::InitRouter() {
  m_core.initializing = true;
  m_state.log.LogWithPort(kSystemEvents, "Initializing Router");
  if (!GetConfiguration()) {
    m_state.log.LogWithPort(kErrors, "Unable to Retrieve Configuration parameters");
    return false;
  }
  m_state.log.LogWithPort(kSystemEvents, "Retrieved configuration");
  m_state.log.LogWithPort(kSystemEvents, "Requesting initial crosspoints from router");
  // Missing crosspoints do not fail the session. crosspointsInitialized stays false, and
  // WatchActiveState tries again on a later wake-up.
  m_state.log.LogWithPort(kSystemEvents, GetInitialXPTs() == 0 ? "Successfully initialized crosspoints"
                                                               : "Unable to retrieve current crosspoints");
  return true;
}

bool HybridRouterObject::GetConfiguration() {
  const HybridLogger& log = m_state.log;
  // The model is built aside and put in place under the locks its readers take: a diagnostics
  // client or the router server never walks a model half rebuilt, and waits for no frame exchange.
  FrameConfiguration fresh{HybridPortModel(log), m_state.videoLevel, m_state.audioLevel};
  fresh.model.config.frameIp = m_frameIp;
  fresh.model.Reset(m_port, m_freeSource);
  if (!GetPhysLevelDimensionsFromRouter(fresh)) {
    log.LogWithPort(kErrors, "GetConfiguration: Unable to Retrieve Dimensions from the router!");
    return false;
  }
  // The frame exchange and the file reads can take time, so a stop is looked for between the
  // steps.
  if (m_state.stopRequested) return false;
  log.LogWithPort(kAllEvents, "GetConfiguration: Success receiving Dimensions from router.");
  if (!ReadInHybridCardsConfigFile(fresh.model)) {
    log.LogWithPort(kErrors, "GetConfiguration: Failure reading HybridCardsConfig file");
    return false;
  }
  if (m_state.stopRequested) return false;
  log.LogWithPort(kAllEvents, "GetConfiguration: Success reading HybridCardsConfig file");
  const bool ports = ReadInHybridPortConfigFile(fresh.model);
  log.LogWithPort(ports ? kSystemEvents : kErrors, ports ? "GetConfiguration: Successfully read in Hybrid Port Config File!"
                                                         : "GetConfiguration: Error reading Hybrid Port Config File");
  // A ports file that could not be read leaves the model in use untouched, because
  // UseConfiguration is then not called.
  return ports && UseConfiguration(std::move(fresh));
}

bool HybridRouterObject::UseConfiguration(FrameConfiguration&& configuration) {
  // Holding controllerRequests keeps router server requests out while model and level numbers
  // change together. If the model lock cannot be had, nothing is replaced and the session counts
  // as not initialised.
  std::lock_guard requests(m_core.controllerRequests);
  auto lock = m_state.LockModel();
  if (!lock) {
    m_state.log.LogWithPort(kWarnings, "Unable to obtain MatrixMapMutex in GetConfiguration - unable to use the configuration");
    return false;
  }
  m_state.model = std::move(configuration.model);
  m_state.videoLevel = configuration.videoLevel;
  m_state.audioLevel = configuration.audioLevel;
  return true;
}

bool HybridRouterObject::GetPhysLevelDimensionsFromRouter(FrameConfiguration& configuration) {
  const HybridLogger& log = m_state.log;
  log.LogWithPort(kSystemEvents, "Getting Phys Level Info from the router.");
  std::vector<std::uint8_t> reply;
  if (m_state.link.Exchange(m_state.link.BuildRequest(kFrameCodeLevelDimensions, {}), reply) != kLinkOk) {
    log.LogWithPort(kErrors, "GetPhysLevelDimensionsFromRouter: Error sending message");
    return false;
  }
  // Any other reply code is handled as an error. Word 5 then holds the error number, while in a
  // good reply it holds the count of levels.
  if (lxep::WordAt(reply, lxep::kCode) != 0x80000059) {
    const std::uint32_t code = lxep::WordAt(reply, 5);
    if (code == kCommandNotSupported) {
      log.LogWithPort(kWarnings, "GetPhysLevelDimensionsFromRouter: PhysLevel Command Not supported yet!");
    } else if (code == kNotActive) {
      log.LogWithPort(kWarnings, "GetPhysLevelDimensionsFromRouter: Received Error : Not Active");
      m_state.MarkNotActive();
    } else {
      log.LogWithPort(kErrors, "GetPhysLevelDimensionsFromRouter: Received error: " + to_string(code));
    }
    return false;
  }
  HybridPortModel& model = configuration.model;
  model.levels.clear();
  bool videoFound = false;
  const std::uint32_t count = lxep::WordAt(reply, 5);
  // A level takes 8 words from word 6 on, and the count is not relied on beyond the bytes
  // received. A reply of 88 bytes has 22 words: two levels fit, as 6 + 16 = 22, and a count of 3
  // stops there because the third would need 30.
  for (std::uint32_t i = 0; i < count && 6 + 8 * (i + 1) <= reply.size() / 4; ++i) {
    const auto w = [&](std::size_t j) { return lxep::WordAt(reply, 6 + 8 * static_cast<std::size_t>(i) + j); };
    HybridLevelInfo info{w(0), 0, w(1), w(2), w(3), w(4), w(5), w(6), w(7)};
    // The map goes from database ID to level number, so the number is searched for among the
    // values. Should two IDs share a number, the lower ID wins, as the map is walked in ID order.
    for (const auto& [id, number] : m_levelMap) {
      if (number == info.level) {
        info.physLevelId = id;
        break;
      }
    }
    const std::string level = to_string(info.level), type = to_string(info.signalType);
    if (IsAudioSignal(info.signalType)) {
      log.LogWithPort(kSystemEvents, "Found Audio Level " + level + " for signal type " + type);
      model.levels.push_back(info);
      // With several audio levels the last one found is kept here, whereas for video the first one
      // counts.
      configuration.audioLevel = info.level;
    } else if (IsVideoSignal(info.signalType)) {
      if (!videoFound) {
        // Both ends belong to the range, hence the + 1: inputs 1 to 128 give 128 ports. Later
        // video levels are added to the model but do not change these sizes.
        model.config[kStdInputPorts] = info.endInput - info.startInput + 1;
        model.config[kStdOutputPorts] = info.endOutput - info.startOutput + 1;
        configuration.videoLevel = info.level;
        videoFound = true;
      }
      model.levels.push_back(info);
      log.LogWithPort(kSystemEvents, "Found Video Level " + level + " for signal type " + type);
    } else if (IsUncontrolledSignal(info.signalType)) {
      log.LogWithPort(kWarnings, "Not controlling level number " + level + " of signal type " + type);
    } else {
      log.LogWithPort(kWarnings, "Found Unknown signal type " + type + " for level " + level);
    }
  }
  // Counts the levels kept, not those reported: five reported with two uncontrolled gives 3.
  model.config[kLevelCount] = static_cast<std::uint32_t>(model.levels.size());
  return true;
}

std::uint32_t HybridRouterObject::GetInitialXPTs() {
  // The router server's requests read the model as it stands: they wait while it is re-read.
  std::lock_guard requests(m_core.controllerRequests);
  std::uint32_t frameStatus = 0;
  const std::uint32_t link = m_core.crosspointStatus.GetXPTsFromRouter(frameStatus);
  const std::string port = to_string(m_port);
  // Link results other than 0 and 1 are passed on to the caller as they are. The not-active status
  // is left out of the log here.
  if (link != 0 && link != 1) {
    if (frameStatus != kNotActive) {
      m_state.log.Log(kWarnings, port + ": Unable to retrieve XPTs from router - Error:" + to_string(frameStatus) +
                                     " Status:" + LinkStatusText(link));
    }
    m_state.crosspointsInitialized = false;
    return link;
  }
  // A link result of 1, or a good link with a frame status other than 0, both end as 1, so 0 means
  // that link and frame both succeeded.
  if (link == 1 || frameStatus != 0) {
    m_state.crosspointsInitialized = false;
    if (m_state.areWeActiveCC) {
      m_state.log.Log(kWarnings, port + ": Unable to retrieve XPTs from router.  Error:" + to_string(frameStatus));
    }
    return 1;
  }
  m_state.crosspointsInitialized = true;
  m_state.log.LogWithPort(kSystemEvents, "Retrieved intial XPTs from router");
  return 0;
}

// Holds the session until a stop, a lost connection or a failed keep-alive. Returning makes
// CommThread close the link and start over.
void HybridRouterObject::WatchActiveState() {
  const HybridLogger& log = m_state.log;
  while (!m_state.stopRequested && m_state.link.IsConnected() && m_state.routerInitialized) {
    const bool active = m_role.ThisControllerActive();
    if (active != m_state.controllerActive) {
      m_state.controllerActive = active;
      if (active) {
        // The thread signals itself, so the wait below returns at once and the crosspoints are
        // read without delay if they are not initialised.
        SendSignalToUpdate();
        log.LogWithPort(kSystemEvents, "We have become the ACTIVE LX4K");
      } else {
        log.LogWithPort(kSystemEvents, "We have become the INACTIVE LX4K");
        // Marks the crosspoints as stale, so that they are read afresh on the next wake-up, such
        // as the one sent on becoming active again.
        m_state.crosspointsInitialized = false;
      }
    }
    const bool woken = WaitForUpdate(kWatchWait);
    if (m_state.stopRequested) return;
    if (woken) {
      if (!m_state.crosspointsInitialized && m_state.routerInitialized) {
        log.Log(kAllEvents, to_string(m_port) + ": We were signalled.  Getting XPTs");
        GetInitialXPTs();
      }
      // After a wake-up the keep-alive is skipped; it is sent when a whole wait of 1000 ms passes
      // without one.
      continue;
    }
    std::vector<std::uint8_t> reply;
    if (m_state.link.Exchange(m_state.link.BuildRequest(kFrameCodePortPresent, {}), reply) != kLinkOk) {
      log.LogWithPort(kWarnings, "CANNOT TALK TO ROUTER!");
      return;
    }
  }
}

void HybridRouterObject::ClearOutRouterContainers() {
  m_state.log.LogWithPort(kTransactions, "ClearOutRouterContainers");
  // On a stop the model is left as it is, and the session thread ends without waiting for the
  // locks below.
  if (m_state.stopRequested) return;
  std::lock_guard requests(m_core.controllerRequests);  // a request in hand finishes first
  auto lock = m_state.LockModel();
  if (!lock) return m_state.log.LogWithPort(kWarnings, "Unable to obtain MatrixMapMutex in ClearOutRouterContainers");
  m_state.model.Reset(m_port, m_freeSource);
  for (auto& flag : m_state.bypassFlags) flag = 0;
}

}  // namespace lx::hybrid
