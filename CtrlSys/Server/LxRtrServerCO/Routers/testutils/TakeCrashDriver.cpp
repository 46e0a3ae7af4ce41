// A router server in miniature for the kill test of its takes (VirtualTakeSite.h): several
// callers take by device as fast as they are answered, each on outputs of its own: "SENT <output>
// <input>" before a call and "ACK <output> <input>" once it answered the take made, one line a
// write. The test kills it at some moment and reads the level's files back.
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "Routers/testutils/VirtualTakeSite.h"

namespace {

using namespace virtual_take;

constexpr std::int32_t kCallers = 4;
constexpr std::int32_t kOutputsPerCaller = kPorts / kCallers;

void Say(const std::string& lines) {
  if (!lines.empty() && ::write(STDOUT_FILENO, lines.data(), lines.size()) < 0) ::_exit(3);
}

// Caller `part` takes the outputs of its own share in turn, one take a call.
void TakeForever(Site& site, std::int32_t part) {
  for (std::int32_t round = 0;; ++round) {
    const std::int32_t output = part * kOutputsPerCaller + round % kOutputsPerCaller + 1;
    const std::int32_t input = (round / kOutputsPerCaller + output) % kPorts + 1;
    const std::string pair = std::to_string(output) + " " + std::to_string(input) + "\n";
    Say("SENT " + pair);
    if (site.Take(input, output) == sLxSuccess) Say("ACK " + pair);
  }
}

}  // namespace

int main() {
  Site site;
  if (!site.Start(LX_VIRTUAL_PLUGIN)) return 2;
  std::vector<std::thread> callers;
  for (std::int32_t part = 0; part < kCallers; ++part) callers.emplace_back([&site, part] { TakeForever(site, part); });
  for (std::thread& caller : callers) caller.join();
}
