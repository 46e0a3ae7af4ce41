#include "LX4000CommandLineInterpreter/ReverseRouteCommand.h"

#include "LX4000CommandLineInterpreter/CommandLine.h"

namespace lx::cli {

std::vector<CPostRouteCommandProcessor::RouteTake> CReverseRouteCommandProcessorCollection::TakesFor(
    const std::vector<LxRtrNotifyData3>& changes) {
  std::vector<RouteTake> takes;
  for (const LxRtrNotifyData3& change : changes) {
    // Without a known input there is no port to route back to.
    if (!IsKnownInput(change.ePortStatus) || IsWatched({change.lPhysLvlID, change.lInput})) continue;
    if (change.lInput != change.lOutput) takes.push_back({change.lPhysLvlID, change.lOutput, change.lInput});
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
  return true;
}

bool CReverseRouteCommandProcessor::Execute() { return Watch(CommandLine().ReverseRoutes(), "REVROUTE"); }

}  // namespace lx::cli
