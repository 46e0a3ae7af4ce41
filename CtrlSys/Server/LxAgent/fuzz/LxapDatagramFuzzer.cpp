// Any datagram through the agent protocol's reader and the handlers that take requests from
// anyone (image names, service states), against a table over a fake machine; no
// socket is opened, so replies go nowhere. The same bytes go through the discovery decoder and,
// as a command line, through the splitting of commands into words.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "Server/LxAgent/AgentCommands.h"
#include "Server/LxAgent/AgentProtocol.h"
#include "Server/LxAgent/ProcessTable.h"
#include "Utilities/Discovery/DiscoveryMessages.h"

namespace {

struct NoMachine final : lx::agent::IMachineProcesses {
  std::optional<std::vector<std::int32_t>> ListProcessIds() override { return std::vector<std::int32_t>{}; }
  std::optional<std::string> ProgramPath(std::int32_t) override { return std::nullopt; }
  bool OfThisInstall(std::int32_t) override { return false; }
  bool Kill(std::int32_t) override { return false; }
  lx::ServiceControlResult ShutDown(lx::HostShutdown) override { return lx::ServiceControlResult::Failed("fuzzing"); }
};

struct NoServices final : lx::IServiceControl {
  bool IsServiceRunning(const std::string& name) override { return name.size() % 2 == 0; }
  lx::ServiceControlResult StartService(const std::string&) override { return lx::ServiceControlResult::Failed("x"); }
  lx::ServiceControlResult StopService(const std::string&) override { return lx::ServiceControlResult::Failed("x"); }
  lx::ServiceControlResult RestartService(const std::string&) override { return lx::ServiceControlResult::Failed("x"); }
};

// Built once: with remote control off (the default settings) every request a datagram can make
// only reads, so no input leaves anything behind for the next.
struct Agent {
  NoServices services;
  lx::agent::ProcessTable table{{}, std::make_unique<NoMachine>(), nullptr};
  lx::agent::AgentProtocol protocol{{}, table, services, nullptr};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Agent agent;
  const std::string_view datagram(reinterpret_cast<const char*>(data), size);
  agent.protocol.HandleDatagram(datagram, {0x7F000001, 7000});
  lx::discovery::DecodeDatagram(std::span(data, size));
  if (const auto words = lx::agent::SplitCommandLine(datagram)) {
    std::size_t characters = 0;
    for (const std::string& word : *words) characters += word.size();
    if (words->empty() || characters > datagram.size()) std::abort();
  }
  return 0;
}
