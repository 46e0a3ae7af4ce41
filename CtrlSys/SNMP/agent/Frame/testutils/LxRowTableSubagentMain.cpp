// LxRowTableSubagent (built for the tests, not installed): a subagent that serves one table whose
// rows managers create (1.3.6.1.4.1.32473.3.99.1.3.1: column 3 an address, column 4 a label of
// at most 8 characters, column 7 the row status) and prints every row change it is told of.
#include <cstdio>

#include "Frame/AgentProgram.h"
#include "Frame/AgentSettings.h"
#include "Frame/SubagentRuntime.h"

namespace {

using namespace lx::snmp;

const Oid kRoot{1, 3, 6, 1, 4, 1, 32473, 3, 99, 1};

void PrintChange(std::uint32_t index, const TableRow* row) {
  if (!row) {
    std::printf("row %u destroyed\n", index);
  } else {
    const auto a = static_cast<std::uint32_t>(row->values.at(3).number);
    std::printf("row %u status %lld address %u.%u.%u.%u label \"%s\"\n", index, static_cast<long long>(row->status),
                a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF, row->values.at(4).text.c_str());
  }
  std::fflush(stdout);
}

bool Run(const std::atomic<bool>& running) {
  MibRegion region(kRoot);
  region.AddRowTable({Append(kRoot, {3, 1}),
                      7,
                      {{3, MibValue::IpAddress(0), {}},
                       {4, MibValue::String(""), [](const MibValue& v) { return v.text.size() <= 8; }}},
                      "row",
                      PrintChange});
  SubagentRuntime runtime({"LxRowTableSubagent", Append(kRoot, {9}), "Row table test subagent"});
  runtime.AddRegion(region, "lxRowTableGroup");
  const std::string store = StoreFolder();
  if (!runtime.Start(store, AgentXSocket(store))) return CannotServe("The SNMP library could not start");
  runtime.Run(running);
  runtime.Shutdown();
  return true;
}

}  // namespace

int main(int argc, char** argv) { return RunAgentProgram("LxRowTableSubagent", argc, argv, Run); }
