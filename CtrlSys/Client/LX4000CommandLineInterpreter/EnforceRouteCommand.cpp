/*
 * Keeps a source on one output of a level by turning each reported change into takes that send the
 * other outputs carrying it to the level's safe input. Each command parses its level and safe
 * input and loads the level's outputs with their current inputs, then Execute copies that record
 * into the run's one shared collection. TakesFor decides from the inputs cached there, not from a
 * fresh read, so a change must reach the cache even when it breaks nothing.
 */
#include "LX4000CommandLineInterpreter/EnforceRouteCommand.h"

#include <algorithm>

#include "LX4000CommandLineInterpreter/CommandLine.h"

namespace lx::cli {

// With safe input 1, output 5 carrying 9 and output 6 carrying 4, a change of output 6 to input 9
// gives one take, input 1 to output 5, and caches 9 for output 6.
std::vector<CPostRouteCommandProcessor::RouteTake> CEnforceRouteCommandProcessorCollection::TakesFor(
    const std::vector<LxRtrNotifyData3>& changes) {
  std::vector<RouteTake> takes;
  for (const LxRtrNotifyData3& change : changes) {
    const auto found = m_records.find(change.lPhysLvlID);
    if (found == m_records.end()) continue;
    EnforcementRecord& record = found->second;
    const std::optional<std::int32_t> input =
        IsKnownInput(change.ePortStatus) ? std::optional(change.lInput) : std::nullopt;
    // The safe input may sit on many outputs at once, so its arrival breaks nothing. A change
    // without a known input breaks nothing either, but still clears the output's cached input
    // below.
    const bool breaks = input && *input != record.safeInput;
    for (EnforcementRecord::Output& output : record.outputs) {
      if (breaks && output.input == input && output.port != change.lOutput) {
        takes.push_back({record.level, record.safeInput, output.port});
      }
      // An output switched to the safe input keeps its cached input until its own change comes.
      if (output.port == change.lOutput) output.input = input;
    }
  }
  return takes;
}

std::string CEnforceRouteCommandProcessor::Usage() {
  return UsageEntry("ENFORCE LEVELID SAFE_INPUT",
                    {"Forces the system to allow a source to be routed to only one output at a time.",
                     "\tLEVELID\tPhysical level ID", "\tSAFE_INPUT\tSafe input number to use when breaking a route"});
}

bool CEnforceRouteCommandProcessor::ParseArguments() {
  if (!HasArgument(2)) return ParseFailure("Not enough arguments for enforce route command.");
  m_record.level = NumberOrUnset(1);
  if (m_record.level < 1) return ParseFailure("ENFORCE: bad level " + Argument(1) + ".");
  m_record.safeInput = NumberOrUnset(2);
  CEECPProtocolClient* client = CommandLine().GetClient();
  return client == nullptr || ReadOutputs(*client);
}

bool CEnforceRouteCommandProcessor::ReadOutputs(CEECPProtocolClient& client) {
  std::vector<EECPPhysLevelDims> dims;
  if (client.GetPhysLevelDims(dims) != sLxSuccess) {
    return ParseFailure("ENFORCE: the physical level dimensions could not be read.");
  }
  const auto found = std::find_if(dims.begin(), dims.end(), [&](const EECPPhysLevelDims& d) { return d.lLevelID == m_record.level; });
  if (found == dims.end()) return ParseFailure("ENFORCE: no physical level " + Argument(1) + ".");
  // Worked out in 64 bits, since the difference of two 32-bit port numbers may not fit in 32.
  // Outputs 1 to 128 give 128; a last output below the first gives 0 or less, and the record then
  // has no outputs.
  const std::int64_t count = std::int64_t{found->lLastOutput} - found->lFirstOutput + 1;
  if (count > kMaxLevelOutputs) {
    return ParseFailure("ENFORCE: level " + Argument(1) + " reports " + std::to_string(count) + " outputs.");
  }
  // The counter is 64 bits wide so that it can pass the largest 32-bit port number and end the
  // loop.
  for (std::int64_t port = found->lFirstOutput; port <= found->lLastOutput; ++port) {
    m_record.outputs.push_back({static_cast<std::int32_t>(port), std::nullopt});
  }
  // The last block takes what is left: with blocks of 100, 250 outputs would be read as 100, 100
  // and 50.
  for (std::size_t first = 0; first < m_record.outputs.size(); first += CPostRouteCommandProcessor::kBlockSize) {
    ReadInputs(client, first, std::min(CPostRouteCommandProcessor::kBlockSize, m_record.outputs.size() - first));
  }
  return true;
}

void CEnforceRouteCommandProcessor::ReadInputs(CEECPProtocolClient& client, std::size_t first, std::size_t count) {
  CEnforceRouteCommandProcessorCollection& collection = CommandLine().EnforceRoutes();
  std::vector<LxRtrPort2> ports;
  for (std::size_t i = first; i < first + count; ++i) {
    // The keys go in ahead of the read, so a failed read still leaves the block's outputs among
    // the collection's keys.
    collection.AddKey(m_record.level, m_record.outputs[i].port);
    ports.push_back({m_record.level, m_record.outputs[i].port});
  }
  std::vector<LxOutputXPT> inputs;
  LxStatus status = sLxFailed;
  if (FAILED(client.GetXPTForOutputs(ports, &inputs, &status))) return;
  // An output whose read failed has no known input until its own change comes.
  for (std::size_t i = 0; i < count && i < inputs.size(); ++i) {
    if (IsKnownInput(inputs[i].eOutputStatus)) m_record.outputs[first + i].input = inputs[i].lInput;
  }
}

bool CEnforceRouteCommandProcessor::Execute() {
  CEnforceRouteCommandProcessorCollection& collection = CommandLine().EnforceRoutes();
  collection.AddRecord(m_record);
  return Watch(collection, "ENFORCE");
}

}  // namespace lx::cli
