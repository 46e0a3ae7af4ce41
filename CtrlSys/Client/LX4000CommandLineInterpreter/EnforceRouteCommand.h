// ENFORCE LEVELID SAFE_INPUT: a source may reach only one output of a physical level at a time.
// When an input is switched to an output, every other output of the level that still carries
// that input is switched to the level's safe input. It keeps working until the program stops.
#pragma once

#include <map>
#include <optional>

#include "LX4000CommandLineInterpreter/PostRouteCommandProcessor.h"

namespace lx::cli {

// One level's enforcement: its safe input and the input each of its outputs carries as last
// read or announced (none while unknown: a read that failed, or a change without a known input).
struct EnforcementRecord {
  struct Output {
    std::int32_t port = 0;
    std::optional<std::int32_t> input;
  };
  std::int32_t level = 0;
  std::int32_t safeInput = 0;
  std::vector<Output> outputs;  // ascending by port
};

// The run's one ENFORCE sink: the enforcement record of every level, the first given for a
// level holding.
class CEnforceRouteCommandProcessorCollection : public CPostRouteCommandProcessor {
 public:
  explicit CEnforceRouteCommandProcessorCollection(CLX4000CommandLine& commandLine)
      : CPostRouteCommandProcessor(commandLine, "enforce") {}
  void AddRecord(const EnforcementRecord& record) { m_records.emplace(record.level, record); }

 protected:
  std::vector<RouteTake> TakesFor(const std::vector<LxRtrNotifyData3>& changes) override;

 private:
  std::map<std::int32_t, EnforcementRecord> m_records;
};

class CEnforceRouteCommandProcessor : public CPostRouteCommand {
 public:
  using CPostRouteCommand::CPostRouteCommand;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  // The level's outputs with the inputs they carry now.
  bool ReadOutputs(CEECPProtocolClient& client);
  void ReadInputs(CEECPProtocolClient& client, std::size_t first, std::size_t count);

  EnforcementRecord m_record;
};

}  // namespace lx::cli
