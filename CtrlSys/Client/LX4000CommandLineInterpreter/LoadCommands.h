// The commands that keep working on a timer after their run: SPIT (random takes on random
// physical levels through the system every 10 ms, for a time or without end) and LX4KVTLXPTCMP
// (at an interval, the names of the sources routed to the destinations of "dev_id_compare.txt"
// written as mnemonics of a name set).
#pragma once

#include <map>
#include <random>

#include "LX4000CommandLineInterpreter/CommandProcessor.h"

namespace lx::cli {

class CSpitCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  ~CSpitCommandProcessor() override;
  static constexpr std::chrono::milliseconds kPeriod{10};
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;
  bool IsComplete() override { return m_timer == 0; }

  // One tick: a message of random takes; the end once the duration has passed.
  void SendRandomTakes();

 private:
  void Stop();

  std::int32_t m_durationSeconds = 0;  // 0: without end
  std::int32_t m_perMessage = 1;
  std::optional<CommandTimers::Clock::time_point> m_end;
  std::uint32_t m_timer = 0;
  std::vector<EECPPhysLevelDims> m_levels;
  std::minstd_rand m_random;
};

class CLX4000VirtualXPTsCompare : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  ~CLX4000VirtualXPTsCompare() override;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;
  bool IsComplete() override { return false; }

  // One check: the wanted names from the file and the system, the changed ones posted.
  void CompareAndPost();

 private:
  std::map<std::int32_t, std::string> WantedNames();

  std::int32_t m_nameSet = 0;
  std::int32_t m_intervalSeconds = 0;
  std::uint32_t m_timer = 0;
  std::map<std::int32_t, std::string> m_posted;  // what the name set was last given
};

}  // namespace lx::cli
