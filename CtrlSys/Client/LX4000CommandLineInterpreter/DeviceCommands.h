// The everyday device commands: TAKE (all levels or one level pair), STATUS (what is on each
// level of a destination), LPR (lock, protect or release one level) and WAIT (a pause of the
// script that a stop signal ends).
#pragma once

#include <set>

#include "LX4000CommandLineInterpreter/CommandProcessor.h"

namespace lx::cli {

class CTakeOutcome;

class CTakeCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  // Reads the level and machine-control options; false for a level that is not known.
  bool ParseOptions();
  std::set<std::int32_t> LevelsTaken();
  bool ConfirmMade(CTakeOutcome& outcome);
  bool ReportRefusal(CTakeOutcome& outcome, const std::set<std::int32_t>& levels, std::int32_t status);
  std::string OnLevels(const std::set<std::int32_t>& levels);

  std::int32_t m_srcDevice = 0;
  std::int32_t m_dstDevice = 0;
  std::int32_t m_srcLevel = 0;
  std::int32_t m_dstLevel = 0;
  bool m_broadcast = false;
  bool m_sourceMaster = false;
};

class CXPTStatusCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  std::int32_t m_dstDevice = 0;
};

class CLPRCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  std::int32_t m_dstDevice = 0;
  std::int32_t m_level = 0;
  std::int32_t m_userId = 0;
  char m_operation = 'R';
};

class CWaitCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  std::int32_t m_durationMs = 0;
};

}  // namespace lx::cli
