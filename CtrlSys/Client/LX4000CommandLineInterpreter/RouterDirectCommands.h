// The takes that go straight to one router over LXEP (the address of --RIP:, TCP 5194),
// bypassing the controller: RTAKE (one take) and RANGETAKE (a numbered series of takes packed
// several to a message, timed).
#pragma once

#include "LX4000CommandLineInterpreter/CommandProcessor.h"
#include "Utilities/LxepRouter/LxepRouterMessages.h"

namespace lx::cli {

class CRouterTakeCommand : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;

 protected:
  // Sends `takes` and reports each one that failed or got no answer in the error list; counts
  // the others. True when every take was done.
  bool SendTakes(CEnetConnLxepRtr& router, const std::vector<lxeprtr::TakeRecord>& takes);
};

class CRtrTakeCmdProcessor : public CRouterTakeCommand {
 public:
  using CRouterTakeCommand::CRouterTakeCommand;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  std::int32_t m_level = -1;
  std::int32_t m_srcPort = -1;
  std::int32_t m_dstPort = -1;
};

class CRtrRangeTakeCmd : public CRouterTakeCommand {
 public:
  using CRouterTakeCommand::CRouterTakeCommand;
  // The longest series one command sends.
  static constexpr std::int32_t kMaxCount = 1 << 20;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  std::int32_t m_level = -1;
  std::int32_t m_firstSrc = -1;
  std::int32_t m_firstDst = -1;
  std::int32_t m_count = -1;
  std::int32_t m_perMessage = 1;
  bool m_reverse = false;
};

}  // namespace lx::cli
