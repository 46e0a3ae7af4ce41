// The LXSP framing against a scripted router on a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Utilities/Comm/SerialCommLxsp.h"
#include "Utilities/Comm/testutils/FakeLxspRouter.h"

namespace {

using lx::testing::FakeLxspRouter;
using lx::testing::LxspReplyTo;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 4> kAddress{1, 2, 3, 4};
constexpr std::uint32_t kBaud = 38400;

// Opens the pty's slave side instead of a COM port.
class PtyLxsp : public SerialCommLxsp {
 public:
  bool OpenPty(const std::string& path, std::int32_t adjustment = 1) {
    return OpenFullDevice(path, 1, kBaud, 0, 8, ONESTOPBIT, NOPARITY, 6, 5, adjustment);
  }
};

class LxspLink : public ::testing::Test {
 protected:
  void Start(FakeLxspRouter::Handler handler) {
    m_router = std::make_unique<FakeLxspRouter>(std::move(handler));
    ASSERT_TRUE(m_port.OpenPty(m_router->Pty().SlavePath()));
  }
  int Transact(std::uint8_t code, Bytes data, std::uint8_t expected) {
    const auto frame = lx::lxsp::MakeFrame(kAddress, code, data);
    return m_port.TransactFrame(frame, m_reply.data(), m_reply.size(), expected, 300, 3, 10);
  }

