// Feeds arbitrary datagrams to the controller-status codec and to a server connector's request
// handling, as the UDP and serial servers would.
#include <cstddef>
#include <cstdint>

#include "Utilities/CtrlState/ServerConnector.h"
#include "Utilities/CtrlState/StatusProtocol.h"

namespace {

class Server : public LxControllerStateServerConnector {
 public:
  using LxControllerStateServerConnector::LxControllerStateServerConnector;
  void DoServerCommunications() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::ctrlstatus;
  const ByteView message(data, size);
  ReadFaultRecord(message);
  ReadStatusReply(message);
  ReadVerboseFaults(message);

  static LxControllerStateDatastore datastore(nullptr, "1,2");
  Server server(&datastore);
  Bytes reply;
  server.ProcessMessage(message, reply);
  datastore.ClearAllControllerFaults();
  return 0;
}
