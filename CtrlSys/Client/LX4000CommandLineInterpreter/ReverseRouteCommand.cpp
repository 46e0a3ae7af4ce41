#include "LX4000CommandLineInterpreter/ReverseRouteCommand.h"

#include "LX4000CommandLineInterpreter/CommandLine.h"

namespace lx::cli {

std::vector<CPostRouteCommandProcessor::RouteTake> CReverseRouteCommandProcessorCollection::TakesFor(
    const std::vector<LxRtrNotifyData3>& changes) {
  std::vector<RouteTake> takes;
  for (const LxRtrNotifyData3& change : changes) {
    const std::optional<std::int32_t> input =
        IsKnownInput(change.ePortStatus) ? std::optional(change.lInput) : std::nullopt;
    std::optional<std::int32_t>& known = m_inputs[{change.lPhysLvlID, change.lOutput}];
    const bool switched = input && known != input;
    known = input;
    // Without a known input there is no port to route back to.
    if (!switched || IsWatched({change.lPhysLvlID, *input})) continue;
    if (*input != change.lOutput) takes.push_back({change.lPhysLvlID, change.lOutput, *input});
  }
  return takes;
}

std::string CReverseRouteCommandProcessor::Usage() {
  return UsageEntry("REVROUTE LEVELID OUTPUT", {"Cause an automatic reverse route on OUTPUT and LEVELID.",
                                                "\tLEVELID\tPhysical level ID", "\tOUTPUT\tOutput Number"});
}

bool CReverseRouteCommandProcessor::ParseArguments() {
  if (!HasArgument(2)) return ParseFailure("Not enough arguments for reverse route command.");
  const std::int32_t level = NumberOrUnset(1);
  if (level < 1) return ParseFailure("REVROUTE: bad level " + Argument(1) + ".");
  const std::int32_t output = NumberOrUnset(2);
  if (output < 0) return ParseFailure("REVROUTE: bad output " + Argument(2) + ".");
  CommandLine().ReverseRoutes().AddKey(level, output);
  ReadInput(level, output);
  return true;
}

void CReverseRouteCommandProcessor::ReadInput(std::int32_t level, std::int32_t output) {
  CEECPProtocolClient* client = CommandLine().GetClient();
  if (client == nullptr) return;
  std::vector<LxOutputXPT> inputs;
  LxStatus status = sLxFailed;
  if (FAILED(client->GetXPTForOutputs({{level, output}}, &inputs, &status)) || inputs.size() != 1) return;
  CommandLine().ReverseRoutes().SetKnownInput(
      {level, output}, IsKnownInput(inputs[0].eOutputStatus) ? std::optional(inputs[0].lInput) : std::nullopt);
}

bool CReverseRouteCommandProcessor::Execute() { return Watch(CommandLine().ReverseRoutes(), "REVROUTE"); }

}  // namespace lx::cli
