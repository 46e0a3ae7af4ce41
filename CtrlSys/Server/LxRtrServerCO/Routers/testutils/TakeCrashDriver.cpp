// A router server in miniature for the kill test of its takes (VirtualTakeSite.h): several
// callers take by device as fast as they are answered, each on outputs of its own: "SENT <output>
// <input>" before a call and "ACK <output> <input>" once it answered the take made, one line a
// write. The test kills it at some moment and reads the level's files back. With the argument
// "virtual-outputs" the takes go onto the level's virtual outputs, which the server keeps in its
// own saved file.
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "Model/PersistentRtrPort.h"
#include "Routers/testutils/VirtualTakeSite.h"

namespace {

using namespace virtual_take;

constexpr std::int32_t kCallers = 4;

void Say(const std::string& lines) {
  if (!lines.empty() && ::write(STDOUT_FILENO, lines.data(), lines.size()) < 0) ::_exit(3);
}

// Caller `part` takes the outputs of its own share of `outputs` (from `first` on) in turn, one take
// a call, from the physical inputs.
void TakeForever(Site& site, std::int32_t part, std::int32_t first, std::int32_t outputs) {
  const std::int32_t perCaller = outputs / kCallers;
  for (std::int32_t round = 0;; ++round) {
    const std::int32_t output = first + part * perCaller + round % perCaller;
    const std::int32_t input = (round / perCaller + output) % kPorts + 1;
    const std::string pair = std::to_string(output) + " " + std::to_string(input) + "\n";
    Say("SENT " + pair);
    if (site.Take(input, output) == sLxSuccess) Say("ACK " + pair);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool virtualOutputs = argc > 1 && std::string(argv[1]) == "virtual-outputs";
  CPersistentRtrPort::SetFileEnabled(virtualOutputs);
  Site site(1, virtualOutputs ? kVirtualPorts : 0);
  if (!site.Start(LX_VIRTUAL_PLUGIN)) return 2;
  const std::int32_t first = virtualOutputs ? kPorts + 1 : 1;
  const std::int32_t outputs = virtualOutputs ? kVirtualPorts : kPorts;
  std::vector<std::thread> callers;
  for (std::int32_t part = 0; part < kCallers; ++part) {
    callers.emplace_back([&site, part, first, outputs] { TakeForever(site, part, first, outputs); });
  }
  for (std::thread& caller : callers) caller.join();
}
