/*
 * Wraps a payload in a panel message and hands it to the session; the illumination message is
 * built here and takes the same path.
 */
#include "PanelSession.h"

#include <algorithm>

#include "PanelCodes.h"

namespace lx::panel {

HRESULT SendToPanel(ILxSession& session, std::uint16_t code, std::uint32_t ipAddress, std::uint16_t port,
                    std::vector<std::uint8_t> payload) {
  PanelMsgPtr msg = MakePanelMsg(code, ipAddress, port, std::move(payload));
  return session.SendLxMsg(msg);
}

HRESULT SendIlluminationMsg(ILxSession& session, std::uint32_t ipAddress, std::uint8_t buttonLevel,
                            std::uint8_t displayLevel, std::uint16_t port) {
  constexpr std::uint8_t kBrightKey = 0x20;
  constexpr std::uint8_t kDimKey = 0x10;
  constexpr int kDimBelowBright = 10;
  // The upper limit stops at 0 for low bright levels: bright 100 with display 40 gives dim 40, 30
  // with 40 gives 20, and 5 with 40 gives 0.
  const auto dim = static_cast<std::uint8_t>(std::clamp<int>(displayLevel, 0, std::max(0, buttonLevel - kDimBelowBright)));
  return SendToPanel(session, kIllumination, ipAddress, port, {2, kBrightKey, buttonLevel, kDimKey, dim});
}

}  // namespace lx::panel
