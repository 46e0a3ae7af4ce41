// The emulated router's answers, in process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "LxRouterEmulator/EmulatedLevels.h"
#include "LxRouterEmulator/RtrXptEmulator.h"
#include "Utilities/Comm/LxepFrame.h"

namespace {

using namespace lx::emulator;
using Words = std::vector<std::uint32_t>;

// Four header words (33, sequence, length, code) and the body go out most significant byte first.
// The length word counts the header too: the 17-word take body below gives 16 + 4 * 17 = 84, the
// byte count its trace line shows.
std::vector<std::uint8_t> Request(std::uint32_t code, const Words& body, std::uint32_t seq = 7) {
  Words words{33, seq, static_cast<std::uint32_t>(16 + 4 * body.size()), code};
  words.insert(words.end(), body.begin(), body.end());
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                               static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
  }
  return bytes;
}

Words ReplyWords(const EmulatorAnswer& answer) {
  Words words(answer.reply.size() / 4);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = lx::lxep::WordAt(answer.reply, i);
  return words;
}

// The number of words ParseLevelArguments took is dropped here, so a mistyped argument shows only
// as fewer levels.
std::vector<EmulatedLevel> Levels(std::vector<std::string> args) {
  std::vector<EmulatedLevel> levels;
  ParseLevelArguments(args, levels);
  return levels;
}

class Emulator : public ::testing::Test {
 protected:
  Words Ask(std::uint32_t code, const Words& body) {
    return ReplyWords(m_router.Handle(Request(code, body)));
  }

  // Declared before m_router, so that it is there for the whole life of the router whose callback
  // appends to it.
  std::vector<std::string> m_trace;
  CRtrXptEmulator m_router{Levels({"1", "1", "16", "1", "16", "0"}),
                           [this](const std::string& l) { m_trace.push_back(l); }};
};

TEST_F(Emulator, TakeStatusesByLevelOutputAndInput) {
  // Four takes of four words each follow the count: the level first, the input third, the output
  // last. Input 20 and output 17 lie outside 1-16 and answer 3 and 4, level 2 does not exist and
  // answers 5, and the last take is made and answers 0. The reply is 5 header words, the count and
  // 4 statuses: 40 bytes.
  const Words reply = Ask(80, {4, 1, 0, 20, 3, 1, 0, 2, 17, 2, 0, 1, 1, 1, 0, 7, 3});
  EXPECT_EQ(reply[3], 0x80000050u);
  EXPECT_EQ(reply[2], 24u + 16);
  EXPECT_EQ(Words(reply.begin() + 5, reply.end()), (Words{4, 3, 4, 5, 0}));
  EXPECT_EQ(m_trace.back(), "Executing take SRC=7 DST=3 LEVEL=1");
  EXPECT_EQ(m_trace.front(), "Recv'd Take (80} command Byte Count = 84 Sequence Num = 7");
}

TEST_F(Emulator, LockedOutputsRefuseEveryValidTakeAndKeepTheirInputs) {
  m_router.LockEveryOutput();
  const Words reply = Ask(80, {2, 1, 0, 7, 3, 2, 0, 1, 1});
  // Input 7 to output 3 would be valid, so it meets the lock and answers 12; the unknown level 2
  // still answers 5, as the lock does not hide a take's own error.
  EXPECT_EQ(Words(reply.begin() + 5, reply.end()), (Words{2, 12, 5}));
  EXPECT_EQ(m_router.InputOf(1, 3), 1) << "every output starts on input 1 and stays there";
}

TEST_F(Emulator, TallyReportsTheTakesMade) {
  Ask(80, {1, 1, 0, 7, 3});
  const Words reply = Ask(94, {1, 1, 4});
  EXPECT_EQ(reply[3], 0x8000005Eu);
  // After the echoed level, first output and count comes a pair per output, its input in the
  // second word: output 3 has 7, the others still have input 1.
  EXPECT_EQ(Words(reply.begin() + 5, reply.end()), (Words{1, 1, 4, 0, 1, 0, 1, 0, 7, 0, 1}));
  EXPECT_EQ(m_trace.back(), "Performing tally starting output = 1 number of outputs = 4 LEVEL = 1");
}

