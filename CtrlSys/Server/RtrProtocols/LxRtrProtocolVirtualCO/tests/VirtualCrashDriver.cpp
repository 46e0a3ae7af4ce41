// Makes takes on a persistent virtual level as fast as they are acknowledged, from several
// threads at once, until it is killed: "SENT <output> <input>" before a call and
// "ACK <output> <input>" once the call returned and its save was waited for, one line a write.
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "LxRtrProtocolVirtualCO/RtrProtocolVirt.h"
#include "VirtualCrashLevel.h"

namespace {

void Say(const std::string& lines) {
  if (!lines.empty() && ::write(STDOUT_FILENO, lines.data(), lines.size()) < 0) ::_exit(3);
}

// Thread `part` takes the outputs of its own share, `kTakesPerCall` a call.
void TakeForever(RtrProtocolVirt& device, std::int32_t part) {
  using namespace virtual_crash;
  for (std::int32_t round = 0;; ++round) {
    std::vector<LxShareRtrXPT> takes;
    std::string sent;
    for (std::int32_t i = 0; i < kTakesPerCall; ++i) {
      const std::int32_t output = part * kOutputsPerThread + (round * kTakesPerCall + i) % kOutputsPerThread + 1;
      const std::int32_t input = (round + output) % kInputs + 1;
      takes.push_back({kLevelNumber, 0, static_cast<std::uint32_t>(input), static_cast<std::uint32_t>(output)});
      sent += "SENT " + std::to_string(output) + " " + std::to_string(input) + "\n";
    }
    Say(sent);
    std::vector<LxStatus> statuses(takes.size(), sLxUnknownSWError);
    device.SetOutputXPTs(takes, statuses);
    if (!device.WaitForTakesSaved()) continue;
    std::string acked;
    for (std::size_t i = 0; i < takes.size(); ++i) {
      if (statuses[i] != sLxSuccess) continue;
      acked += "ACK " + std::to_string(takes[i].ulOutput) + " " + std::to_string(takes[i].ulInput) + "\n";
    }
    Say(acked);
  }
}

}  // namespace

int main() {
  RtrProtocolVirt device;
  device.AddLvl(virtual_crash::LevelInfo());
  std::vector<std::thread> threads;
  for (std::int32_t part = 0; part < virtual_crash::kThreads; ++part) {
    threads.emplace_back([&device, part] { TakeForever(device, part); });
  }
  for (std::thread& thread : threads) thread.join();
}
