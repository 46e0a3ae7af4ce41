// The LXSP router requests against a scripted router on a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <atomic>

#include "Utilities/Comm/testutils/FakeLxspRouter.h"
#include "Utilities/LxspRouter/SerialCommLxspRtr.h"

namespace {

using lx::testing::FakeLxspRouter;
using namespace lx::lxsprtr;
using Bytes = std::vector<std::uint8_t>;

// The tests run the real link over a pseudo-terminal against a fake router whose handler turns
// each request into the replies to write. A test starts the router with its handler, calls a
// request on the link, then checks the status, the decoded values and often the frames the router
// recorded. Handlers run on the router's thread, so switches that a test flips between requests
// are atomic, and the router must be stopped before they go out of scope. LxspToolRequests reuses
// the fixture with one handler that answers by command code.
constexpr std::uint32_t kBaud = 38400;
constexpr std::uint32_t kTimeoutMs = 300;

// A reply with the request's header as it came.
Bytes Echo(const Bytes& request, std::uint8_t code, Bytes data) {
  return lx::lxsp::MakeFrame({request[1], request[2], request[3], request[4]}, code, data);
}

// Reads a word with the high byte first: 0x00, 0x81 gives 129. The caller must make sure that both
// bytes exist.
std::uint16_t Word(const Bytes& f, std::size_t at) {
  return static_cast<std::uint16_t>((f[at] << 8) | f[at + 1]);
}

class PtyRouterLink : public CSerialCommLxspRtr {
 public:
  bool OpenPty(const std::string& path) {
    // The closing 6, 5, 1 is the frame layout, the same as the fuzz link sets by hand.
    return OpenFullDevice(path, 1, kBaud, 0, 8, ONESTOPBIT, NOPARITY, 6, 5, 1);
  }
};

class LxspRouterLink : public ::testing::Test {
 protected:
  // The router must exist before the link opens, since it supplies the path. A failed ASSERT
  // leaves only this helper, and the test body goes on.
  void Start(FakeLxspRouter::Handler handler) {
    m_router = std::make_unique<FakeLxspRouter>(std::move(handler));
    ASSERT_TRUE(m_link.OpenPty(m_router->Pty().SlavePath()));
  }
  std::vector<Bytes> Frames() const {
    std::vector<Bytes> frames;
    for (const auto& f : m_router->Frames()) frames.push_back(f.bytes);
    return frames;
  }

  // Declared after the state a test's handler reads: the router's thread ends before that state goes.
  struct RouterStop {
    // Declare one after the atomics that a handler captures by reference: locals are destroyed in
    // reverse order, so the router is gone before they are.
    LxspRouterLink& test;
    ~RouterStop() { test.m_router.reset(); }
  };

