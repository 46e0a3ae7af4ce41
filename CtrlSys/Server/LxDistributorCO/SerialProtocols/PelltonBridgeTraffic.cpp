// What crosses the bridge: crosspoint commands from the JX5000 and their reports, this
// system's crosspoint changes passed to it, and the pending entries that keep the echoes out.
#include <cstdio>

#include "PelltonBridge.h"
#include "Utilities/Core/ItemStatuses.h"
#include "Utilities/Core/LxStatusName.h"

namespace {

constexpr std::uint8_t kCrosspointCommand = 0x42;
constexpr std::uint8_t kCrosspointReport = 0x23;
// Type, an unused byte, level, input (2) and output (2).
constexpr std::uint8_t kCommandCount = 7;

std::string Devices(std::int32_t source, std::int32_t destination, std::int32_t level) {
  return "source device " + std::to_string(source) + " to destination device " + std::to_string(destination) +
         " on level " + std::to_string(level) + ".";
}

// Looks a key up without inserting it, as operator[] would. The pointer leads into the map itself
// and is null for an absent key.
template <class Map>
const typename Map::mapped_type* Find(const Map& map, const typename Map::key_type& key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

// Frame bytes 0 to 2 are start, count and type. The count covers the bytes from the type on, so
// the seven of a crosspoint command are frame[2] to frame[8]; with a smaller count some of the
// bytes read below would lie outside the message. A larger count is accepted and the extra bytes
// are not looked at.
void CPelltonBridge::HandleEsBusMessage(const lx::esbus::Frame& frame) {
  if (frame[0] != lx::esbus::kStx) return;
  const std::uint8_t count = frame[1], type = frame[2];
  if (type != kCrosspointCommand) {
    char text[64];
    std::snprintf(text, sizeof text, "Received unsupported message: 0x%02X.", type);
    m_log.Log(llmLxErrors, text);
    return;
  }
  if (count < kCommandCount) {
    m_log.Log(llmLxErrors, "Received crosspoint command of " + std::to_string(count) + " bytes, " +
                               std::to_string(kCommandCount) + " needed; ignored.");
    return;
  }
  // The numbers come high byte first: 0x01 0x02 is 258.
  HandleCrosspointCommand(frame[4], (frame[5] << 8) | frame[6], (frame[7] << 8) | frame[8]);
}

// Translates the Pellton numbers to a virtual level and two devices, then tells two cases apart. A
// command that matches an entry left by ForwardChange is the JX5000 confirming a change this
// system passed to it, and no take is made. Any other command is a request and is taken through
// the distributor. Both cases end in a report with the Pellton numbers as received; an
// unconfigured number or a failed take ends without one.
void CPelltonBridge::HandleCrosspointCommand(std::int32_t level, std::int32_t input, std::int32_t output) {
  const std::int32_t* virtualLevel = Find(m_maps.pelltonToVirtual, level);
  if (virtualLevel == nullptr) {
    m_log.Log(llmLxErrors, "Error handling crosspoint command, level " + std::to_string(level) +
                               " is not configured for this interface.");
    return;
  }
  const std::int32_t* source = Find(m_maps.inputToDevice, input);
  const std::int32_t* destination = Find(m_maps.outputToDevice, output);
  // Source and destination are checked separately before the return, so that a command with both
  // unknown logs both.
  if (source == nullptr) {
    m_log.Log(llmLxErrors,
              "Error finding source device, source index " + std::to_string(input) + " is not configured for this interface.");
  }
  if (destination == nullptr) {
    m_log.Log(llmLxErrors,
              "Error finding dst device, dst index " + std::to_string(output) + " is not configured for this interface.");
  }
  if (source == nullptr || destination == nullptr || !m_distributor) return;
  // The order is destination, virtual level, source. ForwardChange builds its keys the same way,
  // and the two must agree or no pending entry is ever matched.
  const Change change{*destination, *virtualLevel, *source};
  bool confirmation = false;
  {
    std::lock_guard guard(m_pendingLock);
    // Test and removal are one step under the lock, so an entry confirms a single command; the
    // same command coming again is a new take.
    confirmation = m_pendingPelltonTakes.erase(change) != 0;
  }
  if (confirmation) {
    m_log.Log(llmLxAllEvents, "Got confirmation of JX update, " + Devices(*source, *destination, *virtualLevel));
  } else {
    m_log.Log(llmLxTransactions, "Pellton bridge take for user 0.");
    m_log.Log(llmLxTransactions, "Taking " + Devices(*source, *destination, *virtualLevel));
    // Expected before the take is made: its change may come back before the take's answer.
    {
      std::lock_guard guard(m_pendingLock);
      m_pendingNotifications[change] = Clock::now();
    }
    // The lock is free again here: a notification that arrives on another thread during the take
    // needs it in ForwardChange.
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    const LxDevTakeData2 take{*virtualLevel, *source, *virtualLevel, tmLxAutomatic, {}};
    const HRESULT hr = m_distributor->TakeByMode(0, *destination, lxbTrue, {take}, &statuses, &status);
    const LxStatus takeStatus = lx::ItemStatuses(hr, statuses, status, 1).front();
    if (takeStatus != sLxSuccess) {
      {
        std::lock_guard guard(m_pendingLock);
        // No change is expected from a failed take. Left in place, the entry would swallow a later
        // real change to the same crosspoint until DropStalePending removed it.
        m_pendingNotifications.erase(change);
      }
      m_log.Log(llmLxErrors, "Error taking source device " + std::to_string(*source) + " to destination device " +
                                 std::to_string(*destination) + " on level " + std::to_string(*virtualLevel) +
                                 " status = " + GetLxStatusNameOrUnknown(takeStatus));
      return;
    }
    m_log.Log(llmLxTransactions, "Succeeded taking " + Devices(*source, *destination, *virtualLevel));
  }
  SendCrosspointReport(level, input, output);
}

// The output goes before the input here, the reverse of their order in the command. Both are split
// high byte first, so input 258 is sent as 0x01 0x02. BuildFrame puts the start byte and the count
// in front and the checksum behind.
void CPelltonBridge::SendCrosspointReport(std::int32_t level, std::int32_t input, std::int32_t output) {
  const std::uint8_t data[] = {kCrosspointReport,
                               0x47,
                               0x00,
                               static_cast<std::uint8_t>(level),
                               static_cast<std::uint8_t>(output >> 8),
                               static_cast<std::uint8_t>(output),
                               0x00,
                               0x01,
                               static_cast<std::uint8_t>(input >> 8),
                               static_cast<std::uint8_t>(input)};
  lx::esbus::SendFrame(m_line, lx::esbus::BuildFrame(data));
}

// The status tells the caller only that the events were received: it is success even when a change
// could not be forwarded. A null peStatus is allowed.
HRESULT CPelltonBridge::DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* peStatus) {
  if (peStatus) *peStatus = sLxSuccess;
  // The plug-in may be loaded after the bridge started: without it the changes are still
  // matched against the bridge's own takes, and only the forwarding is left out.
  const ComPtr<ILxRtrProtocol4Itf> protocol = PelltonProtocol();
  for (const LxDevNotifyData& event : events) ForwardChange(event, protocol.Get());
  return S_OK;
}

// Passes one change of this system on to the JX5000, unless the bridge's own take caused it. The
// pending entry is looked up before the devices and the protocol, so an echo is used up even while
// the plug-in is missing. From that lookup on, the lock is held to the end of the method.
void CPelltonBridge::ForwardChange(const LxDevNotifyData& e, ILxRtrProtocol4Itf* protocol) {
  const std::int32_t destination = e.lDstDevID, virtualLevel = e.lDstVLID, source = e.lSrcDevID;
  const auto where = "for dst " + std::to_string(destination) + ", src " + std::to_string(source) + ", lvl ";
  if (m_log.IsLevelEnabled(llmLxAllEvents)) {
    m_log.Log(llmLxAllEvents, "Got notification of XPT change for dst device " + std::to_string(destination) +
                                  " and level " + std::to_string(virtualLevel) + ".  New src is " + std::to_string(source) +
                                  ".");
  }
  const std::int32_t* level = Find(m_maps.virtualToPellton, virtualLevel);
  if (level == nullptr) {
    m_log.Log(llmLxDebug, "Bridge is not configured to status this level, discarding notification data.");
    return;
  }
  const Change change{destination, virtualLevel, source};
  std::lock_guard guard(m_pendingLock);
  if (m_pendingNotifications.erase(change) != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "Got expected notify for dst %d, src %d, level %d.", destination, source,
                  virtualLevel);
    m_log.Log(llmLxDebug, text);
    return;
  }
  const lx::pellton::DevicePorts* from = Find(m_maps.devices, source);
  const lx::pellton::DevicePorts* to = Find(m_maps.devices, destination);
  if (from == nullptr || to == nullptr) {
    m_log.Log(llmLxErrors, "Could not forward XPT update to JX5000 " + where + std::to_string(*level) +
                               " : Bridge is not configured for these devices.");
    return;
  }
  // Both devices are configured, but one lacks the side needed here. With the entry "1022,,5",
  // device 1022 has no Pellton input, so a change that has it as source is nothing the JX5000
  // could be told, and no error either.
  if (from->input == lx::pellton::kNone || to->output == lx::pellton::kNone) return;
  char text[96];
  std::snprintf(text, sizeof text, "Notify for dst %d, src %d, level %d needs to be forwarded to JX.", to->output,
                from->input, *level);
  m_log.Log(llmLxDebug, text);
  if (protocol == nullptr) {
    m_log.Log(llmLxWarnings, "Could not forward XPT update to JX5000 " + where + std::to_string(*level) +
                                 " : the Pellton bridge protocol is not loaded.");
    return;
  }
  LxStatus status = sLxFailed;
  protocol->SetOutputXPT(tmLxAutomatic, 0, *level, from->input, to->output, &status);
  // The entry is made after the call, but under the same lock. HandleCrosspointCommand needs that
  // lock to look for it, so even a very quick confirmation finds the entry and is not mistaken for
  // a new take.
  m_pendingPelltonTakes[change] = Clock::now();
  if (status != sLxSuccess) {
    m_log.Log(llmLxErrors, "Error forwarding XPT update to JX5000 " + where + std::to_string(*level) +
                               "status = " + GetLxStatusNameOrUnknown(status));
  } else if (m_log.IsLevelEnabled(llmLxAllEvents)) {
    m_log.Log(llmLxAllEvents, "Forwarded XPT update to JX5000 " + where + std::to_string(*level));
  }
}

// Removes the entries whose answer did not come within pendingLifetime. With a lifetime of 10
// seconds, an entry made exactly 10 seconds ago stays and an older one goes. Without this, an
// entry never answered would wait to swallow some later, unrelated change or command.
void CPelltonBridge::DropStalePending() {
  const Clock::time_point oldest = Clock::now() - m_services.pendingLifetime;
  std::lock_guard guard(m_pendingLock);
  auto drop = [&](std::map<Change, Clock::time_point>& pending, const char* what, const char* tail) {
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->second >= oldest) {
        ++it;
        continue;
      }
      // These names refer into the map entry, so the warning has to be logged before the erase.
      const auto& [destination, level, source] = it->first;
      m_log.Log(llmLxWarnings, std::string(what) + std::to_string(destination) + " src = " + std::to_string(source) +
                                   " lvl = " + std::to_string(level) + tail);
      it = pending.erase(it);
    }
  };
  drop(m_pendingNotifications, "Dropping pending LX4000 notification for dst = ", "");
  drop(m_pendingPelltonTakes, "Dropping pending JX5000 take for dst = ", ".  The JX5000 may be out of sync.");
}
