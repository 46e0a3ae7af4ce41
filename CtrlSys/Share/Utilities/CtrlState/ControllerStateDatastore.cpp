/*
 * Holds one controller's posted faults in a set, derives its health from them and damps its role
 * changes. Faults come in through the add and clear methods; the decision loop then asks for the
 * major-fault check and hands the resulting role and health back in. One mutex guards the fault
 * set and the role-change count, while flags and limits are atomics that the inline getters read
 * without it. The manual-override flag is refreshed by the major-fault check, so it has to run
 * before that flag is read in a cycle.
 */
#include "Utilities/CtrlState/ControllerStateDatastore.h"

#include <cctype>
#include <charconv>
#include <sstream>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Log/LocalLogFile2.h"
#include "Utilities/Log/LogCaught.h"

namespace {

constexpr std::uint32_t kRoleChangeCycles = 15;  // the role follows on the call after these

std::set<std::uint32_t> ParseRouterIds(const std::string& text) {
  std::set<std::uint32_t> ids;
  std::stringstream pieces(text);
  std::string piece;
  while (std::getline(pieces, piece, ',')) {
    if (piece.empty()) continue;
    std::uint32_t id = 0;
    // from_chars does not skip leading white space itself, so "7, 12" would lose the 12 without
    // this step.
    const char* first = piece.data();
    while (first != piece.data() + piece.size() && std::isspace(static_cast<unsigned char>(*first))) ++first;
    // Pieces without a leading number and numbers beyond 32 bits are dropped; text after the
    // digits is ignored, so "12x" gives 12.
    if (std::from_chars(first, piece.data() + piece.size(), id).ec == std::errc()) ids.insert(id);
  }
  return ids;
}

// Every decimal digit of the text, in order, read as one number; nothing without digits.
std::optional<std::uint64_t> DigitsAsNumber(const std::string& text) {
  std::optional<std::uint64_t> number;
  for (const char c : text) {
    if (c < '0' || c > '9') continue;
    const std::uint64_t value = number.value_or(0);
    // Sticks at UINT64_MAX instead of wrapping round to a small number that could match a real ID.
    number = value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

std::string FaultText(const LxControllerFault& fault) {
  return fault.GetTypeName() + ":\t" + fault.GetDescription();
}

}  // namespace

LxControllerStateDatastore::LxControllerStateDatastore(CLocalLogFile2* log)
    : LxControllerStateDatastore(log, ReadCtrlSysConfigString("RouterIgnore")) {}

// The ignored routers are parsed once and not changed afterwards, so they can be read without the
// lock; the limits, by contrast, can be set again at run time.
LxControllerStateDatastore::LxControllerStateDatastore(CLocalLogFile2* log, const std::string& routerIgnore)
    : m_log(log), m_ignoredRouters(ParseRouterIds(routerIgnore)) {}

// Takes no lock, so the methods here can call it while holding m_lock, which is not recursive.
// Without a log the line is dropped.
void LxControllerStateDatastore::WriteLog(LxLocalLogMode level, const std::string& message) {
  if (m_log != nullptr) m_log->WriteEntry(level, "STATUS", message);
}

void LxControllerStateDatastore::AddControllerFault(const LxControllerFault& fault) {
  std::lock_guard lock(m_lock);
  try {
    // The decision loop posts a lasting fault again in each cycle; leaving here keeps it to one
    // log line.
    if (m_faults.contains(fault)) return;
    WriteLog(llmLxErrors, "Adding fault " + FaultText(fault));
    m_faults.insert(fault);
  } catch (...) {
    WriteLog(llmLxErrors, lx::CaughtExceptionLine("AddControllerFault()"));
  }
}

void LxControllerStateDatastore::ClearControllerFault(const LxControllerFault& fault) {
  std::lock_guard lock(m_lock);
  try {
    const auto found = m_faults.find(fault);
    if (found == m_faults.end()) return;
    WriteLog(llmLxWarnings, "Clearing fault " + FaultText(fault));
    m_faults.erase(found);
  } catch (...) {
    WriteLog(llmLxErrors, lx::CaughtExceptionLine("ClearControllerFault()"));
  }
}

void LxControllerStateDatastore::CopyControllerFaults(std::vector<LxControllerFault>& faults) {
  std::lock_guard lock(m_lock);
  try {
    faults.assign(m_faults.begin(), m_faults.end());
  } catch (...) {
    WriteLog(llmLxErrors, lx::CaughtExceptionLine("CopyControllerFaults()"));
  }
}

// Removes without logging the faults, unlike ClearControllerFault. It takes m_lock itself, so a
// caller must not hold it.
template <typename Pred>
void LxControllerStateDatastore::RemoveFaultsIf(Pred pred, const char* method) {
  std::lock_guard lock(m_lock);
  try {
    std::erase_if(m_faults, pred);
  } catch (...) {
    WriteLog(llmLxErrors, lx::CaughtExceptionLine(method));
  }
}

void LxControllerStateDatastore::ClearAllControllerFaults() {
  RemoveFaultsIf([](const LxControllerFault&) { return true; },
                 "ClearAllControllerFaults()");
}

void LxControllerStateDatastore::ClearPanelControllerFaults() {
  RemoveFaultsIf([](const LxControllerFault& f) { return GetFaultType(f) == LxControllerFaultType::DroppedPanel; },
                 "ClearPanelControllerFaults()");
}

void LxControllerStateDatastore::ClearRouterControllerFaults() {
  RemoveFaultsIf([](const LxControllerFault& f) { return GetFaultType(f) == LxControllerFaultType::RouterOffline; },
                 "ClearRouterControllerFaults()");
}

void LxControllerStateDatastore::ClearRuntimeControllerFaults() {
  RemoveFaultsIf(
      [](const LxControllerFault& f) {
        const auto type = GetFaultType(f);
        return type == LxControllerFaultType::DroppedPanel || type == LxControllerFaultType::RouterOffline ||
               type == LxControllerFaultType::ManualOverride;
      },
      "ClearRuntimeControllerFaults()");
}

void LxControllerStateDatastore::ClearManualOverrideFaults() {
  RemoveFaultsIf([](const LxControllerFault& f) { return GetFaultType(f) == LxControllerFaultType::ManualOverride; },
                 "ClearManualOverrideFaults()");
  // Lets the caller see the override gone at once, without waiting for the next major-fault check.
  m_manualOverride.store(false);
}

bool LxControllerStateDatastore::CheckPostedFaultsForMajorFault() {
  std::lock_guard lock(m_lock);
  m_manualOverride.store(false);
  bool major = false;
  try {
    std::uint32_t droppedPanels = 0;
    for (const auto& fault : m_faults) {
      const LxControllerFaultType type = GetFaultType(fault);
      // No early return on a major fault: a manual override later in the set must still be found.
      if (IsMajorOnItsOwn(type)) {
        major = true;
        continue;
      }
      switch (type) {
        case LxControllerFaultType::DroppedPanel:
          // With a limit of 2 the third dropped panel is major; with 0 the first one is.
          if (++droppedPanels > m_droppedPanelLimit.load()) major = true;
          break;
        case LxControllerFaultType::RouterOffline: {
          // With RouterIgnore "7, 12", a description whose digits read 7 is not major and one
          // reading 8 is, provided RouterOffline is not 0. The range test comes before the cast,
          // as 4294967303 would otherwise be cut down to 7.
          const auto router = DigitsAsNumber(fault.GetDescription());
          if (router && *router > 0 && (*router > UINT32_MAX || !m_ignoredRouters.contains(static_cast<std::uint32_t>(*router))) &&
              m_routerOffline.load() != 0) {
            major = true;
          }
          break;
        }
        case LxControllerFaultType::ManualOverride:
          // Not major by itself: the decision loop reads the flag and asks for standby.
          m_manualOverride.store(true);
          break;
        default:
          break;
      }
    }
  } catch (...) {
    WriteLog(llmLxErrors, lx::CaughtExceptionLine("CheckPostedFaultsForMajorFault()"));
  }
  return major;
}

// True for any posted fault, including one that is major.
bool LxControllerStateDatastore::CheckPostedFaultsForMinorFault() {
  std::lock_guard lock(m_lock);
  return !m_faults.empty();
}

void LxControllerStateDatastore::SetControllerActive(bool active) {
  std::lock_guard lock(m_lock);
  if (active == m_active.load()) {
    m_roleChangeCount = 0;
    return;
  }
  // Calls 1 to 15 only count and the 16th switches. With one call a cycle, that is 750 ms after
  // the first request at a 50 ms period and 30 s at 2000 ms.
  if (++m_roleChangeCount > kRoleChangeCycles) {
    WriteLog(llmLxSystemEvents, active ? "Controller is going ACTIVE." : "Controller is going STANDBY.");
    m_active.store(active);
    // The new role is held as long again: a request for the old one starts a fresh count.
    m_roleChangeCount = 0;
  }
}

void LxControllerStateDatastore::TakeRoleAtOnce(bool active) {
  std::lock_guard lock(m_lock);
  // Dropped even when the role stays, so that earlier requests do not shorten the next change.
  m_roleChangeCount = 0;
  if (active == m_active.load()) return;
  WriteLog(llmLxSystemEvents, active ? "Controller is going ACTIVE." : "Controller is going STANDBY.");
  m_active.store(active);
}

// Health follows at once, without the count that delays the role.
void LxControllerStateDatastore::SetControllerHealthy(bool healthy) {
  std::lock_guard lock(m_lock);
  if (healthy == m_healthy.load()) return;
  WriteLog(llmLxSystemEvents,
           healthy ? "Controller is transitioning to HEALTHY." : "Controller is transitioning to NOT HEALTHY.");
  m_healthy.store(healthy);
}
