// The router's background thread: it executes the queued commands, follows the controller's
// active/standby role, and polls the router so that the model stays in step with it.
#include <algorithm>
#include <chrono>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Rtr.h"
#include "RtrControllerState.h"
#include "Server/LxRtrServerCO/Core/StatusShortText.h"
#include "Utilities/Log/LogCaught.h"

namespace {

// The fault a partner lists for a router it cannot reach.
std::string OfflineFaultText(std::int32_t routerId) { return "Router is offline, router ID: " + std::to_string(routerId); }

std::uint32_t ReadWord(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) | (std::uint32_t(bytes[at + 2]) << 8) |
         std::uint32_t(bytes[at + 3]);
}

// Reads one length-prefixed UTF-16BE text; false when the reply ends first.
bool ReadText(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::string& text) {
  if (at + 4 > bytes.size()) return false;
  const std::uint32_t length = ReadWord(bytes, at);
  at += 4;
  if (length > (bytes.size() - at) / 2) return false;
  text.clear();
  for (std::uint32_t i = 0; i < length; ++i, at += 2) {
    const std::uint16_t unit = static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
    // The fault texts that matter here are plain ASCII; anything else cannot match them.
    text += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return true;
}

// Whether a verbose controller status lists `fault` among its posted faults.
bool ListsFault(const std::vector<std::uint8_t>& reply, const std::string& fault) {
  if (reply.size() < 16 || ReadWord(reply, 8) != 2) return false;
  const std::uint32_t count = ReadWord(reply, 12);
  std::size_t at = 16;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name, text;
    if (!ReadText(reply, at, name) || !ReadText(reply, at, text)) return false;
    if ((name + ": " + text).find(fault) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

LxStatus CRtr::PerformBackgroundRouterCommunications() {
  if (!m_backgroundRunning) return sLxSuccess;
  LxStatus status = sLxSuccess;
  if (m_state.IsOnline()) {
    status = PerformBackgroundStatus();
  } else {
    if (m_state.GetMaster()) return sLxSuccess;
    status = m_manager.CheckControlPoints();
    if (status == sLxSuccess) status = PerformGetStateOfAllLevels();
  }
  if (status != sLxSuccess && status != sLxRouterOffline && !IsStandbyKeptOffTheLine(status) &&
      m_log.IsLevelEnabled(llmLxErrors))
    m_log.Log(llmLxErrors, std::string("Error: Execution of PerformBackgroundRouterCommunications() failed.Returned "
                                       "LxStatus = ") +
                               std::to_string(status) + " : " + GetStatusShortText(status));
  return status;
}

bool CRtr::PollIsDue() const { return std::chrono::steady_clock::now() >= m_nextPoll; }

void CRtr::DrainCommands(LxStatus& lastStatus) {
  // A steady flow of commands must not hold off the poll: draining stops once it is due. One
  // command still runs first, so that a poll that takes longer than the interval (a slow serial
  // router) cannot hold off the commands for good.
  for (bool first = true; !m_queue.IsEmpty() && m_backgroundRunning && lastStatus == sLxSuccess &&
                          m_state.IsActive() && !m_queue.IsHeld() && (first || !PollIsDue());
       first = false) {
    try {
      lastStatus = m_queue.ExecuteFirstCommandInQueue();
      SetOnlineState(lastStatus, false);
    } catch (...) {
      m_log.Log(llmLxErrors, lx::CaughtExceptionLine("CRtr::DrainCommands() calling ExecuteFirstCommandInQueue()"));
    }
  }
}

bool CRtr::StandbyMayPoll(std::uint32_t partner) {
  if (m_state.IsActive()) return true;
  if (partner == 0 || !m_manager.ActiveIsOnSharedLine()) return true;
  // On a shared RS-485 line only the active controller drives the router, unless the partner
  // says it cannot reach it.
  std::vector<std::uint8_t> reply;
  const std::string address = ReadControllerIP(partner);
  return m_controllerState->QueryVerboseControllerStatus(address, reply) && ListsFault(reply, OfflineFaultText(GetRtrID()));
}

void CRtr::PollOnce(LxStatus& lastStatus, std::uint32_t interval, std::uint32_t partner) {
  if (lastStatus != sLxSuccess) {
    if (WaitForStop(interval)) return;
    m_nextPoll = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval);
    Poll(lastStatus, " following a comm error");
    return;
  }
  if (!PollIsDue()) {
    try {
      const auto remaining =
          std::chrono::duration_cast<std::chrono::milliseconds>(m_nextPoll - std::chrono::steady_clock::now());
      m_queue.WaitForCmd(static_cast<std::uint32_t>(std::max<std::int64_t>(remaining.count(), 0)));
    } catch (...) {
      m_log.Log(llmLxErrors, lx::CaughtExceptionLine("CRtr::PollOnce() calling WaitForCmd()"));
    }
    // Commands that arrive before the poll is due are executed first; the poll keeps its time.
    if (!PollIsDue()) return;
  }
  // The poll's turn is used up even when a standby may not poll, so that it waits a whole
  // interval again instead of asking the partner in a loop.
  m_nextPoll = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval);
  if (!m_backgroundRunning || !StandbyMayPoll(partner)) return;
  Poll(lastStatus, "");
}

void CRtr::FirstPoll(LxStatus& lastStatus, std::uint32_t partner) {
  // No poll came before this one, so it is due at once; and it comes before the router takes the
  // controller's role, so that a router listed active has been asked for its state: it takes
  // commands when the router answered, and refuses them as offline only when it did not.
  m_nextPoll = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_manager.GetMinTimeBetweenBackgroundPolls());
  if (StandbyMayPoll(partner)) Poll(lastStatus, "");
}

