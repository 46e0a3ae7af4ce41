// RTREMULATE: this program as an LXEP router for tests. The levels of the command line (groups
// of six numbers) are emulated with a crosspoint table each and served on the router port (TCP
// and UDP 5194) on a thread of their own until the program stops; the trace of the requests is
// printed on the main thread.
#pragma once

#include <memory>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandProcessor.h"
#include "LxRouterEmulator/EmulatedLevels.h"

namespace lx::cli {

class CRtrEmulateCmd : public CLX4000CommandProcessor {
 public:
  CRtrEmulateCmd(const TokenList& tokens, std::size_t keywordIndex, CLX4000CommandLine& commandLine,
                 ParseMessages& parseMessages);
  // Stops serving and closes every connection.
  ~CRtrEmulateCmd() override;

  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;
  // Serves until the program stops; a router that could not be started has nothing to wait for.
  bool IsComplete() override;

  // The levels of the groups that the parse step read, in command-line order.
  const std::vector<emulator::EmulatedLevel>& Levels() const { return m_levels; }

 private:
  class Serving;

  std::vector<emulator::EmulatedLevel> m_levels;
  std::unique_ptr<Serving> m_serving;
};

}  // namespace lx::cli
