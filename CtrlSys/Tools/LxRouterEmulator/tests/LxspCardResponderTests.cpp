// The card's serial side, in process: frames cut from a stream, bad frames, refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "LxRouterEmulator/LxspCardResponder.h"

namespace {

using namespace lx::emulator;
using Bytes = std::vector<std::uint8_t>;

Bytes Frame(std::uint8_t code, const Bytes& data) {
  Bytes f{0xFF, 0xFC, 0xFC, 0xFD, 0xFD, static_cast<std::uint8_t>(data.size() + 1), code};
  f.insert(f.end(), data.begin(), data.end());
  f.push_back(static_cast<std::uint8_t>(std::accumulate(f.begin() + 1, f.end(), 0u)));
  return f;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Bytes before a start byte, then a product-id request.
Bytes Noise() {
  Bytes b{0x00, 0x12, 0x7F};
  const Bytes f = Frame(0x10, {});
  b.insert(b.end(), f.begin(), f.end());
  return b;
}

TEST(LxspCard, AnswersFramesCutAnywhereAndRefusesBadOnes) {
  CRtrXptEmulator router({{1, 1, 16, 1, 16, 0}});
  CLxspCardResponder card(router);
  Bytes badChecksum = Frame(0x10, {});
  badChecksum.back() ^= 1;
  struct Case {
    const char* what;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"product id after noise", Noise(), Frame(0x90, {0x51, 76})},
      {"a bad checksum", badChecksum, Frame(0x80, {3})},
      {"an unknown command", Frame(0x77, {}), Frame(0x80, {4})},
      {"a take", Frame(0x49, {0, 0, 7, 0, 3}), Frame(0xC9, {0, 0, 7, 0, 3})},
      {"a take of an input beyond the level", Frame(0x49, {0, 0, 17, 0, 3}), Frame(0x80, {2})},
      {"a take of another kind", Frame(0x49, {9, 0, 7, 0, 3}), Frame(0x80, {9})},
      // Output 3 carries the take above.
      {"sources", Frame(0x4A, {0, 0, 2, 0, 2}), Frame(0xCA, {0, 0, 2, 2, 0, 1, 0, 7})},
      {"sources beyond the level", Frame(0x4A, {0, 0, 16, 0, 2}), Frame(0x80, {1})},
      {"more sources than one reply", Frame(0x4A, {0, 0, 1, 0, 65}), Frame(0x80, {1})},
  };
  for (const Case& c : cases) {
    // Fed one byte at a time: a frame is answered once it is whole.
    Bytes answers;
    for (std::uint8_t b : c.in) {
      const Bytes part = card.Feed(std::span(&b, 1));
      answers.insert(answers.end(), part.begin(), part.end());
    }
    EXPECT_EQ(answers, c.out) << c.what;
  }
  EXPECT_EQ(router.InputOf(1, 3), 7);
}

TEST(LxspCard, ReportsTheProductIdTheRouterWasGiven) {
  CRtrXptEmulator router({{1, 1, 16, 1, 16, 0}});
  router.SetProductId(99);
  CLxspCardResponder card(router);
  EXPECT_EQ(card.Feed(Frame(0x10, {})), Frame(0x90, {0x51, 99}));
}

// The card type given, and a router type written: the product id both sides report after it.
TEST(LxspCard, ReportsItsCardTypeAndTakesANewRouterType) {
  CRtrXptEmulator router({{1, 1, 16, 1, 16, 0}});
  router.SetControlCardType(353);
  CLxspCardResponder card(router);
  EXPECT_EQ(card.Feed(Frame(0x13, {})), Frame(0x93, {0x01, 0x61, 0}));
  EXPECT_EQ(card.Feed(Frame(0x43, {28, 0})), Frame(0x80, {1}));  // one byte, no more
  EXPECT_EQ(card.Feed(Frame(0x43, {28})), Frame(4, {}));
  EXPECT_EQ(router.ProductId(), 28u);
  EXPECT_EQ(card.Feed(Frame(0x10, {})), Frame(0x90, {0x51, 28}));
}

// The diagnostic tool's settings: what a write stores is what the next read answers.
TEST(LxspCard, KeepsTheDiagnosticSettingsItIsWritten) {
  CRtrXptEmulator router({{0, 1, 16, 1, 8, 2}, {1, 1, 4, 1, 2, 4}});
  CLxspCardResponder card(router);
  const Bytes levels{0, 0, 2, 2, 0, 0, 1, 0, 16, 0, 1, 0, 1, 0, 1, 0, 8, 0, 1,
                     4, 1, 0, 1, 0, 4, 0, 1, 0, 1, 0, 1, 0, 2, 0, 1};
  Bytes written{1, 1, 0, 1};
  written.insert(written.end(), levels.begin() + 3, levels.begin() + 19);
  struct Case {
    const char* what;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"no module without its version record", Frame(17, {}), Frame(145, {})},
      {"card address", Frame(68, {0}), Frame(196, {1})},
      {"card address written", Frame(68, {1, 9}), Frame(4, {})},
      {"card address read back", Frame(68, {0}), Frame(196, {9})},
      {"serial settings", Frame(69, {0}), Frame(197, {9, 1, 0, 4, 0, 0, 0, 0, 0, 1})},
      {"serial settings written", Frame(69, {1, 6, 0, 7, 2, 3, 9, 0, 0, 2, 0}), Frame(4, {})},
      {"serial settings read back", Frame(69, {0}), Frame(197, {6, 0, 7, 2, 3, 0, 0, 0, 0, 0})},
      {"serial settings of another form", Frame(69, {1, 6}), Frame(0x80, {1})},
      {"partitions from the levels", Frame(71, {0}), Frame(199, levels)},
      {"partitions written", Frame(71, written), Frame(4, {})},
      {"partitions with a count beyond the request", Frame(71, {1, 0, 0, 2, 0}), Frame(0x80, {1})},
      {"partitions read back", Frame(71, {0}), Frame(199, Bytes(written.begin() + 1, written.end()))},
  };
  for (const Case& c : cases) EXPECT_EQ(card.Feed(c.in), c.out) << c.what;
}

