// The memory window's commands against a scripted module: typed texts that are refused send
// nothing, words go to consecutive addresses, and a failed exchange says so.
#include <gtest/gtest.h>

#include <functional>

#include "KzmbDiag/Core/MemoryCommands.h"
#include "KzmbDiag/tests/ModuleBench.h"

namespace {

using lx::kzmbdiag::GridRows;
using lx::kzmbdiag::MemoryCommands;
using lx::kzmbdiag::testing::LineFault;

// The request code the tests count to tell whether a command got as far as the module.
constexpr std::uint8_t kMemoryCommand = 0x08;

// The base class is constructed first, so the document is already open on the module when the
// commands are built on it.
struct MemoryBench : lx::kzmbdiag::testing::ModuleBench {
  using ModuleBench::ModuleBench;
  // Puts a word straight into the module's memory, highest byte first and without any request:
  // 0x0000001A is stored as 00 00 00 1A.
  void Word(std::uint32_t at, std::uint32_t value) {
    const auto state = module.State();
    for (int i = 0; i < 4; ++i) {
      state->memory[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
  }
  MemoryCommands memory{doc};
};

TEST(MemoryCommands, RefusedTextsSendNothing) {
  struct Case {
    const char* name;
    std::function<bool(MemoryCommands&)> command;
    const char* message;
  };
  const Case cases[] = {
      {"read, no address", [](MemoryCommands& m) { return m.ReadOne("", true).has_value(); },
       "No address"},
      {"read, unaligned", [](MemoryCommands& m) { return m.ReadOne("1001", true).has_value(); },
       "Not a valid address"},
      {"write, no value", [](MemoryCommands& m) { return m.WriteOne("1000", "", true); },
       "No Value"},
      {"range, negative count",
       [](MemoryCommands& m) { return m.ReadRange("100", "-3").has_value(); },
       "The number of words to read must be between 0 and 16384."},
      {"range write, unaligned",
       [](MemoryCommands& m) { return m.WriteRange("102", {{"1"}}, true); },
       "Not a valid address"},
      {"write, beyond 32 bits",
       [](MemoryCommands& m) { return m.WriteOne("1000", "3000000000", false); },
       "\"3000000000\" does not fit in 32 bits (-2147483648 to 2147483647)."},
      {"range write, beyond 32 bits",
       [](MemoryCommands& m) { return m.WriteRange("100", {{"1", "100000000"}}, true); },
       "\"100000000\" does not fit in 32 bits (00000000 to ffffffff)."},
  };
  // Each case gets its own bench, so the one message and the request count belong to that command
  // alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBench bench;
    EXPECT_FALSE(c.command(bench.memory));
    EXPECT_EQ(bench.sink.messages, std::vector<std::string>{std::string("KzmbDiag: ") + c.message});
    // In the last case the first value, "1", is good and only the second needs 33 bits. Still
    // nothing is sent, so a range's texts are all checked before the first write.
    EXPECT_EQ(bench.module.CountOf(kMemoryCommand), 0u);
  }
}

TEST(MemoryCommands, SingleWordsAndRangesReachTheModule) {
  MemoryBench bench;
  bench.Word(0x1000, 0x0000001A);
  EXPECT_EQ(bench.memory.ReadOne("1000", true), "0000001a");
  EXPECT_EQ(bench.memory.ReadOne("1000", false), "26");
  // Decimal texts are signed and stored as two's complement, so -2 reads back in hex as fffffffe.
  ASSERT_TRUE(bench.memory.WriteOne("1004", "-2", false));
  EXPECT_EQ(bench.memory.ReadOne("1004", true), "fffffffe");

  // Ten words at 0x100 to 0x124 hold 1 to 10. The start is always hex and the count decimal; a
  // count of "10" read as hex would ask for 16 words.
  for (std::uint32_t i = 0; i < 10; ++i) bench.Word(0x100 + 4 * i, i + 1);
  const auto range = bench.memory.ReadRange("100", "10");
  ASSERT_TRUE(range);
  EXPECT_EQ(*range, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  const std::size_t sent = bench.module.CountOf(kMemoryCommand);
  // Zero words is a success with an empty list, not a refusal, which would be an empty optional
  // and compare unequal.
  EXPECT_EQ(bench.memory.ReadRange("100", "0"), std::vector<std::uint32_t>{});
  EXPECT_EQ(bench.module.CountOf(kMemoryCommand), sent);  // no words, no request

  // Texts shown in hex and written back as decimal take their leading decimal digits.
  const GridRows shown{{"0000001a", "00000002"}, {}};
  ASSERT_TRUE(bench.memory.WriteRange("200", shown, false));
  // Read as decimal, "0000001a" stops at the letter and gives 1, and "00000002" gives 2. The empty
  // second row adds no word.
  EXPECT_EQ(bench.memory.ReadRange("200", "2"), (std::vector<std::uint32_t>{1, 2}));
  // A single empty row makes the write return false, yet raises no message, as the next check
  // shows.
  EXPECT_FALSE(bench.memory.WriteRange("200", GridRows(1), true));  // nothing to write
  EXPECT_TRUE(bench.sink.messages.empty());
}

TEST(MemoryCommands, LineFaultsFailWithTheWindowsMessage) {
  // Both a silent module and a damaged reply must make all four commands fail.
  for (LineFault fault : {LineFault::kNoReply, LineFault::kBadChecksum}) {
    SCOPED_TRACE(static_cast<int>(fault));
    MemoryBench bench(fault);
    EXPECT_FALSE(bench.memory.ReadOne("0", true));
    EXPECT_FALSE(bench.memory.WriteOne("0", "1", true));
    EXPECT_FALSE(bench.memory.ReadRange("0", "3"));
    EXPECT_FALSE(bench.memory.WriteRange("0", {{"1", "2"}}, true));
    // Lower layers may add messages of their own about the line, so only those mentioning memory
    // are kept. One per command must remain, in call order; the range write has its own plural
    // wording.
    std::vector<std::string> own;
    for (const std::string& m : bench.sink.messages) {
      if (m.find("memory") != std::string::npos) own.push_back(m);
    }
    EXPECT_EQ(own, (std::vector<std::string>{"KzmbDiag: Unable to read the memory location.",
                                             "KzmbDiag: Unable to write the memory location.",
                                             "KzmbDiag: Unable to read the memory location.",
                                             "KzmbDiag: Unable to write the memory locations."}));
  }
}

}  // namespace