// An idle controller polls the same requests without end: a poll asked again (another sequence
// number) adds no line until something else happens, which the count of repeats precedes, or
// until a thousand repeats; the first poll after a take is traced again, as are the takes.
TEST_F(Emulator, RepeatedPollsAreCountedNotTracedAndTakesAlwaysAre) {
  // Two different requests per round: the count of repeats rises by two, and neither request may
  // make the other look new.
  const auto poll = [this](std::uint32_t seq) {
    m_router.Handle(Request(94, {1, 1, 4}, seq));
    m_router.Handle(Request(20480, {1, 0}, seq));
  };
  poll(1);
  const std::size_t firstPolls = m_trace.size();
  // Sequence numbers 2 to 49 are 48 rounds of two requests: the 96 that the next take causes to be
  // written ahead of its own lines.
  for (std::uint32_t seq = 2; seq < 50; ++seq) poll(seq);
  EXPECT_EQ(m_trace.size(), firstPolls) << m_trace.back();
  m_router.Handle(Request(80, {1, 1, 0, 7, 3}, 50));
  ASSERT_GT(m_trace.size(), firstPolls + 1);
  EXPECT_EQ(m_trace[firstPolls], "96 polls asked as before, not traced");
  EXPECT_EQ(m_trace.back(), "Executing take SRC=7 DST=3 LEVEL=1");
  const std::size_t afterTake = m_trace.size();
  poll(51);
  EXPECT_EQ(m_trace.size(), afterTake + firstPolls) << "the first polls after a take are traced";
  // 500 rounds of two make exactly 1000 repeats, so the count is written without another kind of
  // request having to follow.
  for (std::uint32_t seq = 52; seq < 552; ++seq) poll(seq);
  EXPECT_EQ(m_trace.size(), afterTake + firstPolls + 1);
  EXPECT_EQ(m_trace.back(), "1000 polls asked as before, not traced");
}

TEST_F(Emulator, ReplyHeaderEchoesSourceAndSequenceAndCountsReplies) {
  const Words first = Ask(16384, {});
  const Words second = Ask(16384, {});
  EXPECT_EQ(first[0], 33u);
  // Word 4 carries the request's sequence number back, while word 1 is the router's own number,
  // one higher per reply.
  EXPECT_EQ(first[4], 7u);
  EXPECT_EQ(second[1], first[1] + 1);
  EXPECT_EQ(first.size(), 6u);
}

TEST_F(Emulator, ErrorRepliesKeepTheConnection) {
  struct Case {
    const char* what;
    std::uint32_t code;
    Words body;
    std::uint32_t error;
  } cases[] = {
      {"an unknown request", 0x77, {}, 8},
      {"a take count beyond the request", 80, {2, 1, 0, 1, 1}, 7},
      {"a take without a count", 80, {}, 1},
      {"a tally of an unknown level", 94, {2, 1, 1}, 5},
      {"a tally past the last output", 94, {1, 10, 8}, 4},
      {"a tally of more than a reply holds", 94, {1, 1, 1021}, 7},
      {"a tally of nothing", 94, {1, 1, 0}, 7},
      {"a short tally", 94, {1, 1}, 1},
      {"a take list count beyond the request", 144, {0, 2, 1, 1}, 7},
      {"a take list without a count", 144, {0}, 1},
      {"a crosspoint read of an unknown format", 146, {4, 0, 1, 1}, 1},
      {"a crosspoint read of another selector", 146, {2, 2, 1, 1}, 8},
      {"a crosspoint read of more than a reply holds", 146, {2, 0, 1, 510}, 7},
      {"a short crosspoint read", 146, {2, 0, 1}, 1},
  };
  // An error reply has the code 0x80000000 and the error number in word 5. The tally of 1021
  // outputs also runs past output 16, yet answers 7 and not 4: the size is judged before the
  // range. Its reply would take 5 + 3 + 2 * 1021 = 2050 words, 8200 bytes, where 1020 outputs
  // would make 8192.
  for (const Case& c : cases) {
    const EmulatorAnswer answer = m_router.Handle(Request(c.code, c.body));
    EXPECT_FALSE(answer.close) << c.what;
    const Words reply = ReplyWords(answer);
    ASSERT_EQ(reply.size(), 6u) << c.what;
    EXPECT_EQ(reply[3], 0x80000000u) << c.what;
    EXPECT_EQ(reply[5], c.error) << c.what;
  }
}