// The replies in a stream of answers, each as (code, data).
std::vector<std::pair<std::uint8_t, Bytes>> Replies(const Bytes& stream) {
  std::vector<std::pair<std::uint8_t, Bytes>> replies;
  for (std::size_t at = 0; at + 7 <= stream.size();) {
    const std::size_t length = stream[at + 5];
    replies.emplace_back(stream[at + 6], Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at + 7),
                                               stream.begin() + static_cast<std::ptrdiff_t>(at + 6 + length)));
    at += 7 + length;
  }
  return replies;
}

// The scramble tables: read in replies of 32 entries, inputs then outputs, the more flag on
// all but the last; a block written is read back, a block that does not fit is refused.
TEST(LxspCard, KeepsTheScrambleTablesItIsWritten) {
  CRtrXptEmulator router({{0, 1, 256, 1, 256, 6}});
  CLxspCardResponder card(router);
  auto replies = Replies(card.Feed(Frame(70, {0})));
  ASSERT_EQ(replies.size(), 16u);
  EXPECT_EQ(replies[0].first, 198);
  EXPECT_EQ(Bytes(replies[0].second.begin(), replies[0].second.begin() + 9),
            (Bytes{1, 1, 0, 0, 32, 0, 1, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(replies[15].second.begin(), replies[15].second.begin() + 5),
            (Bytes{2, 0, 0, 224, 32}));

  struct Case {
    const char* what;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"a block of outputs", Frame(70, {2, 7, 0, 32, 2, 0, 20, 0, 21, 0xFF, 0xFF, 0, 9}), Frame(4, {})},
      {"a table that is not there", Frame(70, {3, 0, 0, 0, 1, 0, 1, 0, 2}), Frame(0x80, {1})},
      {"a block past the table's end", Frame(70, {1, 0, 0, 255, 2, 0, 1, 0, 2, 0, 3, 0, 4}),
       Frame(0x80, {1})},
      {"a count beyond the request", Frame(70, {1, 0, 0, 0, 2, 0, 1, 0, 2}), Frame(0x80, {1})},
  };
  for (const Case& c : cases) EXPECT_EQ(card.Feed(c.in), c.out) << c.what;
  replies = Replies(card.Feed(Frame(70, {0})));
  ASSERT_EQ(replies.size(), 16u);
  EXPECT_EQ(Bytes(replies[9].second.begin(), replies[9].second.begin() + 13),
            (Bytes{2, 1, 0, 32, 32, 0, 20, 0, 21, 0xFF, 0xFF, 0, 9}));
}

// The port types of the first level's inputs: 128 a reply after the more flag, the reverse
// flag and the take delay; a chunk written is read back with its flag and delay.
TEST(LxspCard, KeepsThePortTypesItIsWritten) {
  CRtrXptEmulator router({{0, 1, 256, 1, 256, 6}});
  CLxspCardResponder card(router);
  auto replies = Replies(card.Feed(Frame(72, {0})));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].first, 200);
  EXPECT_EQ(Bytes(replies[0].second.begin(), replies[0].second.begin() + 6),
            (Bytes{1, 0, 0, 0, 0, 128}));
  EXPECT_EQ(replies[0].second.size(), 6u + 128);
  EXPECT_EQ(Bytes(replies[1].second.begin(), replies[1].second.begin() + 6),
            (Bytes{0, 0, 0, 0, 128, 128}));

  struct Case {
    const char* what;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"a chunk", Frame(72, {1, 0, 1, 4, 0, 254, 2, 3, 5}), Frame(4, {})},
      {"a chunk past the last port", Frame(72, {1, 0, 1, 4, 0, 255, 2, 3, 5}), Frame(0x80, {1})},
      {"a count beyond the request", Frame(72, {1, 0, 1, 4, 0, 0, 3, 3, 5}), Frame(0x80, {1})},
      {"another sub-command", Frame(72, {2, 0, 1, 4, 0, 0, 1, 3}), Frame(0x80, {1})},
  };
  for (const Case& c : cases) EXPECT_EQ(card.Feed(c.in), c.out) << c.what;
  replies = Replies(card.Feed(Frame(72, {0})));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(Bytes(replies[1].second.begin(), replies[1].second.begin() + 6),
            (Bytes{0, 1, 4, 0, 128, 128}));
  EXPECT_EQ(Bytes(replies[1].second.end() - 2, replies[1].second.end()), (Bytes{3, 5}));
}