  std::unique_ptr<FakeLxspRouter> m_router;
  PtyLxsp m_port;
  std::array<std::uint8_t, lx::lxsp::kReplyBufferBytes> m_reply{};
};

TEST_F(LxspLink, ReadOf450BytesIsSplit200_200_50AtConsecutiveAddresses) {
  Start([](const Bytes& f) -> FakeLxspRouter::Writes {
    const std::uint8_t count = f[12];
    Bytes data(f.begin() + 7, f.begin() + 13);  // sub-command, address and count echoed
    for (std::uint8_t i = 0; i < count; ++i) data.push_back(static_cast<std::uint8_t>(f[11] + i));
    auto reply = LxspReplyTo(f, 0x88, data);
    // Deliver in two writes so the reader sees a frame split across reads.
    return {Bytes(reply.begin(), reply.begin() + 4), Bytes(reply.begin() + 4, reply.end())};
  });
  std::vector<std::uint8_t> data;
  ASSERT_EQ(m_port.ReadMemory(kAddress, 0x1000, 450, data, 500), 0);
  ASSERT_EQ(data.size(), 450u);
  EXPECT_EQ(data[200], static_cast<std::uint8_t>(0x1000 + 200));
  const auto frames = m_router->Frames();
  ASSERT_EQ(frames.size(), 3u);
  const std::pair<std::uint32_t, std::uint8_t> expected[] = {{0x1000, 200}, {0x10C8, 200}, {0x1190, 50}};
  for (std::size_t i = 0; i < 3; ++i) {
    const Bytes& f = frames[i].bytes;
    EXPECT_EQ(f[5], 7);
    EXPECT_EQ(f[6], 0x08);
    const std::uint32_t address = (std::uint32_t{f[8]} << 24) | (std::uint32_t{f[9]} << 16) |
                                  (std::uint32_t{f[10]} << 8) | f[11];
    EXPECT_EQ(address, expected[i].first);
    EXPECT_EQ(f[12], expected[i].second);
  }
}

TEST_F(LxspLink, ErrorFramesEndTheTransaction) {
  struct Case {
    Bytes reply;
    int status;
    std::size_t attempts;
  } cases[] = {
      {{0x80, 10}, 18, 4}, {{0x80, 12}, 8, 1}, {{0x80, 3}, 11, 1}, {{0x81}, 19, 1}, {{0x8F, 'x'}, 20, 1},
  };
  for (const Case& c : cases) {
    // The router's thread outlives the loop: it gets a copy of the reply, not the case.
    Start([reply = c.reply](const Bytes& f) -> FakeLxspRouter::Writes {
      return {LxspReplyTo(f, reply[0], Bytes(reply.begin() + 1, reply.end()))};
    });
    EXPECT_EQ(Transact(0x10, {}, 0x90), c.status) << int(c.reply[0]);
    EXPECT_EQ(m_router->Frames().size(), c.attempts) << int(c.reply[0]);
    m_port.Close();
  }
}

TEST_F(LxspLink, OtherFramesAreSkippedUntilTheExpectedOne) {
  Start([](const Bytes& f) -> FakeLxspRouter::Writes {
    return {LxspReplyTo(f, 0x91, {1}), LxspReplyTo(f, 0x90, {7, 8})};
  });
  ASSERT_EQ(Transact(0x10, {}, 0x90), 0);
  EXPECT_EQ(m_reply[6], 0x90);
  EXPECT_EQ(m_reply[8], 8);
}

TEST_F(LxspLink, BadChecksumWaitsForTheIdleLine) {
  Start([](const Bytes& f) -> FakeLxspRouter::Writes {
    auto reply = LxspReplyTo(f, 0x90, {7, 8});
    reply.back() ^= 0x55;
    return {reply};
  });
  const auto frame = lx::lxsp::MakeFrame(kAddress, 0x10, {});
  ASSERT_EQ(m_port.SendFrame(frame), 0);
  // Let the reply arrive first, so that the time measured is the idle wait alone.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = Clock::now();
  EXPECT_EQ(m_port.ReceiveOne(m_reply.data(), m_reply.size(), 300), 6);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  // 224 ms at 38400 baud; a further 300-ms read time-out on top would pass the upper bound,
  // which leaves a loaded machine room for late wake-ups.
  EXPECT_GE(took.count(), 224);
  EXPECT_LT(took.count(), 224 + 300);
}

TEST_F(LxspLink, FrameReaderHandlesLengthWrapAndShortBodies) {
  Start([](const Bytes&) { return FakeLxspRouter::Writes{}; });
  std::size_t received = 99;
  // Length byte 255: 255 + 1 is 0 modulo 256, so the header is the whole frame.
  m_router->Pty().Write({0xFF, 1, 2, 3, 4, 0xFF});
  EXPECT_EQ(m_port.ReceiveFrameWithTimeout(m_reply.data(), m_reply.size(), received, 200), 0);
  EXPECT_EQ(received, 6u);
  // A body that stops short is a damaged frame; a header that stops short is silence.
  m_router->Pty().Write({0xFF, 1, 2, 3, 4, 5, 0x10});
  EXPECT_EQ(m_port.ReceiveFrameWithTimeout(m_reply.data(), m_reply.size(), received, 50),
            SerialComm::kFrameTailShort);
  EXPECT_EQ(received, 0u);
  m_router->Pty().Write({0xFF, 1, 2});
  EXPECT_EQ(m_port.ReceiveFrameWithTimeout(m_reply.data(), m_reply.size(), received, 50), 4);
  m_port.DiscardInput(0);
  // Garbage before a frame: the start byte is checked.
  m_router->Pty().Write({0x00, 1, 2, 3, 4, 5});
  EXPECT_EQ(m_port.ReceiveFrameWithTimeout(m_reply.data(), m_reply.size(), received, 50), 29);
}

// A thread reading in a loop gives the port up only for the moment between two reads; a
// sender that waits for the port must get it then, not after a run of further reads.
TEST(SerialPortLock, ASenderWaitsOnlyForTheReadInProgress) {
  lx::testing::PtyPair pty;
  PtyLxsp port;
  ASSERT_TRUE(port.OpenPty(pty.SlavePath()));
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    std::uint8_t byte = 0;
    std::size_t got = 0;
    while (!stop) {
      port.ReceiveWithTimeout(&byte, 1, got, 30, false);
      ++reads;
    }
  });
  // The read in progress, and one more when the sender came just as a read ended.
  int most = 0;
  for (std::uint8_t i = 0; i < 40; ++i) {
    const int before = reads.load();
    EXPECT_TRUE(port.Send(&i, 1));
    most = std::max(most, reads.load() - before);
    EXPECT_EQ(pty.Read(1, 1000), Bytes{i});
  }
  stop = true;
  reader.join();
  EXPECT_LE(most, 2);
}

