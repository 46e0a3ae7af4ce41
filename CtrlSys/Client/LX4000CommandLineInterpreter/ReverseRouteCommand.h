// REVROUTE LEVELID OUTPUT: an automatic reverse route for a watched output. When input I is
// switched to the watched output O, input O is switched to output I on the same level. It keeps
// working until the program stops.
#pragma once

#include <map>
#include <optional>

#include "LX4000CommandLineInterpreter/PostRouteCommandProcessor.h"

namespace lx::cli {

// The run's one REVROUTE sink, watching the outputs of every REVROUTE of the run. A change whose
// input is itself a watched output makes no take, so two watched outputs never answer each
// other's reverse routes. Only a switch is answered: a crosspoint the output was known to carry
// already (as read when its command was parsed, or as the last change told) is a router's
// reading of it, or a change told again, and makes no take.
class CReverseRouteCommandProcessorCollection : public CPostRouteCommandProcessor {
 public:
  explicit CReverseRouteCommandProcessorCollection(CLX4000CommandLine& commandLine)
      : CPostRouteCommandProcessor(commandLine, "reverse") {}
  // The input a watched output carries, as read (none when the read failed).
  void SetKnownInput(const Key& key, std::optional<std::int32_t> input) { m_inputs[key] = input; }

 protected:
  std::vector<RouteTake> TakesFor(const std::vector<LxRtrNotifyData3>& changes) override;

 private:
  std::map<Key, std::optional<std::int32_t>> m_inputs;
};

class CReverseRouteCommandProcessor : public CPostRouteCommand {
 public:
  using CPostRouteCommand::CPostRouteCommand;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  // The input the watched output carries now, for its collection.
  void ReadInput(std::int32_t level, std::int32_t output);
};

}  // namespace lx::cli