// The console: a typed line comes back as the console echoes it, and a soft reset is followed
// by the start-up messages, in frames of at most 64 text bytes the card sends on its own.
TEST(LxspCard, ConsoleEchoesTypedLinesAndTellsItsStartUpAndFaults) {
  CRtrXptEmulator router({{1, 1, 16, 1, 16, 0}, {2, 1, 4, 1, 4, 1}});
  CLxspCardResponder card(router);
  const auto console = [](const std::string& text) { return Frame(126, Bytes(text.begin(), text.end())); };
  const std::string longLine(70, 'x');
  struct Case {
    const char* what;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"a typed line", console("STATUS\r\n"), console("STATUS\r\n")},
      {"a line longer than one frame", console(longLine), Concat({console(longLine.substr(0, 64)),
                                                              console(longLine.substr(64))})},
      {"a soft reset", Frame(0x4E, {0}),
       Concat({Frame(4, {}), console("Control card restarting\rLevels configured: 2\rReady\r")})},
      {"a soft reset of another form", Frame(0x4E, {1}), Frame(0x80, {1})},
  };
  for (const Case& c : cases) EXPECT_EQ(card.Feed(c.in), c.out) << c.what;
  EXPECT_EQ(card.FaultMessage(true), console("STATUS: fault raised, power supply 2 missing\r"));
  EXPECT_EQ(card.FaultMessage(false), console("STATUS: fault cleared\r"));
}

// The flash loader in order: a component's image is taken between entering and leaving flash
// write mode, every record checked; what comes out of order, or is not a sound record in the
// form that carries the component, is refused.
TEST(LxspCard, FlashLoaderTakesSoundRecordsOfOneComponentInFlashWriteMode) {
  CRtrXptEmulator router({{1, 1, 16, 1, 16, 0}});
  std::vector<std::string> traces;
  CLxspCardResponder card(router, [&traces](const std::string& line) { traces.push_back(line); });
  const auto record = [](std::uint8_t component, const std::string& text) {
    Bytes data{component};
    data.insert(data.end(), text.begin(), text.end());
    return Frame(65, data);
  };
  const std::string sound = "S1050000AABB95", badSum = "S1050000AABB96";
  const Bytes refusedData = Frame(0x80, {1}), cannot = Frame(0x80, {2}), ack = Frame(4, {});
  struct Case {
    const char* what;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"a record before flash write mode", record(16, sound), cannot},
      {"leaving before entering", Frame(66, {16}), cannot},
      {"an unknown component", Frame(64, {3}), refusedData},
      {"entering for PLD 0", Frame(64, {16}), ack},
      {"leaving before any record", Frame(66, {16}), cannot},
      {"a sound record", record(16, sound), ack},
      {"a record for another component", record(0, sound), refusedData},
      {"a record without its component", Frame(65, Bytes(sound.begin(), sound.end())), refusedData},
      {"a record with a bad checksum", record(16, badSum), refusedData},
      {"a second sound record", record(16, "S9030000FC"), ack},
      {"leaving another component", Frame(66, {0}), cannot},
      {"leaving", Frame(66, {16}), ack},
      {"leaving again", Frame(66, {16}), cannot},
  };
  for (const Case& c : cases) EXPECT_EQ(card.Feed(c.in), c.out) << c.what;
  EXPECT_EQ(std::count(traces.begin(), traces.end(), "Flash 16 written, 2 records"), 1);
}

}  // namespace
