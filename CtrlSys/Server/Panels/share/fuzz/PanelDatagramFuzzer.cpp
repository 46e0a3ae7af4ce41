// Arbitrary datagrams through the panel decoder, and what it accepts through the panel-object
// base (GPI inputs, version replies, presses) and back through the encoder.
#include <cstddef>
#include <cstdint>

#include "PanelMessage.h"
#include "PanelObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lx::panel::LxPanelMsg msg;
  if (lx::panel::DecodeDatagram({data, size}, msg) != lx::panel::DecodeResult::kMessage) return 0;
  lx::panel::CLx470xPanel panel;
  panel.DeliverMessage(msg);
  panel.GetVersionInfo();
  std::array<std::uint8_t, lx::panel::kMaxSendDatagram> buffer{};
  lx::panel::EncodeDatagram(msg, buffer);
  return 0;
}
