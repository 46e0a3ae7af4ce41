// RTRTEST: how fast one router (the address of --RIP:) accepts takes over LXEP when they are
// packed 1 to 510 to a message; prints a table of the runs ordered by takes per second.
#pragma once

#include "LX4000CommandLineInterpreter/RouterDirectCommands.h"

namespace lx::cli {

class CRouterThroughputTest : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static constexpr std::uint32_t kLargestMessage = 510;
  static constexpr std::uint32_t kMessagesPerSize = 17;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

  // One size's run: takes per message, takes sent and milliseconds.
  struct Result {
    std::uint32_t perMessage = 0;
    std::uint32_t total = 0;
    std::uint32_t elapsedMs = 0;
    double TakesPerSecond() const;
  };
  // The table: ordered by takes per second, a run whose rate equals one already there left out.
  static std::string FormatTable(const std::vector<Result>& runs);

 private:
  std::int32_t m_level = 0;
};

}  // namespace lx::cli
