// REVROUTE LEVELID OUTPUT: an automatic reverse route for a watched output. When input I is
// switched to the watched output O, input O is switched to output I on the same level. It keeps
// working until the program stops.
#pragma once

#include "LX4000CommandLineInterpreter/PostRouteCommandProcessor.h"

namespace lx::cli {

// The run's one REVROUTE sink, watching the outputs of every REVROUTE of the run. A change whose
// input is itself a watched output makes no take, so two watched outputs never answer each
// other's reverse routes.
class CReverseRouteCommandProcessorCollection : public CPostRouteCommandProcessor {
 public:
  explicit CReverseRouteCommandProcessorCollection(CLX4000CommandLine& commandLine)
      : CPostRouteCommandProcessor(commandLine, "reverse") {}

 protected:
  std::vector<RouteTake> TakesFor(const std::vector<LxRtrNotifyData3>& changes) override;
};

class CReverseRouteCommandProcessor : public CPostRouteCommand {
 public:
  using CPostRouteCommand::CPostRouteCommand;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;
};

}  // namespace lx::cli
