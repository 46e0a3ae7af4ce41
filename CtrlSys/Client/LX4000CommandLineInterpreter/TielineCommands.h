// FREETL: frees one tieline for use elsewhere by deleting its reservation rows from the control
// database (with the administrative login). It changes no crosspoint.
// STATUSTL [--M]: lists the controller's tieline reservations; with --M it keeps running and
// prints every reservation change the controller announces.
// FREESRC LEVEL SAFE_INPUT: gives a physical level its safe input and starts the run's
// free-source tieline monitor, which routes that input onto tielines that feed nothing.
#pragma once

#include <vector>

#include "LX4000CommandLineInterpreter/CommandProcessor.h"
#include "LX4000CommandLineInterpreter/HandOverQueue.h"
#include "Utilities/EECP/LxTielineManagerItf.h"

namespace lx::cli {

class CFreeTielineCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  std::int32_t m_tieline = 0;
};

class CLxTielineStatusCmdProcessor : public CLX4000CommandProcessor, public CLxTielineChangeSubscriberItf {
 public:
  CLxTielineStatusCmdProcessor(const TokenList& tokens, std::size_t keywordIndex, CLX4000CommandLine& commandLine,
                               ParseMessages& parseMessages)
      : CLX4000CommandProcessor(tokens, keywordIndex, commandLine, parseMessages), m_batches(commandLine.Timers()) {}
  ~CLxTielineStatusCmdProcessor() override;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;
  bool IsComplete() override { return !m_monitor; }

  void TielineStatusChange(const std::vector<LxTielineStatus>& changes) override;

 private:
  void PrintChanges(const std::vector<std::vector<LxTielineStatus>>& batches);

  bool m_monitor = false;
  bool m_subscribed = false;
  // The change batches arrive on the client's thread and are printed on the main thread.
  CHandOverQueue<std::vector<LxTielineStatus>> m_batches;
};

class CTielineFreeSrcCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;
  // The monitor keeps working until the program stops.
  bool IsComplete() override { return false; }
};

}  // namespace lx::cli