TEST_F(Emulator, TakeListAndCrosspointRangeOfTheConfigurationTool) {
  // X-Y takes: input 3 to output 2, then an output and an input that no level holds.
  const Words takes = Ask(144, {0, 3, 3, 2, 1, 17, 17, 1});
  // Unlike the other replies here, this code is not the request's own (144 is 0x90) with the top
  // bit set. After 128 and the count comes one status per pair.
  EXPECT_EQ(takes[3], 0x80000002u);
  EXPECT_EQ(Words(takes.begin() + 5, takes.end()), (Words{128, 3, 0, 4, 3}));
  EXPECT_EQ(Ask(144, {1, 1, 3, 2})[7], 0u);  // a monitor take: source 3 to monitor 2
  EXPECT_EQ(Ask(144, {5, 1, 3, 2})[7], 0u);  // machine-control takes are taken, not kept

  // Four words per output follow the four echoed ones, the input in the second: output 2 has the 3
  // just taken, output 3 still has 1.
  const Words range = Ask(146, {3, 0, 2, 2});
  EXPECT_EQ(range[3], 0x80000092u);
  EXPECT_EQ(Words(range.begin() + 5, range.end()),
            (Words{3, 0, 2, 2, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0}));
  // Output 17 fails alone, with a 4 in the first of its words, where a tally past the last output
  // is refused as a whole.
  const Words beyond = Ask(146, {2, 0, 16, 2});
  EXPECT_EQ(Words(beyond.begin() + 9, beyond.end()), (Words{0, 1, 0, 0, 4, 0, 0, 0}));
}

TEST_F(Emulator, IdentityAndVersions) {
  const Words identity = Ask(20480, {2});
  EXPECT_EQ(Words(identity.begin() + 5, identity.begin() + 10), (Words{2, 4172, 1, 529, 0}));
  m_router.SetProductId(99);  // a router model's id instead of the device id
  // Word 6 holds the product id in forms 2 and 0 alike, so both are asked after the change.
  EXPECT_EQ(Ask(20480, {2})[6], 99u);
  EXPECT_EQ(Ask(20480, {0})[6], 99u);
  m_router.SetProductId(4172);
  const Words versions = Ask(0x500, {0});
  EXPECT_EQ(versions[3], 0x80000500u);
  EXPECT_EQ(versions[6], 2u);
  // The first component: kind, number, running mark, version, then the text lengths.
  EXPECT_EQ(Words(versions.begin() + 7, versions.begin() + 17),
            (Words{0, 0, 0, 1, 0, 0, 3, 16, 4, 16}));
  // The length word covers the whole reply, header and texts included.
  EXPECT_EQ(versions.size() * 4, versions[2]);
}

TEST_F(Emulator, HealthFollowsARaisedFault) {
  // After the identity: states, slot, health, time stamp, the six counts, then the lists.
  constexpr std::size_t kHealth = 12, kStamp = 15, kCounts = 16, kAlarms = 22, kSupplies = 36;
  const Words healthy = Ask(20480, {2});
  // Seven alarms of two words each fill words 22 to 35, which puts the supplies at 36; another
  // number of alarms would move that index and the total of 46 words.
  ASSERT_EQ(healthy.size(), kSupplies + 4 + 2 + 4);
  EXPECT_EQ(healthy[kHealth], 1u);
  EXPECT_EQ(Words(healthy.begin() + kCounts, healthy.begin() + kAlarms), (Words{7, 2, 2, 2, 2, 0}));
  EXPECT_EQ(Words(healthy.begin() + kAlarms, healthy.begin() + kAlarms + 4), (Words{1, 0, 2, 0}));
  EXPECT_EQ(Words(healthy.begin() + kSupplies, healthy.begin() + kSupplies + 4), (Words{1, 1, 1, 1}));

  m_router.SetFault(true);
  EXPECT_EQ(m_trace.back(), "Fault raised");
  // Asked directly after the healthy status: the stamp check below expects a step of one, so
  // another such request in between would break it.
  const Words faulty = Ask(20480, {2});
  EXPECT_EQ(faulty[kHealth], 0u);
  EXPECT_EQ(faulty[kStamp], healthy[kStamp] + 1);  // a new time stamp per status
  // Alarms 1 and 3 go to 1 while alarm 2 stays at 0; of the supplies, only the second pair
  // changes, from 1, 1 to 2, 0.
  EXPECT_EQ(Words(faulty.begin() + kAlarms, faulty.begin() + kAlarms + 6), (Words{1, 1, 2, 0, 3, 1}));
  EXPECT_EQ(Words(faulty.begin() + kSupplies, faulty.begin() + kSupplies + 4), (Words{1, 1, 2, 0}));
  m_router.SetFault(false);
  EXPECT_EQ(Ask(20480, {2})[kHealth], 1u);
}

