// The tieline monitor on a configuration made of arbitrary rows (the control database is
// outside input): loading, path reservation, crosspoint reports and the full pass must neither
// crash nor read out of bounds, whatever the rows say.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TielineTestSite.h"
#include "Utilities/Core/testutils/FuzzerOptions.h"

namespace {

using namespace lx::tieline;
using namespace lx::tieline::test;

// Reads the input as small numbers; 0 once it is used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::int32_t Next(std::int32_t range, std::int32_t offset = 0) {
    const std::int32_t v = m_at < m_size ? m_data[m_at] : 0;
    ++m_at;
    return v % range + offset;
  }
  bool Done() const { return m_at >= m_size; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

// The configuration of every input: three levels with their source devices and free sources,
// built once per process, and the rows the input gives. Every input's rows are freed at its end
// and no table outgrows what it reserved here: an input that left an allocation behind would
// have libFuzzer run it again to look for a leak.
class Configuration {
 public:
  Configuration() {
    AddLevels(m_config, 3);
    m_config.tielines.reserve(5);
    m_config.groups.reserve(2);
    for (IntTable* table : InputTables()) table->reserve(12);
    for (const char* name : {"CLEAN_SWITCH_ON_PHYSLVLS", "AUTO_FREESRC", "STATUS_PLACE_HOLDERS"}) m_config.params[name];
  }

  FakeConfig& Of(Bytes& b) {
    FakeConfig& c = m_config;
    for (int t = b.Next(6); t > 0; --t) {
      const std::int32_t id = b.Next(8, -1);
      c.tielines.push_back({id, "T"});
      c.upstream.push_back({id, b.Next(5), b.Next(40), b.Next(3)});
      c.downstream.push_back({id, b.Next(5), b.Next(40), b.Next(3)});
    }
    for (int p = b.Next(6); p > 0; --p) {
      c.paths.push_back({b.Next(8), b.Next(5), b.Next(3), b.Next(5), b.Next(3), 1, b.Next(13, -1)});
    }
    for (int d = b.Next(12); d > 0; --d) {
      c.details.push_back({b.Next(8), b.Next(3), b.Next(8, -1), b.Next(8, -1), b.Next(5), b.Next(40), b.Next(40),
                           b.Next(5, -1)});
    }
    if (b.Next(2) != 0) {
      c.groups = {{1, "G"}, {b.Next(3), "H"}};
      for (int g = b.Next(6); g > 0; --g) c.bindings.push_back({b.Next(3), b.Next(8, -1), b.Next(4)});
      for (int e = b.Next(3); e > 0; --e) c.embedded.push_back({b.Next(8, -1), b.Next(40)});
    }
    std::string& clean = c.params["CLEAN_SWITCH_ON_PHYSLVLS"];
    clean.clear();  // at most 4 characters: no allocation
    for (int k = b.Next(5); k > 0; --k) clean += static_cast<char>(b.Next(64, ' '));
    c.params["AUTO_FREESRC"] = b.Next(2) ? "1" : "0";
    c.params["STATUS_PLACE_HOLDERS"] = b.Next(2) ? "1" : "0";
    return c;
  }

  // The input's rows go; the fixed ones and every table's capacity stay.
  void EndInput() {
    for (IntTable* table : InputTables()) table->clear();
    m_config.tielines.clear();
    m_config.groups.clear();
  }

 private:
  std::array<IntTable*, 6> InputTables() {
    return {&m_config.upstream, &m_config.downstream, &m_config.paths, &m_config.details, &m_config.bindings,
            &m_config.embedded};
  }

  FakeConfig m_config;
};

// Made before the first input runs, so that its tables are not taken for that input's leak.
Configuration& Shared() {
  static Configuration configuration;
  return configuration;
}

// No one reads the log of a run. Its mode comes from the input, as a log's mode is set by its
// operator: the monitor puts together the lines up to that level, and none above it.
class DroppedLog final : public CTielineLog {
 public:
  explicit DroppedLog(LxLocalLogMode mode) : m_mode(mode) {}
  void Write(LxLocalLogMode, std::string_view) override {}
  bool Keeps(LxLocalLogMode level) const override { return level <= m_mode; }

 private:
  const LxLocalLogMode m_mode;
};

// The input drives every cycle: no background task, its first pass run within the start-up.
MonitorTiming Driven() {
  MonitorTiming t = Site::Quiet();
  t.backgroundTask = false;
  return t;
}

// Starts a monitor on the configuration and runs the rounds the rest of the input gives.
void Run(FakeConfig& config, Bytes& b) {
  DroppedLog log(static_cast<LxLocalLogMode>(b.Next(llmLxVerboseDebug + 1)));  // none when the input is used up
  const ComPtr<FakeRouter> router = MakeComObject<FakeRouter>();
  CLxTielineMonitor monitor(log, Driven());
  monitor.Initialize(router.Get(), config, false);
  for (int round = 0; round < 4 && !b.Done(); ++round) {
    std::vector<TielinePathRequest> requests;
    for (int r = b.Next(3); r > 0; --r) {
      requests.push_back({b.Next(4), 0, round, b.Next(5), b.Next(3), b.Next(40), b.Next(5), b.Next(3), b.Next(40)});
    }
    std::vector<TielinePathRsp> hops;
    monitor.ReserveTielinePaths(requests, hops);
    for (int x = b.Next(6); x > 0; --x) {
      router->Route(b.Next(5), b.Next(40), b.Next(40), static_cast<LxStatus>(b.Next(3) == 0 ? 28 : 0));
    }
    router->Deliver();
    monitor.RunCycle(b.Next(2) != 0);
  }
}

}  // namespace

// One input builds a whole monitor and runs its passes, reaching thousands of features: the
// entropic schedule's bookkeeping over them (a frequency update per feature per input) took a
// quarter of each run, more than the monitor's own start-up. It is turned off; the coverage that a
// run reaches in the same time is no less without it.
// Each input's start-up makes and frees some hundreds of blocks, and the address sanitizer takes
// the stack of every allocation and every free: at its default depth of 30 frames that was a fifth
// of a run. Two frames name the allocating function and its caller; every fault is still found,
// and an input that fails is run again with ASAN_OPTIONS=malloc_context_size=30 for whole stacks.
extern "C" const char* __asan_default_options() { return "malloc_context_size=2"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  lx::testutils::PrependFuzzerOptions(argc, argv, {"-entropic=0"});
  Shared();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes b(data, size);
  Run(Shared().Of(b), b);
  Shared().EndInput();
  return 0;
}