  // Declared before the link, so the link is destroyed first while the router still exists.
  std::unique_ptr<FakeLxspRouter> m_router;
  PtyRouterLink m_link;
};

// Answers 0x5D with the requested outputs in frames of at most 40, each output holding input
// output + 100; `shift` moves the first output of the second frame.
FakeLxspRouter::Handler BlockRouter(int shift = 0) {
  // Captures by value, because the handler is called after BlockRouter has returned.
  return [=](const Bytes& f) -> FakeLxspRouter::Writes {
    const std::uint16_t first = Word(f, 7), count = Word(f, 9);
    FakeLxspRouter::Writes writes;
    for (std::uint16_t at = 0; at < count; at += 40) {
      const std::uint16_t k = std::min<std::uint16_t>(40, count - at);
      const auto start = static_cast<std::uint16_t>(first + at + (at > 0 ? shift : 0));
      // The first byte is 1 while more frames follow and 0 on the last. A request for 64 outputs
      // is answered by 40 with 1, then 24 with 0.
      Bytes data{static_cast<std::uint8_t>(at + k < count), static_cast<std::uint8_t>(start >> 8),
                 static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(k)};
      for (std::uint16_t i = 0; i < k; ++i) {
        const std::uint16_t input = start + i + 100;
        data.insert(data.end(), {static_cast<std::uint8_t>(input >> 8), static_cast<std::uint8_t>(input)});
      }
      writes.push_back(Echo(f, 0xDD, data));
    }
    return writes;
  };
}

// One call is split into requests of at most 64 outputs, and each of the larger ones is answered
// in two frames. The last entry is output 130, hence input 130 + 100 = 230.
TEST_F(LxspRouterLink, BlockOf130OutputsIsAskedAs64_64_2) {
  Start(BlockRouter());
  std::vector<std::uint16_t> inputs;
  ASSERT_EQ(m_link.GetBlockInputs(1, 1, 130, inputs, kTimeoutMs), 0);
  ASSERT_EQ(inputs.size(), 130u);
  EXPECT_EQ(inputs[129], 230);
  std::vector<std::uint16_t> counts;
  for (const auto& f : Frames()) counts.push_back(Word(f, 9));
  EXPECT_EQ(counts, (std::vector<std::uint16_t>{64, 64, 2}));
}

// With a shift of 1 the second frame starts at output 42 where 41 is due, and the whole call
// fails.
TEST_F(LxspRouterLink, AFrameOutOfSequenceIsInvalid) {
  Start(BlockRouter(1));
  std::vector<std::uint16_t> inputs;
  EXPECT_EQ(m_link.GetBlockInputs(1, 1, 64, inputs, kTimeoutMs), lx::lxsp::kInvalidData);
}

TEST_F(LxspRouterLink, StatusBlockThatAnnouncesMoreThanItHoldsIsInvalid) {
  std::atomic<bool> lie{false};
  const RouterStop routerStop{*this};
  Start([&](const Bytes& f) -> FakeLxspRouter::Writes {
    const std::uint8_t count = f[10];
    Bytes data{0, 0, f[8], f[9], count};
    // Seven bytes per entry: the first two give input 7 and the last two user 9.
    for (std::uint8_t i = 0; i < count; ++i) data.insert(data.end(), {0, 7, 0, 0, 1, 0, 9});
    // Announces one entry more than the data contain, four instead of three, with the rest of the
    // frame left well formed.
    if (lie) data[4] = static_cast<std::uint8_t>(count + 1);
    return {Echo(f, 0xE8, data)};
  });
  std::vector<StatusEntry> entries;
  ASSERT_EQ(m_link.GetBlockStatus(BlockType::kWithLocks, 1, 1, 3, entries, kTimeoutMs), 0);
  EXPECT_EQ(entries[2].input, 7);
  EXPECT_EQ(entries[2].lockCode, 1);
  EXPECT_EQ(entries[2].userId, 9);
  lie = true;
  EXPECT_EQ(m_link.GetBlockStatus(BlockType::kWithLocks, 1, 1, 3, entries, kTimeoutMs),
            lx::lxsp::kInvalidData);
}

TEST_F(LxspRouterLink, TakeRepliesAndTheirStatuses) {
  std::atomic<std::uint8_t> code{0xD0};
  std::atomic<bool> echo{true};
  const RouterStop routerStop{*this};
  Start([&](const Bytes& f) -> FakeLxspRouter::Writes {
    // A proper reply repeats the first four data bytes of the request; the other form has the code
    // but no data.
    return {Echo(f, code, echo ? Bytes(f.begin() + 7, f.begin() + 11) : Bytes{})};
  });
  // Each refusal code must map to its own status, so that callers learn whether the source or the
  // destination was locked or protected.
  const std::pair<std::uint8_t, int> cases[] = {
      {0xD0, 0}, {0xD3, kSourceLocked}, {0xD4, kSourceProtected}, {0xD5, kDestLocked}, {0xD6, kDestProtected}};
  for (const auto& [reply, status] : cases) {
    code = reply;
    EXPECT_EQ(m_link.Take(2, 9, 5, 6, kTimeoutMs), status) << int(reply);
  }
  code = 0xD0;
  // Even the success code is not enough without the repeated data.
  echo = false;
  EXPECT_EQ(m_link.Take(2, 9, 5, 6, kTimeoutMs), lx::lxsp::kInvalidData);
  const Bytes sent = Frames().front();
  // The second argument, 9, travels in address bytes 3 and 4 instead of in the data.
  EXPECT_EQ(Bytes(sent.begin() + 1, sent.begin() + 5), (Bytes{0xFE, 2, 0, 9}));
}

TEST_F(LxspRouterLink, LockProtectAndReleaseChecks) {
  std::atomic<std::uint8_t> code{0xD8};
  std::atomic<bool> echoUser{true};
  const RouterStop routerStop{*this};
  Start([&](const Bytes& f) -> FakeLxspRouter::Writes {
    const Bytes port{f[7], f[8], f[3], f[4]};  // the port, then the owner
    // Flipping the high byte makes the reply's address name a user other than the one who asked.
    const std::uint8_t userHi = echoUser ? f[3] : static_cast<std::uint8_t>(f[3] ^ 0xFF);
    return {lx::lxsp::MakeFrame({f[1], f[2], userHi, f[4]}, code, port)};
  });
  EXPECT_EQ(m_link.SetLpr(LprRequest::kRelease, false, 1, 0, 12), 0);
  const Bytes release = Frames().back();
  // A release with user 0 must carry zeros in the user bytes of the address.
  EXPECT_EQ(Bytes(release.begin() + 3, release.begin() + 5), (Bytes{0, 0}));
  // The same reply code 0xD5 means different things by request: a failure for a release, success
  // for a lock by the same user, and kSourceProtected for a protect.
  code = 0xD5;
  EXPECT_EQ(m_link.SetLpr(LprRequest::kRelease, false, 1, 7, 12), lx::lxsp::kUnknownFailure);
  EXPECT_EQ(m_link.SetLpr(LprRequest::kLock, false, 1, 7, 12), 0);
  EXPECT_EQ(m_link.SetLpr(LprRequest::kProtect, false, 1, 7, 12), kSourceProtected);
  echoUser = false;
  // Now the reply names another user, so the lock that succeeded above is reported as held.
  EXPECT_EQ(m_link.SetLpr(LprRequest::kLock, false, 1, 7, 12), kSourceLocked);
  code = 0xD3;
  echoUser = true;
  // With the flag set to true the request goes out under 0x53, and 0xD3 is then the reply that
  // means success.
  EXPECT_EQ(m_link.SetLpr(LprRequest::kLock, true, 1, 7, 12), 0);
  EXPECT_EQ(Frames().back()[6], 0x53);
}

TEST_F(LxspRouterLink, MachineControlTakeOfMoreThan240BytesIsNotSent) {
  Start([](const Bytes& f) -> FakeLxspRouter::Writes {
    // The last nine bytes are a count of 2 and the changed ports as word pairs, (5, 16) and (6,
    // 18).
    return {Echo(f, 0xE7, {0, 1, 0, 0, 2, 0, 5, 0, 16, 0, 6, 0, 18})};
  });
  std::vector<std::uint16_t> statuses;
  std::vector<ChangedPort> changed;
  EXPECT_EQ(m_link.McTakeWithChanges(1, std::vector<McTake>(48), statuses, changed, kTimeoutMs),
            lx::lxsp::kUnknownFailure);
  // Proves that the oversized take was refused before transmission, not rejected by the router.
  EXPECT_TRUE(Frames().empty());
  ASSERT_EQ(m_link.McTakeWithChanges(1, {{1, 2, 0}}, statuses, changed, kTimeoutMs), 0);
  EXPECT_EQ(statuses, std::vector<std::uint16_t>{0});
  EXPECT_EQ(changed, (std::vector<ChangedPort>{{5, 16}, {6, 18}}));
}

TEST_F(LxspRouterLink, LevelInfoInSystemNumbering) {
  Start([](const Bytes& f) -> FakeLxspRouter::Writes {
    const Bytes data{3, 0, 1, 0, 64, 0, 129, 0, 0, 0, 1, 0, 32, 0xFF, 0xFF};
    // The router type comes from the third address byte of the reply, 0x21, not from its data.
    return {lx::lxsp::MakeFrame({f[1], f[2], 0x21, f[4]}, 0xD9, data)};
  });
  LevelInfo info;
  ASSERT_EQ(m_link.GetLevelInfo(1, info, kTimeoutMs), 0);
  EXPECT_EQ(info.routerType, 0x21);
  EXPECT_EQ(info.signalType, 3);
  // The bytes 0, 129 in the reply give this value unchanged.
  EXPECT_EQ(info.systemFirstInput, 129);
  EXPECT_EQ(info.outputBase, -1);
  EXPECT_EQ(info.systemFirstOutput, -1);
}

TEST_F(LxspRouterLink, MachineControlWordsMustAllArrive) {
  std::atomic<bool> shortReply{false};
  const RouterStop routerStop{*this};
  Start([&](const Bytes& f) -> FakeLxspRouter::Writes {
    const std::uint16_t count = Word(f, 10);
    Bytes data{0, f[8], f[9], 0};
    // Each word is 0xC0, 5, which must come back as 0xC005. The short form leaves out the last
    // word.
    for (std::uint16_t i = 0; i < (shortReply ? count - 1 : count); ++i) data.insert(data.end(), {0xC0, 5});
    return {Echo(f, 0xCA, data)};
  });
  std::vector<std::uint16_t> words;
  ASSERT_EQ(m_link.GetMcWords(0x21, 1, 1, 70, words, kTimeoutMs), 0);
  EXPECT_EQ(words.size(), 70u);
  EXPECT_EQ(words[69], 0xC005);
  shortReply = true;
  // Three words are asked for and two arrive, which must fail instead of returning a shorter list.
  EXPECT_EQ(m_link.GetMcWords(0x21, 1, 1, 3, words, kTimeoutMs), lx::lxsp::kInvalidData);
}

// The configuration tool's requests against a unit that answers each by its code.
class LxspToolRequests : public LxspRouterLink {
 protected:
  void SetUp() override {
    Start([this](const Bytes& f) -> FakeLxspRouter::Writes {
      switch (f[6]) {
        case 0x12:
          if (f[7] == 7) return {Echo(f, 0x92, {7, 3, 10, 11, 12})};
          // Repeats the request but XORs the fifth value with m_spoil: 5 becomes 4 when it is 1,
          // so the comparison with the sent data fails.
          return {Echo(f, 0xC9, {6, f[8], f[9], f[10], f[11], static_cast<std::uint8_t>(f[12] ^ m_spoil), 1, 2})};
        case 0x47:
          // A length of 1 is a code without data, which is the read request; anything longer is a
          // write and gets the plain acknowledgement 0x04.
          if (f[5] == 1) return {Echo(f, 0xC7, {1, 0, static_cast<std::uint8_t>(m_records)})};
          return {Echo(f, 0x04, {})};
        case 0x48: return {Echo(f, 0x04, {})};
        case 0x4F:
          if (f[7] == 0x10) {
            const Bytes settings{0x10, 1, 2, 0, 3, 0, 4, 0, 5, 0, 6, 9, 0, 0};  // n = 15
            // The spoiled reply has two data bytes, so its length is 3 instead of the required 15.
            return {Echo(f, 0xCF, m_spoil ? Bytes{0x10, 1} : settings)};
          }
          // Announces two ports, with flag bytes 0x13 and 0x40. Spoiling changes the sub-command
          // alone.
          return {Echo(f, 0xCF, {static_cast<std::uint8_t>(m_spoil ? 0x11 : 0x12), 0, 0, 0, 0, 2, 0x13, 0x40})};
        default: return {Echo(f, 0x04, {})};
      }
    });
  }
  // The base class owns the router and is destroyed after this class's members, so waiting for its
  // destructor would be too late.
  void TearDown() override { m_router.reset(); }  // its handler reads the members below