TEST_F(LxspLink, OpenRefusesFrameNumbersOutOfRange) {
  lx::testing::PtyPair pty;
  PtyLxsp port;
  EXPECT_FALSE(port.OpenPty(pty.SlavePath(), 129));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(port.OpenPty(pty.SlavePath(), 128));
}

}  // namespace

namespace {

using lx::lxsp::Address;

// The bytes a command frame carries after its length byte: the code and the data.
Bytes CodeAndData(const Bytes& frame) { return Bytes(frame.begin() + 6, frame.end() - 1); }

TEST_F(LxspLink, TypedCommandsBuildTheirFrames) {
  struct Case {
    const char* name;
    std::function<int(PtyLxsp&)> call;
    Bytes sent;  // code and data; empty: nothing may be sent
    std::uint8_t replyCode;
    int status;
  } cases[] = {
      {"0x06", [](auto& p) { return p.Command06(kAddress, 5); }, {0x06, 5}, 0x04, 0},
      {"0x40", [](auto& p) { return p.Command40(kAddress, 6); }, {0x40, 6}, 0x04, 0},
      {"0x41", [](auto& p) { return p.Command41(kAddress, 7, "ab"); }, {0x41, 7, 'a', 'b'}, 0x04, 0},
      {"0x41 text too long", [](auto& p) { return p.Command41(kAddress, 7, std::string(240, 'x')); }, {}, 0x04, 1},
      {"0x44 write", [](auto& p) { return p.Write44(kAddress, 9); }, {0x44, 1, 9}, 0x04, 0},
      {"0x45 settings",
       [](auto& p) { return p.Write45Settings(kAddress, {1, 2, 3, 4, 5, 6, false, true}, 500); },
       {0x45, 1, 1, 3, 0, 2, 0x03, 9, 5, 0, 4, 6}, 0x04, 0},
      {"0x45 entries",
       [](auto& p) {
         const lx::lxsp::SettingsEntry e{1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
         return p.Write45Entries(kAddress, std::span(&e, 1), 500);
       },
       {0x45, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0}, 0x04, 0},
      {"0x4C", [](auto& p) { return p.Command4C(kAddress, 3); }, {0x4C, 3}, 0x93, 0},
      {"0x4E", [](auto& p) { return p.Command4E(kAddress); }, {0x4E, 0}, 0x04, 0},
      {"0x4F/20 kind 1", [](auto& p) { return p.Set4F(kAddress, 1, 8, 9, 500); }, {0x4F, 20, 8}, 0x04, 0},
      {"0x4F/20 kind 2", [](auto& p) { return p.Set4F(kAddress, 2, 8, 9, 500); }, {0x4F, 20, 8, 9}, 0x04, 0},
      {"0x4F/20 kind 3", [](auto& p) { return p.Set4F(kAddress, 3, 8, 9, 500); }, {}, 0x04, 9},
      {"0x4F/22 kind 2", [](auto& p) { return p.Command4F22(kAddress, 2, 7); }, {0x4F, 22, 2}, 0x04, 0},
      {"0x4F/22 kind 3", [](auto& p) { return p.Command4F22(kAddress, 3, 7); }, {0x4F, 22, 3, 7}, 0x04, 0},
      {"0x03 write",
       [](auto& p) { return p.WriteTime(kAddress, {1, 2, 2024, 3, 4, 5}, 500); },
       {0x03, 1, 1, 2, 20, 24, 3, 4, 5}, 0x0C, 0},
  };
  for (const Case& c : cases) {
    Start([code = c.replyCode](const Bytes& f) -> FakeLxspRouter::Writes { return {LxspReplyTo(f, code)}; });
    EXPECT_EQ(c.call(m_port), c.status) << c.name;
    const auto frames = m_router->Frames();
    if (c.sent.empty()) {
      EXPECT_TRUE(frames.empty()) << c.name;
    } else {
      ASSERT_EQ(frames.size(), 1u) << c.name;
      EXPECT_EQ(CodeAndData(frames[0].bytes), c.sent) << c.name;
      EXPECT_EQ(frames[0].bytes[5], c.sent.size()) << c.name;
    }
    m_port.Close();
  }
}

TEST_F(LxspLink, TypedRepliesAreDecoded) {
  Start([](const Bytes& f) -> FakeLxspRouter::Writes {
    switch (f[6]) {
      case 0x03: return {LxspReplyTo(f, 0x0C, {1, 2, 20, 24, 3, 4, 5})};
      case 0x10: return {LxspReplyTo(f, 0x90, {7, 8})};
      case 0x11: return {LxspReplyTo(f, 0x91, {1, 2, 0x01, 0x02, 4, 5, 6, 9, 9, 0, 7, 1, 1, 1})};
      case 0x12: return {LxspReplyTo(f, 0x92, {0, 0xA5, 17, 0xC9, 0x12, 0x34, 0x0F, 0, 0xF0, 0x41, 0x0F})};
      case 0x13: return {LxspReplyTo(f, 0x93, {1, 2, 9})};
      case 0x44: return {LxspReplyTo(f, 0xC4, {42})};
      case 0x45:
        if (f[7] == 0) return {LxspReplyTo(f, 0xC5, {11, 1, 0, 12, 0x02, 0, 5, 0, 0, 13})};
        return {LxspReplyTo(f, 0xC5, {0x83, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0})};
      default: return {LxspReplyTo(f, 0xCF, {21, 2, 77})};
    }
  });
  lx::lxsp::TimeRecord time;
  ASSERT_EQ(m_port.ReadTime(kAddress, time, 300), 0);
  EXPECT_EQ(time, (lx::lxsp::TimeRecord{1, 2, 2024, 3, 4, 5}));
  std::uint8_t a = 0, b = 0;
  ASSERT_EQ(m_port.Read10(kAddress, a, b), 0);
  EXPECT_EQ(a * 256 + b, 7 * 256 + 8);
  std::vector<lx::lxsp::ModuleRecord> modules;
  ASSERT_EQ(m_port.ReadModules(kAddress, modules), 0);
  EXPECT_EQ(modules, (std::vector<lx::lxsp::ModuleRecord>{{{1, 2}, 0x0102, {4, 5, 6}},
                                                          {{9, 9}, 7, {1, 1, 1}}}));
  lx::lxsp::StatusRecord s;
  ASSERT_EQ(m_port.ReadStatusRecord(kAddress, s), 0);
  EXPECT_EQ(s.firstList, (std::array<bool, 5>{true, false, true, false, false}));
  EXPECT_EQ(s.secondList, (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(s.value, 17);
  EXPECT_EQ(s.twoBitValue, 1);
  EXPECT_EQ(s.flags, (std::array<bool, 4>{true, false, true, true}));
  EXPECT_EQ(s.word, 0x1234);
  // Byte 15 (0xF0) marks entries 0-3 absent; byte 13 (0x0F) gives 1 or 2 for the others.
  EXPECT_EQ(s.entries, (std::array<std::uint16_t, 8>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 2, 2, 2, 2}));
  EXPECT_EQ(s.numberedFlags, (std::array<bool, 7>{true, false, false, false, false, false, true}));
  EXPECT_EQ(s.entrySeconds, (std::array<std::uint8_t, 8>{1, 1, 1, 1, 3, 3, 3, 3}));
  lx::lxsp::ValueRecord v;
  ASSERT_EQ(m_port.Read13(kAddress, v), 0);
  EXPECT_EQ(v, (lx::lxsp::ValueRecord{258, {9, -1, -1}}));
  std::uint8_t value = 0;
  ASSERT_EQ(m_port.Read44(kAddress, value), 0);
  EXPECT_EQ(value, 42);
  lx::lxsp::SettingsRecord settings;
  ASSERT_EQ(m_port.Read45(kAddress, settings, 300), 0);
  EXPECT_EQ(settings, (lx::lxsp::SettingsRecord{11, true, 12, false, false, true, 13}));
  std::vector<lx::lxsp::SettingsEntry> entries;
  ASSERT_EQ(m_port.Read45Entries(kAddress, entries, 300), 0);
  EXPECT_EQ(entries, (std::vector<lx::lxsp::SettingsEntry>{{1, 2, {3, 4, 5, 6, 7, 8, 9, 10}}}));
  ASSERT_EQ(m_port.Read4F(kAddress, 1, value, 300), 0);
  EXPECT_EQ(value, 77);
}

TEST_F(LxspLink, TypedRepliesOutOfShapeAreRefused) {
  struct Case {
    const char* name;
    Bytes reply;  // code, then data
    std::function<int(PtyLxsp&)> call;
    int status;
  } cases[] = {
      {"0x45 entries, n of 15", {0xC5, 0x83, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0},
       [](auto& p) { std::vector<lx::lxsp::SettingsEntry> e; return p.Read45Entries(kAddress, e, 300); }, 14},
      {"0x45 entries, no 0x83", {0xC5, 0x82, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0},
       [](auto& p) { std::vector<lx::lxsp::SettingsEntry> e; return p.Read45Entries(kAddress, e, 300); }, 7},
      {"0x4F read, selector 4", {0xCF, 21, 4, 77},
       [](auto& p) { std::uint8_t v; return p.Read4F(kAddress, 1, v, 300); }, 9},
      {"0x4F read, n of 5", {0xCF, 21, 1, 77, 0},
       [](auto& p) { std::uint8_t v; return p.Read4F(kAddress, 1, v, 300); }, 14},
      {"0x13, n of 2", {0x93, 1},
       [](auto& p) { lx::lxsp::ValueRecord v; return p.Read13(kAddress, v); }, 7},
      {"0x03, short time record", {0x0C, 1, 2},
       [](auto& p) { lx::lxsp::TimeRecord t; return p.ReadTime(kAddress, t, 300); }, 7},
  };
  for (const Case& c : cases) {
    // The router's thread outlives the loop: it gets a copy of the reply, not the case.
    Start([reply = c.reply](const Bytes& f) -> FakeLxspRouter::Writes {
      return {LxspReplyTo(f, reply[0], Bytes(reply.begin() + 1, reply.end()))};
    });
    EXPECT_EQ(c.call(m_port), c.status) << c.name;
    m_port.Close();
  }
}

// One version record of 0x15: position, the active byte (flag 1 only), name, revision text,
// four 16-bit numbers and a zero-terminated description.
Bytes VersionRecord(std::uint8_t code, std::uint8_t application, bool withActive,
                    std::uint8_t active, const std::string& name, const std::string& description) {
  Bytes r{code, application};
  if (withActive) r.push_back(active);
  Bytes field(16, 0);
  std::copy(name.begin(), name.end(), field.begin());
  r.insert(r.end(), field.begin(), field.end());
  r.insert(r.end(), {'B', 0, 0, 0, 0, 3, 0, 2, 0, 0, 1, 5});
  r.insert(r.end(), description.begin(), description.end());
  r.push_back(0);
  return r;
}

// A record's first two bytes are its device code and application flag: code 2 with the flag
// is APP2, code 20 without it CPLD4, code 1 without it BOOT1, code 19 with it PLD3. The module
// records of entries already listed are not added again.
TEST_F(LxspLink, VersionListFallsBackToTheOldFormAndAddsModulesWithoutRecords) {
  struct Case {
    const char* name;
    bool knowsFlag1;
    std::vector<std::string> texts;
    std::size_t frames;
  } cases[] = {
      {"flag 1 answered", true,
       {"*    APP2::3.2.0.261, MAIN, Rev:B, Desc:main card", "     CPLD4::3.2.0.261, IO, Rev:B",
        "     BOOT1::9.9.9.0, SV2313-090909", "     PLD3::1.2.3.0, SV0042-010203"}, 2},
      {"flag 1 refused", false,
       {"     APP2::3.2.0.261, MAIN, Rev:B, Desc:main card", "     CPLD4::3.2.0.261, IO, Rev:B",
        "     BOOT1::9.9.9.0, SV2313-090909", "     PLD3::1.2.3.0, SV0042-010203"}, 3},
  };
  for (const Case& c : cases) {
    Start([knowsFlag1 = c.knowsFlag1](const Bytes& f) -> FakeLxspRouter::Writes {
      if (f[6] == 0x11) {
        return {LxspReplyTo(f, 0x91, {2, 1, 0, 7, 9, 9, 9, 20, 0, 0, 8, 9, 9, 9,
                                      1, 0, 9, 9, 9, 9, 9, 19, 1, 0, 42, 1, 2, 3})};
      }
      const std::uint8_t flag = f[7];
      if (flag == 1 && !knowsFlag1) return {LxspReplyTo(f, 0x80, {1})};
      // Two parts, so that the reader follows the "more" byte.
      Bytes first{1, flag};
      const Bytes a = VersionRecord(2, 1, flag == 1, 1, "MAIN", "main card");
      first.insert(first.end(), a.begin(), a.end());
      Bytes second{0, flag};
      const Bytes b = VersionRecord(20, 0, flag == 1, 0, "IO", "");
      second.insert(second.end(), b.begin(), b.end());
      return {LxspReplyTo(f, 0x95, first), LxspReplyTo(f, 0x95, second)};
    });
    std::vector<CVersionListEntry> entries;
    ASSERT_EQ(m_port.ReadVersionList(kAddress, entries), 0) << c.name;
    std::vector<std::string> texts;
    for (const auto& e : entries) {
      std::string t;
      e.ToText(t, true);
      texts.push_back(t);
    }
    EXPECT_EQ(texts, c.texts) << c.name;
    EXPECT_EQ(m_router->Frames().size(), c.frames) << c.name;
    m_port.Close();
  }
}

// A card whose "more" byte sticks is read only up to the bound of a series, and what it sent
// is not taken as a list.
TEST_F(LxspLink, StuckMoreFlagEndsTheVersionListWithItsOwnResult) {
  Start([](const Bytes& f) -> FakeLxspRouter::Writes {
    if (f[6] != 0x15) return {};
    Bytes part{1, f[7]};
    const Bytes record = VersionRecord(1, 2, f[7] == 1, 1, "MAIN", "");
    part.insert(part.end(), record.begin(), record.end());
    return FakeLxspRouter::Writes(lx::lxsp::kMaxSeriesReplies + 20, LxspReplyTo(f, 0x95, part));
  });
  std::vector<CVersionListEntry> entries;
  const auto started = Clock::now();
  EXPECT_EQ(m_port.ReadVersionList(kAddress, entries), lx::lxsp::kReplySeriesTooLong);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(m_router->Frames().size(), 1u);
}

TEST_F(LxspLink, ShortReceiveWaitsForCode7E) {
  Start([](const Bytes& f) -> FakeLxspRouter::Writes {
    return {LxspReplyTo(f, 0x90, {1}), LxspReplyTo(f, 0x7E, {5, 6})};
  });
  ASSERT_EQ(m_port.SendFrame(lx::lxsp::MakeFrame(kAddress, 0x10, {})), 0);
  ASSERT_EQ(m_port.ReceiveExpect7E(m_reply.data(), m_reply.size(), 300), 0);
  EXPECT_EQ(m_reply[6], 0x7E);
  EXPECT_EQ(m_reply[8], 6);
}

}  // namespace