TEST_F(Emulator, MonitorTakesSetWhatTheMonitorReadReports) {
  // Source 17 is accepted although level 1 ends at input 16: monitor sources are not held to the
  // level's inputs.
  const Words take = Ask(144, {1, 2, 17, 3, 5, 257});
  EXPECT_EQ(Words(take.begin() + 5, take.end()), (Words{128, 2, 0, 4}));  // monitor 257 unknown
  EXPECT_EQ(std::count(m_trace.begin(), m_trace.end(), "Monitor 3 from 17"), 1);
  const Words read = Ask(146, {2, 1, 2, 2});
  // Monitor 3 shows its source 17; monitor 2, not taken in this test, shows 0xF3F3 instead.
  EXPECT_EQ(Words(read.begin() + 5, read.end()), (Words{2, 1, 2, 2, 0, 0xF3F3, 0, 0, 0, 17, 0, 0}));
}

TEST_F(Emulator, LogsAreReadAsTextAndTheRunningLogCleared) {
  // Encoding 0, the log, no further part, the byte count, then the bytes.
  const auto text = [](const Words& reply) {
    std::string bytes;
    for (std::size_t i = 10; i < reply.size(); ++i) {
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(reply[i] >> shift));
    }
    // The bytes are packed four to a word, so the last word may hold padding; the count in word 9
    // cuts it off.
    return bytes.substr(0, reply[9]);
  };
  const Words startup = Ask(0x704, {1});
  EXPECT_EQ(startup[3], 0x80000704u);
  EXPECT_EQ(Words(startup.begin() + 6, startup.begin() + 9), (Words{0, 1, 0}));
  EXPECT_EQ(text(startup), kStartupLogText);
  EXPECT_EQ(text(Ask(0x704, {2})), "");
  Ask(144, {0, 1, 7, 3});
  EXPECT_EQ(text(Ask(0x704, {2})), "Take SRC=7 DST=3\n");
  Ask(0x705, {4, 2});  // the board command that clears the running log
  EXPECT_EQ(text(Ask(0x704, {2})), "");
  EXPECT_EQ(Ask(0x704, {3})[3], 0x80000000u);  // no third log
  // Beyond what one reply holds (and beyond twice that), the newest bytes are read.
  std::string all;
  // Inputs stay within 1-7 and outputs within 1-3, so each line is 17 bytes and 2000 takes log
  // 34000, over four times the 8152 that one reply holds.
  for (std::uint32_t take = 0; take < 2000; ++take) {
    const std::uint32_t input = 1 + take % 7, output = 1 + take % 3;
    Ask(144, {0, 1, input, output});
    all += "Take SRC=" + std::to_string(input) + " DST=" + std::to_string(output) + "\n";
  }
  // 8152 is 8192 less the 40 bytes of the ten words ahead of the text. It is no multiple of 17, so
  // the text begins inside a line: the cut is by bytes, not by lines.
  EXPECT_EQ(text(Ask(0x704, {2})), all.substr(all.size() - 8152));
}

// A file command for image APP<number> naming `name` (its bytes after the ten words).
std::vector<std::uint8_t> FileCommand(std::uint32_t number, const std::string& name) {
  // Request counts only its ten words, 40 bytes, and the name follows unpadded, so the length in
  // bytes 8 to 11 has to be written again: "app.mx" makes it 46.
  auto bytes = Request(0x700, {1, number, 1, 1, 0, static_cast<std::uint32_t>(name.size())});
  bytes.insert(bytes.end(), name.begin(), name.end());
  const auto length = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  return bytes;
}

TEST_F(Emulator, FileCommandLooksForTheImageInRam0) {
  EXPECT_EQ(ReplyWords(m_router.Handle(FileCommand(0, "app.mx")))[5], 8u);  // no folder given
  // The process id keeps test runs at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("emulator-ram0-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "app.mx") << "S0030000FC\n";
  m_router.SetImageFolder(folder.string());
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"app.mx", 0}, {"other.mx", 9}, {"../app.mx", 10}, {"", 10}};
  for (const auto& [name, result] : cases) {
    const Words reply = ReplyWords(m_router.Handle(FileCommand(2, name)));
    // A file that is absent (9) or a name that is refused (10) still answers under the command's
    // own code, with the result in word 5, not under 0x80000000.
    EXPECT_EQ(reply[3], 0x80000700u) << name;
    EXPECT_EQ(reply[5], result) << name;
  }
  // The last case is the empty name: its trace ends with the line for the request's receipt, as no
  // writing follows.
  EXPECT_EQ(m_trace.back().rfind("Recv'd File To Flash", 0), 0u);
  EXPECT_NE(std::find(m_trace.begin(), m_trace.end(), "Writing app.mx to APP2"), m_trace.end());
  std::filesystem::remove_all(folder);
}

