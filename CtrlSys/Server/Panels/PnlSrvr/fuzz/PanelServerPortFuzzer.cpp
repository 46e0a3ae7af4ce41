// Arbitrary bytes on the panel-server port: the framing cuts them into requests, each handled
// by the port's connection object in front of a panel server that has not started (so requests
// reach every branch without panels or sockets). The database-change request is left out: it
// reloads the configuration database, which is not what is fuzzed here.
#include <cstddef>
#include <cstdint>

#include "PanelServer.h"
#include "PanelServerPort.h"
#include "Utilities/LxepServer/LxepReceiveBuffer.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

class StandbyController final : public lx::panel::IControllerState {
 public:
  bool IsActive() override { return false; }
  void PostDroppedPanel(std::int32_t) override {}
  void ClearDroppedPanel(std::int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CLogFileManager2 log;
  static StandbyController controller;
  static lx::panel::PanelModelRegistry models;
  static lx::panel::CPanelServer server(log, controller, models);
  lx::panel::CLxepPanelServerProtocol protocol(server);
  lx::lxep::LxepReceiveBuffer buffer(lx::panel::kPanelServerProtocolId, 4096);
  buffer.Feed({data, size});
  std::vector<std::uint8_t> bytes;
  while (buffer.Next(bytes) == lx::lxep::LxepReceiveBuffer::Result::kMessage) {
    lx::lxep::LxepMessage message(bytes);
    if (message.Code() != lx::panel::kDatabaseChanged) protocol.ProcessMessage(message);
  }
  return 0;
}
