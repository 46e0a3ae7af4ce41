// The router's replies as any bytes on the line: every reader of the diagnostic link, and the
// console's poll, gives a result or a message, never a read past its reply.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OmniDiag/Core/ConsoleTerminal.h"
#include "OmniDiag/Core/DiagnosticCommPort.h"
#include "Utilities/Comm/fuzz/FuzzLine.h"

namespace {

using namespace lx::omnidiag;

struct QuietSink : IMessageSink {
  void Show(const std::string&, const std::string&, MessageIcon) override {}
  bool Ask(const std::string&, const std::string&) override { return false; }
};

// Each read takes the replies it wants from what is left of the line.
void ReadEverything(DiagnosticCommPort& port, IMessageSink& sink) {
  std::uint8_t a = 0, b = 0;
  port.ReadProductId(a, b);
  std::vector<VersionEntry> versions;
  port.ReadSoftwareVersions(versions);
  HealthRecord health;
  port.ReadHealth(health);
  std::vector<bool> fans;
  port.ReadFans(fans, 0);
  CardRecord card;
  port.ReadCardInfo(card);
  port.ReadCardAddress(a);
  SerialParameters serial;
  port.ReadSerialParameters(serial);
  std::vector<EthernetRecord> ethernet;
  port.ReadEthernet(ethernet);
  ScrambleTables scramble;
  port.ReadScramble(scramble);
  Partitions partitions;
  port.ReadPartitions(partitions);
  PortTypes ports{false, 0, std::vector<std::uint8_t>(300, 0)};
  port.ReadPortTypes(ports);
  port.Take(1, 2, 3);
  std::vector<int> sources;
  port.ReadCrosspoints(0, 0, 70, sources, 0);
  Expansion expansion;
  port.ReadExpansion(expansion);
  ConsoleTerminal console(port, sink);
  console.Poll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lx::fuzz::Source source(data, size);
  QuietSink sink;
  lx::fuzz::FuzzLine<DiagnosticCommPort> port(source, sink);
  ReadEverything(port, sink);
  return 0;
}