  std::atomic<std::uint8_t> m_spoil{0};
  std::atomic<int> m_records{0};
  const lx::lxsp::Address m_unit{0x21, 1, 0, 0};
};

TEST_F(LxspToolRequests, RepliesAreCheckedAndDecoded) {
  std::vector<std::uint8_t> list;
  ASSERT_EQ(m_link.ReadByteList(m_unit, list, kTimeoutMs), 0);
  EXPECT_EQ(list, (Bytes{10, 11, 12}));
  std::array<std::uint8_t, 2> result{};
  ASSERT_EQ(m_link.WriteFiveValues(m_unit, {1, 2, 3, 4, 5}, result, kTimeoutMs), 0);
  EXPECT_EQ(result, (std::array<std::uint8_t, 2>{1, 2}));
  lx::lxsprtr::UnitSettings settings;
  ASSERT_EQ(m_link.ReadUnitSettings(m_unit, settings, kTimeoutMs), 0);
  EXPECT_EQ(settings.values[3], 6);
  EXPECT_EQ(settings.last, 9);
  std::vector<lx::lxsprtr::PortFlags> flags;
  ASSERT_EQ(m_link.ReadPortFlags(m_unit, 1, 2, flags), 0);
  EXPECT_EQ(flags, (std::vector<lx::lxsprtr::PortFlags>{{true, true, true, false, false},
                                                        {false, false, false, false, true}}));
  // Both start as the opposite of the expected value, so the checks pass only if the call sets
  // them.
  bool first = false, second = true;
  std::vector<lx::lxsprtr::ConfigRecord> records;
  ASSERT_EQ(m_link.ReadConfigRecords(m_unit, first, second, records), 0);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(m_link.Command5C(m_unit, kTimeoutMs), 0);
}

TEST_F(LxspToolRequests, RepliesThatDoNotMatchAreRefused) {
  std::array<std::uint8_t, 2> result{};
  // One switch spoils three replies in different ways, and each must give its own status: a
  // changed echo, a wrong length, a wrong sub-command.
  m_spoil = 1;
  EXPECT_EQ(m_link.WriteFiveValues(m_unit, {1, 2, 3, 4, 5}, result, kTimeoutMs), lx::lxsp::kInvalidData);
  lx::lxsprtr::UnitSettings settings;
  EXPECT_EQ(m_link.ReadUnitSettings(m_unit, settings, kTimeoutMs), lx::lxsp::kErrorCountError);
  std::vector<lx::lxsprtr::PortFlags> flags;
  EXPECT_EQ(m_link.ReadPortFlags(m_unit, 1, 2, flags), lx::lxsp::kErrorInvalidData);
  m_records = 9;  // more than a reply may hold
  bool a, b;
  std::vector<lx::lxsprtr::ConfigRecord> records;
  EXPECT_EQ(m_link.ReadConfigRecords(m_unit, a, b, records), lx::lxsp::kInvalidData);
  std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
  // 33 pairs are over the limit, so the status comes from the argument check and not from a reply.
  EXPECT_EQ(m_link.GetMcPairs(m_unit, 1, 1, 33, pairs, kTimeoutMs), lx::lxsp::kUnknownFailure);
}

TEST_F(LxspToolRequests, TableDownloadGoesInFramesOf128) {
  std::vector<std::uint8_t> values(300);
  ASSERT_EQ(m_link.DownloadTable(m_unit, 4, values), 0);
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 3u);
  // Frames remaining and one-based start position: 300 values go as 128, 128 and 44, starting at
  // 1, 129 and 257.
  const std::pair<std::uint8_t, std::uint16_t> expected[] = {{2, 1}, {1, 129}, {0, 257}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i][8], expected[i].first);
    EXPECT_EQ(frames[i][10], 4);
    EXPECT_EQ(Word(frames[i], 11), expected[i].second);
    EXPECT_EQ(frames[i][13], i < 2 ? 128 : 44);
  }
}

}  // namespace