TEST_F(Emulator, MalformedRequestsCloseTheConnection) {
  auto request = Request(94, {1, 1, 4});
  // The whole request is 28 bytes. The cases are 24 bytes under a length word of 28, 10 bytes that
  // end inside the length word, and 16 + 4 * 2100 = 8416 bytes.
  const std::vector<std::uint8_t> cases[] = {
      std::vector<std::uint8_t>(request.begin(), request.end() - 4),  // length word claims more
      std::vector<std::uint8_t>(request.begin(), request.begin() + 10),
      Request(94, std::vector<std::uint32_t>(2100, 0)),  // longer than 8192 bytes
  };
  for (const auto& c : cases) EXPECT_TRUE(m_router.Handle(c).close);
}

TEST(EmulatorLevels, PartitionAndStatusReplies) {
  CRtrXptEmulator router(Levels({"1", "1", "8", "1", "8", "0", "2", "1", "4", "1", "4", "1"}));
  const Words partition = ReplyWords(router.Handle(Request(89, {})));
  // Each level is a record of eight words, with the signal type moved from the last argument to
  // the second word: two records make the 64 bytes.
  EXPECT_EQ(partition[2], 24u + 64);
  EXPECT_EQ(Words(partition.begin() + 5, partition.end()),
            (Words{2, 1, 0, 1, 8, 1, 1, 8, 1, 2, 1, 1, 4, 1, 1, 4, 1}));
  // A request without a body is answered in form 0, and the 2 in word 1 marks this router's second
  // reply.
  const Words status = ReplyWords(router.Handle(Request(20480, {})));
  EXPECT_EQ(status, (Words{33, 2, 44, 0x80005000u, 7, 0, 4172, 0, 0, 0, 0}));
  const Words changes = ReplyWords(router.Handle(Request(83, {2, 1})));
  EXPECT_EQ(Words(changes.begin() + 3, changes.end()), (Words{0x80000053u, 7, 2, 1, 0, 0}));
}

TEST(EmulatorLevels, ArgumentsEndAtTheFirstWordThatIsNotANumber) {
  std::vector<EmulatedLevel> levels;
  // Six numbers follow WAIT, enough for another level, so the single level found shows that
  // parsing does not start again after it.
  const std::vector<std::string> args{"1", "1", "8", "1", "8", "0", "WAIT", "5", "6", "7", "8",
                                      "9", "10"};
  EXPECT_EQ(ParseLevelArguments(args, levels), 6u);
  EXPECT_EQ(levels, (std::vector<EmulatedLevel>{{1, 1, 8, 1, 8, 0}}));
  // "8x" must fail as a whole rather than be read as 8, and five words are short of a level, so
  // neither list has a word taken.
  const std::vector<std::string> bad{"1", "1", "8x", "1", "8", "0"};
  const std::vector<std::string> short_{"1", "1", "8", "1", "8"};
  levels.clear();
  EXPECT_EQ(ParseLevelArguments(bad, levels), 0u);
  EXPECT_EQ(ParseLevelArguments(short_, levels), 0u);
  EXPECT_EQ(DescribeLevel({1, 1, 16, 1, 16, 0}),
            "\tLevel 1 Inputs 1-16 Outputs 1-16 Signal Type 0");
}

TEST(EmulatorLevels, ALevelGivenTwiceKeepsItsFirstRecord) {
  CRtrXptEmulator router(Levels({"1", "1", "8", "1", "8", "0", "1", "1", "99", "1", "99", "0"}));
  EXPECT_TRUE(router.InputOf(1, 8).has_value());
  EXPECT_FALSE(router.InputOf(1, 9).has_value());
  // The partition reply still counts both records, although the first alone decides which outputs
  // exist.
  EXPECT_EQ(ReplyWords(router.Handle(Request(89, {})))[5], 2u);
}

}  // namespace