bool CRtr::IsStandbyKeptOffTheLine(LxStatus status) const {
  return status == sLxNotActive && !m_state.IsActive() && m_manager.ActiveIsOnSharedLine();
}

void CRtr::Poll(LxStatus& lastStatus, const char* after) {
  try {
    // The router already holds the takes still awaiting their saves: the poll would tell them.
    m_queue.WaitCommitted();
    lastStatus = PerformBackgroundRouterCommunications();
    SetOnlineState(lastStatus, false);
    // The standby's plug-in keeps off a shared line and says so: no comm error to poll again for.
    if (IsStandbyKeptOffTheLine(lastStatus)) lastStatus = sLxSuccess;
  } catch (...) {
    m_log.Log(llmLxErrors, lx::CaughtExceptionLine(std::string("PerformBackgroundRouterCommunications()") + after));
  }
}

LxStatus CRtr::RunBackgroundThread() {
  const std::uint32_t partner = ReadPartnerControllerNumber();
  if (!m_state.IsInitialized()) return sLxUnknownSWError;
  m_log.Log(llmLxDebug, "Starting the background thread");
  LxStatus lastStatus = sLxSuccess;
  int exceptions = 0;
  m_controllerState->WaitForFirstRole(kFirstRoleWait);
  for (bool first = true; m_backgroundRunning; first = false) {
    try {
      if (first) FirstPoll(lastStatus, partner);
      DrainCommands(lastStatus);
      try {
        TakeRole(m_controllerState->GetControllerActive(), false);
      } catch (...) {
        m_log.Log(llmLxErrors, lx::CaughtExceptionLine("CRtr::RunBackgroundThread() assessing active/standby status"));
      }
      std::uint32_t interval = static_cast<std::uint32_t>(m_manager.GetMinTimeBetweenBackgroundPolls());
      if (!m_state.IsActive()) interval *= 2;
      PollOnce(lastStatus, interval, partner);
    } catch (...) {
      ++exceptions;
      const int pause = std::max(30, 10 * exceptions);
      SetOnlineState(sLxRouterOffline, true);
      m_log.Log(llmLxErrors, lx::CaughtExceptionLine("Background thread for Router ID " + m_idText) +
                                 ", this thread will pause for " + std::to_string(pause) + " seconds before continuing.");
      WaitForStop(static_cast<std::uint32_t>(pause) * 1000);
    }
  }
  m_log.Log(llmLxDebug, "Exiting the background thread");
  return sLxSuccess;
}
