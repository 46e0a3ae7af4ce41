// The Configuration window's commands against a scripted module: the software lines and the
// 10/100BaseT settings are read, a new address is written only after the operator agreed and
// counts as set only when the module reads it back, and line faults leave nothing half done.
#include <gtest/gtest.h>

#include <chrono>

#include "KzmbDiag/Core/ModuleConfiguration.h"
#include "KzmbDiag/tests/ModuleBench.h"

namespace {

using lx::kzmbdiag::AddressBytes;
using lx::kzmbdiag::ModuleConfiguration;
using lx::kzmbdiag::testing::LineFault;
using lx::kzmbdiag::testing::ModulePort;
using lx::kzmbdiag::testing::ModuleSoftware;
using namespace std::chrono_literals;

// Request codes by which the tests pick the network and reset requests out of what the module
// received.
constexpr std::uint8_t kNetworkCommand = 0x45, kResetCommand = 0x4E;

// The inherited document is open before config is built on it, because base classes are
// constructed first.
struct ConfigBench : lx::kzmbdiag::testing::ModuleBench {
  using ModuleBench::ModuleBench;
  ModuleConfiguration config{doc, 10ms};
};

TEST(ModuleConfiguration, ReadAllListsSoftwareAndTheLastRecordOfPortZero) {
  for (const bool descriptions : {false, true}) {
    SCOPED_TRACE(descriptions);
    ConfigBench bench;
    // The first two numbers choose the printed name: 0 with 1 gives APP0, 16 with 0 gives CPLD0,
    // 16 with 1 gives PLD0 and 17 with 1 gives PLD1. The flag gives the leading star. Empty texts
    // leave out their part of the line, and the description appears only when asked for.
    bench.module.State()->software = {
        {0, 1, true, "N", "", "D", {2, 1, 0, 3}},
        {17, 1, false, "LOGIC", "B", "", {1, 0, 0, 0}},
        {16, 0, false, "GLUE", "", "", {1, 1, 0, 0}},
        {16, 1, false, "IO", "", "", {1, 2, 0, 0}},
    };
    // Both records are for port 0, and the readout must hold the later one, 10.0.0.2.
    bench.module.State()->ports = {
        {0, 1, {10, 0, 0, 1}, {255, 0, 0, 0}},
        {0, 1, {10, 0, 0, 2}, {255, 255, 0, 0}},
    };
    const auto readout = bench.config.ReadAll(descriptions);
    const std::string first = std::string("*    APP0::2.1.0.3, N") + (descriptions ? ", Desc:D" : "");
    EXPECT_EQ(readout.versionLines,
              (std::vector<std::string>{first, "     PLD1::1.0.0.0, LOGIC, Rev:B",
                                        "     CPLD0::1.1.0.0, GLUE", "     PLD0::1.2.0.0, IO"}));
    EXPECT_EQ(readout.address, (AddressBytes{10, 0, 0, 2}));
    EXPECT_EQ(readout.mask, (AddressBytes{255, 255, 0, 0}));
    EXPECT_TRUE(bench.sink.messages.empty());
  }
}

TEST(ModuleConfiguration, ReadAllKeepsTheSoftwareWhenTheNetworkReadFails) {
  ConfigBench bench;
  // The module has software but no network record.
  bench.module.State()->software = {{0, 0, false, "B", "", "", {1, 2, 3, 4}}};
  // Failing to read the network settings does not discard the software lines already read; the
  // address merely stays at zeros.
  const auto readout = bench.config.ReadAll(false);
  EXPECT_EQ(readout.versionLines, std::vector<std::string>{"     BOOT0::1.2.3.4, B"});
  EXPECT_EQ(readout.address, (AddressBytes{0, 0, 0, 0}));
  ASSERT_FALSE(bench.sink.messages.empty());
  // Only the last message is compared, as the layers below may have reported the cause before it.
  EXPECT_EQ(bench.sink.messages.back(), "KzmbDiag: Unable to read the Ethernet settings.");
}

TEST(ModuleConfiguration, LineFaultsLeaveAnEmptyReadoutAndSayWhat) {
  struct Case {
    LineFault fault;
    bool errorShown;  // no reply shows only the tool's own line; a frame cut short after its
                      // header is a damaged one, told like a wrong checksum
  };
  for (const Case& c : {Case{LineFault::kNoReply, false}, Case{LineFault::kBadChecksum, true},
                        Case{LineFault::kShortFrame, true}}) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    ConfigBench bench(c.fault);
    bench.module.State()->software = {{0, 1, true, "N", "", "", {1, 0, 0, 0}}};
    bench.module.State()->ports = {{0, 1, {10, 0, 0, 1}, {255, 0, 0, 0}}};
    const auto readout = bench.config.ReadAll(false);
    EXPECT_TRUE(readout.versionLines.empty());
    EXPECT_EQ(readout.address, (AddressBytes{0, 0, 0, 0}));
    ASSERT_FALSE(bench.sink.messages.empty());
    EXPECT_EQ(bench.sink.messages.back(), "KzmbDiag: Unable to read the software versions.");
    // A damaged frame adds at least one message ahead of the tool's own line, while silence adds
    // none.
    EXPECT_EQ(bench.sink.messages.size() > 1, c.errorShown);
    // The software is read first, and its failure ends Read All before any network request goes
    // out.
    EXPECT_EQ(bench.module.CountOf(kNetworkCommand), 0u);
  }
}

