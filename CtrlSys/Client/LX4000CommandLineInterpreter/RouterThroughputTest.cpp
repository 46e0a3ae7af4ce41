#include "LX4000CommandLineInterpreter/RouterThroughputTest.h"

#include <algorithm>
#include <iomanip>
#include <limits>
#include <map>
#include <random>
#include <sstream>

#include "Platform/Sys/TickCount.h"

namespace lx::cli {

namespace {

constexpr std::uint32_t kRouterTimeoutMs = 2000;
constexpr double kFramesPerSecond = 29.97;

}  // namespace

double CRouterThroughputTest::Result::TakesPerSecond() const {
  if (elapsedMs == 0) return std::numeric_limits<double>::infinity();
  return static_cast<double>(total) * 1000.0 / elapsedMs;
}

std::string CRouterThroughputTest::Usage() {
  return UsageEntry("RTRTEST LEVEL", {"Tests the physical level LEVEL for throughput performance",
                                      "\tLEVEL\tPhysical level to test"});
}

bool CRouterThroughputTest::ParseArguments() {
  if (!HasArgument(1)) return ParseFailure("Not enough arguments for router test command.");
  m_level = NumberArgument(1);
  if (m_level < 0) return ParseFailure("RTRTEST: bad level " + Argument(1) + ".");
  return true;
}

bool CRouterThroughputTest::Execute() {
  CEnetConnLxepRtr* router = CommandLine().GetRouterConnection();
  if (router == nullptr) return RunFailure("RTRTEST: no router connection.");
  std::vector<lxeprtr::PartitionEntry> partitions;
  CEnetConnLxepStatus status;
  if (!router->GetRtrPartitionInfo(partitions, status, kRouterTimeoutMs)) {
    std::string reason;
    GetStatusText(status, reason);
    return RunFailure("RTRTEST: the router did not tell its levels: " + reason);
  }
  const auto part = std::find_if(partitions.begin(), partitions.end(), [this](const lxeprtr::PartitionEntry& p) {
    return p.level == static_cast<std::uint32_t>(m_level);
  });
  if (part == partitions.end()) {
    Out() << FormatTable({});
    return RunFailure("RTRTEST: the router has no level " + std::to_string(m_level) + ".");
  }
  if (part->lastInput < part->firstInput || part->lastOutput < part->firstOutput) {
    return RunFailure("RTRTEST: the router reports level " + std::to_string(m_level) + " without inputs or outputs.");
  }
  std::minstd_rand random(GetTickCount());
  std::uniform_int_distribution<std::uint32_t> input(0, part->lastInput - part->firstInput);
  std::uniform_int_distribution<std::uint32_t> output(0, part->lastOutput - part->firstOutput);
  std::vector<Result> runs;
  bool allAnswered = true;
  for (std::uint32_t size = 1; size <= kLargestMessage && !CommandLine().ShutdownRequested(); ++size) {
    Out() << "Testing messages with " << size << " takes per message.\n" << std::flush;
    std::vector<lxeprtr::TakeRecord> takes;
    for (std::uint32_t i = 0; i < size; ++i) {
      const std::uint32_t source = input(random) + part->ctrlrFirstInput;
      takes.push_back({part->level, 0, source, output(random) + part->ctrlrFirstOutput});
    }
    const std::uint32_t start = GetTickCount();
    for (std::uint32_t m = 0; m < kMessagesPerSize; ++m) {
      std::vector<std::uint32_t> results;
      std::uint32_t marker = 0;
      allAnswered = router->PerformTake(takes, results, marker, status, kRouterTimeoutMs) && allAnswered;
    }
    runs.push_back({size, kMessagesPerSize * size, GetTickCount() - start});
  }
  Out() << FormatTable(runs);
  if (!allAnswered) return RunFailure("RTRTEST: some messages of the test got no answer.");
  return true;
}

std::string CRouterThroughputTest::FormatTable(const std::vector<Result>& runs) {
  std::map<double, Result> ordered;
  for (const Result& run : runs) ordered.emplace(run.TakesPerSecond(), run);
  std::ostringstream table;
  table << "Msg Size  Total   Time(ms)  Takes/Second  Takes/Frame\n";
  for (const auto& [rate, run] : ordered) {
    table << std::setw(10) << run.perMessage << std::setw(8) << run.total << std::setw(10) << run.elapsedMs
          << std::setw(14) << rate << std::setw(14) << rate / kFramesPerSecond << '\n';
  }
  return table.str();
}

}  // namespace lx::cli
