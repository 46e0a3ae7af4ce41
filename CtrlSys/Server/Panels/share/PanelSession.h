// ILxSession: how the panel server and the panel objects reach the panels. Sending never blocks
// on a socket: a record handed over is queued and sent by the session's own thread.
#pragma once

#include <cstdint>

#include "Platform/Com/HResult.h"
#include "PanelMessage.h"

namespace lx::panel {

class ILxSession {
 public:
  virtual ~ILxSession() = default;
  // Queues `msg` for sending. On success the session owns it and `msg` is null afterwards; on
  // failure (no session, a queue full, a payload that does not fit a datagram) the caller keeps it.
  virtual HRESULT SendLxMsg(PanelMsgPtr& msg) = 0;
  // The oldest received record into `*out`: S_OK, or S_FALSE with null when none is waiting.
  virtual HRESULT GetLxMsg(PanelMsgPtr* out) = 0;
  virtual HRESULT GetReceiveQueueDepth(std::int32_t* out) = 0;
  virtual HRESULT GetSendQueueDepth(std::int32_t* out) = 0;
};

// Sends one message to a panel; a refused one is logged by the caller's log function and dropped.
HRESULT SendToPanel(ILxSession& session, std::uint16_t code, std::uint32_t ipAddress, std::uint16_t port,
                    std::vector<std::uint8_t> payload = {});

// The illumination message (code 290, short form): bright and dim levels in percent, the dim
// level kept at least 10 below the bright one.
HRESULT SendIlluminationMsg(ILxSession& session, std::uint32_t ipAddress, std::uint8_t buttonLevel,
                            std::uint8_t displayLevel, std::uint16_t port);
inline constexpr std::uint8_t kDefaultButtonLevel = 100;
inline constexpr std::uint8_t kDefaultDisplayLevel = 40;

}  // namespace lx::panel