// Write All writes port 0 and then asks for the reset that makes the module take it; a module
// that applies its settings only at its restart gets them so.
TEST(ModuleConfiguration, WriteAllWritesThePortThenOffersTheReset) {
  struct Case {
    const char* name;
    AddressBytes address, mask;
    std::deque<bool> answers;  // the reset question
    bool appliesAtRestart;
    bool result;
    std::size_t writes, resets;
    AddressBytes reportedAfter;
    std::string lastMessage;
  };
  const std::string invalid =
      "KzmbDiag: Unable to write IP data. IP address is invalid for 10/100 BaseT port.";
  const Case cases[] = {
      {"reset", {10, 0, 0, 5}, {0, 0, 0, 0}, {true}, false, true, 1, 1, {10, 0, 0, 5}, ""},
      {"reset declined", {10, 0, 0, 5}, {255, 0, 0, 0}, {false}, false, true, 1, 0, {10, 0, 0, 5}, ""},
      {"applied at the restart", {10, 0, 0, 5}, {0, 0, 0, 0}, {true}, true, true, 1, 1,
       {10, 0, 0, 5}, ""},
      {"applied at a restart declined", {10, 0, 0, 5}, {0, 0, 0, 0}, {false}, true, true, 1, 0,
       {10, 0, 0, 1}, ""},
      {"blank address", {0, 0, 0, 0}, {255, 0, 0, 0}, {true}, false, false, 0, 0, {10, 0, 0, 1},
       invalid},
      {"broadcast address", {255, 255, 255, 255}, {0, 0, 0, 0}, {true}, false, false, 0, 0,
       {10, 0, 0, 1}, invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigBench bench;
    bench.module.State()->ports = {{0, 1, {10, 0, 0, 1}, {255, 0, 0, 0}}};
    bench.module.State()->appliesNetworkAtRestart = c.appliesAtRestart;
    bench.sink.answers = c.answers;
    EXPECT_EQ(bench.config.WriteAll(c.address, c.mask), c.result);
    std::vector<std::vector<std::uint8_t>> writes;
    for (const auto& [code, data] : bench.module.Requests()) {
      // Network requests share one code, so the first data byte, 3, singles out the writes from
      // other requests such as reads.
      if (code == kNetworkCommand && data.at(0) == 3) writes.push_back(data);
    }
    ASSERT_EQ(writes.size(), c.writes);
    if (!writes.empty()) {
      std::vector<std::uint8_t> record{3, 0, 1};
      record.insert(record.end(), c.address.begin(), c.address.end());
      record.insert(record.end(), c.mask.begin(), c.mask.end());
      record.insert(record.end(), 4, 0);
      EXPECT_EQ(writes.front(), record);
    }
    // One question per write: a refused address must not lead to an offer of a reset.
    EXPECT_EQ(bench.sink.questions.size(), c.writes);  // the reset question, nothing else
    EXPECT_EQ(bench.module.CountOf(kResetCommand), c.resets);
    // Looks at the module's own state, so the result does not rest on what WriteAll claims.
    EXPECT_EQ(bench.module.State()->ports.at(0).address, c.reportedAfter);
    // An empty expected text stands for no message at all.
    EXPECT_EQ(bench.sink.messages.empty() ? "" : bench.sink.messages.back(), c.lastMessage);
  }
}

TEST(ModuleConfiguration, WriteAllOverAFaultyLineOffersNoReset) {
  for (LineFault fault : {LineFault::kNoReply, LineFault::kBadChecksum}) {
    SCOPED_TRACE(static_cast<int>(fault));
    ConfigBench bench(fault);
    // A yes is ready, so if the reset were offered by mistake it would be accepted and show up in
    // the reset count as well as in the questions.
    bench.sink.answers = {true};
    EXPECT_FALSE(bench.config.WriteAll({10, 0, 0, 5}, {255, 0, 0, 0}));
    EXPECT_TRUE(bench.sink.questions.empty());
    EXPECT_EQ(bench.module.CountOf(kResetCommand), 0u);
  }
}

}  // namespace
