// Feeds arbitrary datagrams to the controller-status codec and to a server connector's request
// handling, as the UDP and serial servers would, and the same bytes as a serial line's input to
// the serial message reader, in pieces of arbitrary sizes and with reads that fail.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Utilities/CtrlState/SerialConnectors.h"
#include "Utilities/CtrlState/ServerConnector.h"
#include "Utilities/CtrlState/StatusProtocol.h"

namespace {

using namespace lx::ctrlstatus;

class Server : public LxControllerStateServerConnector {
 public:
  using LxControllerStateServerConnector::LxControllerStateServerConnector;
  void DoServerCommunications() override {}
};

// A serial line whose input is the fuzz data. Each read takes one byte that picks how many
// bytes it delivers (0: the read fails, as on a line that hung up); once the data is used up
// the line is quiet.
class FuzzLine : public SerialComm {
 public:
  explicit FuzzLine(ByteView data) : m_data(data) {}
  bool ReceiveWithTimeout(std::uint8_t* buffer, std::size_t count, std::size_t& received, std::uint32_t,
                          bool) override {
    received = 0;
    if (Used()) return true;
    const std::size_t pick = m_data[m_at++] % 40;
    if (pick == 0) return false;
    received = std::min({count, pick, m_data.size() - m_at});
    std::memcpy(buffer, m_data.data() + m_at, received);
    m_at += received;
    return true;
  }
  void DiscardInput(std::uint32_t) override {}
  bool Used() const { return m_at >= m_data.size(); }

 private:
  ByteView m_data;
  std::size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView message(data, size);
  ReadFaultRecord(message);
  ReadStatusReply(message);
  ReadVerboseFaults(message);

  static LxControllerStateDatastore datastore(nullptr, "1,2");
  Server server(&datastore);
  Bytes reply;
  server.ProcessMessage(message, reply);
  if (reply.size() > kMaxDatagram) __builtin_trap();

  FuzzLine line(message);
  Bytes read;
  while (!line.Used()) {
    if (ReadSerialStatusMessage(line, read) != SerialReadResult::Message) continue;
    if (read.size() < kHeaderSize || read.size() > kMaxDatagram || WordAt(read, 8) != read.size()) __builtin_trap();
    server.ProcessMessage(read, reply);
  }
  datastore.ClearAllControllerFaults();
  return 0;
}
