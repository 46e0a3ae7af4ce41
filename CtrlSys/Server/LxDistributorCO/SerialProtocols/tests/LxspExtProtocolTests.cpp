// One LXSP interface on a pseudo-terminal, the test playing the outside controller on the far
// end, in front of a scripted distributor and a scripted level dimensions server.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <optional>
#include <thread>

#include "LxLocalDBObj/LxLocalDB.h"
#include "LxspExtProtocol.h"
#include "Platform/Serial/testutils/PtyPair.h"
#include "ScriptedDistributor.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using lx::lxsp_ext::ErrorByte;

// The unit and user numbers sit in the frames' address bytes. 0x2A is 42, so the scripted
// distributor's call log shows this requester as "user 42".
constexpr std::uint8_t kUnit = 0x10;
constexpr std::uint8_t kUser = 0x2A;
// An upper limit only: a read that gets its bytes returns sooner. The tests that expect silence
// sit through the whole of kSilenceMs instead, which is why that one is shorter.
constexpr int kReplyWaitMs = 2000;
constexpr int kSilenceMs = 700;

// A request from user 42 to unit 0x10 on `level`.
Bytes Request(std::uint8_t level, std::uint8_t code, Bytes data) {
  return lx::lxsp::MakeFrame({kUnit, level, 0x00, kUser}, code, data);
}
// The reply to such a request.
Bytes Reply(std::uint8_t level, std::uint8_t code, Bytes data) {
  // The two address pairs change places: the unit and level a request was sent to become the
  // sender of its reply, and the requester's 0x00 and user number become the target.
  return lx::lxsp::MakeFrame({0x00, kUser, kUnit, level}, code, data);
}
// ErrorFrame gives a buffer that can be longer than the frame in it, so the copy stops at
// FrameSize. Without the cut, comparing it with the bytes read from the line would fail on the
// unused tail.
Bytes Error(std::uint8_t a, std::uint8_t b, ErrorByte error) {
  const lx::lxsp_ext::Frame f = lx::lxsp_ext::ErrorFrame(a, b, error);
  return Bytes(f.begin(), f.begin() + lx::lxsp_ext::FrameSize(f));
}
// The error form sent to the requester's own address. The tests expect it once a command is
// recognized and its content is at fault, while an unknown or unsupported command, a bad checksum
// or an impossible length is answered to 0xFE, 0x00.
Bytes RequesterError(ErrorByte error) { return Error(0x00, kUser, error); }

// Makes up names from the id, so a test can work out the answer: device 5 is "CAM 5" and level 2
// is "LVL2". Device 99 has a name of 300 characters, more than a frame's one length byte can
// count.
class NamedLocalDb : public CLxLocalDB {
 public:
  HRESULT GetDeviceName(std::int32_t id, std::string* name) override {
    *name = id == 99 ? std::string(300, 'L') : "CAM " + std::to_string(id);
    return S_OK;
  }
  HRESULT GetLevelName(std::int32_t id, std::string* name) override {
    *name = "LVL" + std::to_string(id);
    return S_OK;
  }
};

// Both ends of a range belong to it: outputs 1 to 130 are 130 outputs. The registration counts
// that the tests expect depend on this.
struct Level {
  std::uint32_t id, firstInput, lastInput, firstOutput, lastOutput;
};

class LxspInterface : public ::testing::Test {
 protected:
  // Stop comes first because the thread sits in Run, and a join before it would wait for a loop
  // nobody has ended. Both checks are needed: a Start that failed early leaves no thread, and a
  // test may already have stopped and joined by itself. A std::thread destroyed while still
  // joinable would end the whole test program.
  void TearDown() override {
    if (m_protocol) m_protocol->Stop();
    if (m_thread.joinable()) m_thread.join();
  }

  // Brings the parts up in the order they need each other: the levels, the server that reports
  // them, the distributor, then the protocol that is given both. A test must set m_claimedLevels
  // before it calls this, or the level request may be answered with the true count.
  void Start(const std::string& setup, DistributorScript script = {}, std::vector<Level> levels = {}) {
    m_levels = std::move(levels);
    m_levelServer = std::make_unique<lx::testing::FakeLxepServer>([this](const lx::testing::LxepRequest& r) {
      // The reply holds the level count, then six numbers for each level. One level {7, 1, 16, 1,
      // 32} gives 1, 7, 0, 1, 16, 1, 32. With m_claimedLevels set, just the first number changes,
      // so the count no longer fits what follows.
      std::vector<std::uint32_t> fields{m_claimedLevels.value_or(static_cast<std::uint32_t>(m_levels.size()))};
      for (const Level& l : m_levels) fields.insert(fields.end(), {l.id, 0, l.firstInput, l.lastInput, l.firstOutput, l.lastOutput});
      return lx::testing::FakeLxepServer::Writes{lx::testing::LxepReply(0x80003014, r.sequence, fields)};
    });
    m_distributor = MakeComObject<ScriptedDistributor>(std::move(script));
    LxspExtServices services;
    services.localDb = m_db.Get();
    // The lambda holds its own reference and hands out the same object on each call, so whatever
    // the interface asks of its distributor shows up in m_distributor for the test to check.
    services.makeDistributor = [d = m_distributor] { return ComPtr<ILxRtrControl4Itf>(d.Get()); };
    services.controllerActive = [this] { return m_active.load(); };
    services.clientProtocolPort = m_levelServer->Port();
    m_protocol = MakeComObject<CLxspExtProtocol>(std::move(services));
    // The interface opens the slave end and the test keeps the other. If the open fails, the
    // assertion leaves Start before the thread exists.
    ASSERT_TRUE(m_protocol->OpenDevicePath(m_pty.SlavePath(), 3, 115200));
    // Run occupies its thread until Stop, so the test's own thread stays free to play the
    // controller. The setup text is captured by value because the parameter is a reference that
    // may be gone once Start returns.
    m_thread = std::thread([this, setup] { m_protocol->Run(setup); });
  }

  // The next frame from the interface; empty when none came in time.
  Bytes ReadFrame(int waitMs = kReplyWaitMs) {
    // The first six bytes are the start byte, four address bytes and the length. The length counts
    // the command and its data but not the checksum, hence the one byte more: a request 0x5C
    // without data has length 1 and is 6 + 1 + 1 = 8 bytes long.
    Bytes frame = m_pty.Read(6, waitMs);
    if (frame.size() < 6) return {};
    // If the rest does not arrive in time, the frame is returned short and not empty, so a
    // comparison with the expected bytes shows how far it got.
    const Bytes rest = m_pty.Read(frame[5] + 1u, waitMs);
    frame.insert(frame.end(), rest.begin(), rest.end());
    return frame;
  }
  // Reads one frame only. Where a request brings several frames, the test writes it and calls
  // ReadFrame itself, or the leftover frames would be taken for the answers to later requests.
  Bytes Exchange(const Bytes& request) {
    m_pty.Write(request);
    return ReadFrame();
  }

  lx::testing::PtyPair m_pty;
  ComPtr<ILxLocalDB6Itf> m_db = MakeComObject<NamedLocalDb>();
  std::vector<Level> m_levels;
  std::optional<std::uint32_t> m_claimedLevels;  // the level count the server claims, when not the true one
  std::unique_ptr<lx::testing::FakeLxepServer> m_levelServer;
  ComPtr<ScriptedDistributor> m_distributor;
  ComPtr<CLxspExtProtocol> m_protocol;
  // Atomic because the test changes it while the interface is running on its own thread.
  std::atomic<bool> m_active{true};
  std::thread m_thread;
};

// All the cases run over one link in turn, so a refusal that left bytes behind or lost its place
// in the stream would also spoil the case after it.
TEST_F(LxspInterface, RefusesWhatItCannotServeWithTheErrorFrame) {
  Start("S,3,115200,N81");
  Bytes badChecksum = Request(1, 0x5C, {});
  // Flipping all eight bits gives a different value whatever the right checksum is, so the frame
  // stays wrong even if its content is changed.
  badChecksum.back() ^= 0xFF;
  // The lengths count the command byte: 0x50 with three data bytes is the "take of length 4". The
  // length of 250 comes with no data at all, so the refusal has to come from the header alone. The
  // last tally starts at 0xFFF0 and asks for 0x20 outputs, which would run to 0x1000F, past a
  // 16-bit port number. The refused async requests get an ordinary 0x80 reply holding 0 and not an
  // error frame.
  const struct {
    const char* what;
    Bytes request;
    Bytes reply;
  } cases[] = {
      {"command 0x00", Request(1, 0x00, {}), Error(0xFE, 0x00, ErrorByte::kUnknownCommand)},
      {"command 0x70", Request(1, 0x70, {}), Error(0xFE, 0x00, ErrorByte::kUnknownCommand)},
      {"unlisted command 0x30", Request(1, 0x30, {}), Error(0xFE, 0x00, ErrorByte::kUnknownCommand)},
      {"unsupported 0x52", Request(1, 0x52, {}), Error(0xFE, 0x00, ErrorByte::kNotSupported)},
      {"bad checksum", badChecksum, Error(0xFE, 0x00, ErrorByte::kChecksum)},
      {"length past the buffer", {0xFF, kUnit, 1, 0x00, kUser, 250}, Error(0xFE, 0x00, ErrorByte::kCountError)},
      {"take of length 4", Request(1, 0x50, {0, 1, 0}), RequesterError(ErrorByte::kCountError)},
      {"device take without its fields", Request(1, 0x20, {0, 5}), RequesterError(ErrorByte::kCountError)},
      {"name request without its form", Request(1, 0x22, {0, 0, 0, 5}), RequesterError(ErrorByte::kCountError)},
      {"0 changes per frame", Request(1, 0x5A, {0, 0}), RequesterError(ErrorByte::kInvalidData)},
      {"62 changes per frame", Request(1, 0x5A, {0, 62}), RequesterError(ErrorByte::kInvalidData)},
      {"tally of no outputs", Request(1, 0x5D, {0, 1, 0, 0}), RequesterError(ErrorByte::kCannotExecute)},
      {"tally past the last port", Request(1, 0x5D, {0xFF, 0xF0, 0, 0x20}), RequesterError(ErrorByte::kInvalidData)},
      {"async flag 2", Request(1, 0x6A, {2, 0, 33, 0}), Reply(1, 0x80, {0})},
      {"async disable never enabled", Request(1, 0x6A, {0, 0, 33, 0}), Reply(1, 0x80, {0})},
      {"async of length 4", Request(1, 0x6A, {1, 0, 33}), Reply(1, 0x80, {0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Exchange(c.request), c.reply);
  }
  EXPECT_EQ(Exchange(Request(1, 0x5C, {})), Reply(1, 0x04, {})) << "the link goes on after every refusal";
}

TEST_F(LxspInterface, AnswersPortCommandsFromTheDistributor) {
  DistributorScript script;
  // Output 20 is scripted in three places on purpose: the take and the lock are both refused with
  // sLxDstLocked, and the lpr entry tells who holds it. The 0xD5 answers need that entry to name
  // user 7. Ports without an entry here succeed, as port 10 does.
  script.takeStatus = {{20, sLxDstLocked}, {21, sLxInvalidRouterPort}, {22, sLxFailed}};
  script.lprStatus = {{20, sLxDstLocked}, {23, sLxInvalidLevel}};
  script.lpr = {{{20, ddLxDestination}, {lprLxLock, 7}},
                {{31, ddLxDestination}, {lprLxProtect, 9}},
                {{3, ddLxSource}, {lprLxPathProtect, 4}}};
  // Maps an output to its input and status. An output that is free or unknown is answered with
  // 0xF3, 0xF3 in place of the input, while an invalid level turns into an error frame. Output 31
  // also has a protect entry above, which adds the 0x08 at the end of its status.
  script.outputs = {{30, {0, sLxFreeSrc}}, {31, {5, sLxSuccess}}, {32, {0, sLxTLUnknownSrc}}, {33, {0, sLxInvalidLevel}}};
  Start("S,3,115200,N81", script);
  const struct {
    const char* what;
    Bytes request;
    Bytes reply;
  } cases[] = {
      {"take", Request(1, 0x50, {0, 5, 0, 10}), Reply(1, 0xD0, {0, 5, 0, 10})},
      {"take on a locked output", Request(1, 0x50, {0, 5, 0, 20}), Reply(1, 0xD5, {0, 20, 0, 7})},
      {"take on a port that does not exist", Request(1, 0x50, {0, 5, 0, 21}), RequesterError(ErrorByte::kInvalidData)},
      {"take that failed", Request(1, 0x50, {0, 5, 0, 22}), RequesterError(ErrorByte::kCannotExecute)},
      {"status of a free output", Request(1, 0x51, {0, 30}), Reply(1, 0xD0, {0xF3, 0xF3, 0, 30})},
      {"status of a protected output", Request(1, 0x51, {0, 31}), Reply(1, 0xD0, {0, 5, 0, 31, 0x08})},
      {"status unknown", Request(1, 0x51, {0, 32}), Reply(1, 0xD0, {0xF3, 0xF3, 0, 32})},
      {"status of a bad level", Request(1, 0x51, {0, 33}), RequesterError(ErrorByte::kInvalidData)},
      {"lock", Request(1, 0x55, {0, 10}), Reply(1, 0xD5, {0, 10, 0, kUser})},
      {"lock of an output user 7 holds", Request(1, 0x55, {0, 20}), Reply(1, 0xD5, {0, 20, 0, 7})},
      {"protect of a source", Request(1, 0x54, {0, 10}), Reply(1, 0xD4, {0, 10, 0, kUser})},
      {"lock on a bad level", Request(1, 0x53, {0, 23}), RequesterError(ErrorByte::kInvalidData)},
      {"release", Request(1, 0x58, {0, 10}), Reply(1, 0xD8, {0, 10})},
      {"state of a locked output", Request(1, 0x66, {0, 20}), Reply(1, 0xD5, {0, 20, 0, 7})},
      {"state of a path-protected input", Request(1, 0x65, {0, 3}), Reply(1, 0xD4, {0, 3, 0, 4})},
      {"state of a free input", Request(1, 0x65, {0, 4}), Reply(1, 0xD7, {0, 4})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Exchange(c.request), c.reply);
  }
  // The log is copied once the last answer is in. The take of 5 to 10 is the first case of the
  // table and has to stay there, since the check looks at the front of the log.
  const std::vector<std::string> calls = m_distributor->Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "take user 42 level 1 5->10") << "the sender bytes are the user";
}

// 130 outputs from 100 on make frames of 64, 64 and 2, starting at outputs 100, 164 and 228. The
// frames count down how many are still to come, so the last one says 0.
TEST_F(LxspInterface, SplitsATallyIntoFramesOf64Outputs) {
  DistributorScript script;
  // Outputs not listed here are reported with the input one below their own number, so output 164
  // has input 163. That lets the loop check each frame's first entry without scripting 130
  // outputs.
  script.outputs = {{101, {0, sLxFreeSrc}}, {102, {0, sLxMCPortSlaveBroadcast}}, {103, {0, sLxFailed}}};
  Start("S,3,115200,N81", script);
  m_pty.Write(Request(2, 0x5D, {0, 100, 0, 130}));
  const struct {
    std::uint8_t toCome, count;
    std::uint16_t firstPort;
  } frames[] = {{2, 64, 100}, {1, 64, 164}, {0, 2, 228}};
  for (const auto& expected : frames) {
    const Bytes f = ReadFrame();
    // Twelve bytes surround the inputs: six of header, the command, the frames to come, two for
    // the first port, the count and the checksum. A full frame is thus 12 + 2 * 64 = 140 bytes.
    // The size is asserted because the indexes below would otherwise read past a short frame.
    ASSERT_EQ(f.size(), 12u + 2 * expected.count);
    EXPECT_EQ(f[6], 0xDD);
    EXPECT_EQ(f[7], expected.toCome);
    EXPECT_EQ((f[8] << 8) | f[9], expected.firstPort);
    EXPECT_EQ(f[10], expected.count);
    EXPECT_EQ((f[11] << 8) | f[12], expected.firstPort - 1) << "the input routed to the frame's first output";
    if (expected.firstPort == 100) {
      // Bytes 11 and 12 belong to output 100, so these six are outputs 101, 102 and 103, the ones
      // with a scripted status. The three statuses must stay apart: 0xF3F3, 0xFF80 and 0xFFFF.
      EXPECT_EQ(Bytes(f.begin() + 13, f.begin() + 19), (Bytes{0xF3, 0xF3, 0xFF, 0x80, 0xFF, 0xFF}))
          << "free source, slave port, failed output";
    }
  }
}

TEST_F(LxspInterface, QueuesRouterChangesUntilPolled) {
  Start("S,3,115200,N81", {}, {{1, 1, 16, 1, 130}, {2, 1, 8, 1, 8}});
  // The first poll also shows that registration is over.
  EXPECT_EQ(Exchange(Request(1, 0x5A, {})), Reply(1, 0xDA, {0, 0})) << "nothing queued";
  // 130 outputs of level 1 and 8 of level 2. The count is read after the poll above because
  // registration runs on the interface's thread, and an earlier look could find it half done.
  EXPECT_EQ(m_distributor->RouterRegistrations(), 138u) << "one registration per output of every level";
  ASSERT_EQ(m_distributor->RouterSink(), static_cast<ILxRtrPortNotifySink4Itf*>(m_protocol.Get()));

  std::vector<LxRtrNotifyData3> changes;
  for (std::int32_t output = 1; output <= 130; ++output) {
    LxRtrNotifyData3 c{};
    c.lPhysLvlID = 1;
    c.lOutput = output;
    c.lInput = 1;
    changes.push_back(c);
  }
  // At the end level 1 has 130 changed outputs, though 131 changes were sent for it, and level 2
  // has one. The same output number on both levels shows that a change replaces an earlier one of
  // its own level only.
  changes.push_back(changes[0]);
  changes.back().lInput = 9;  // a second change of output 1 replaces the first
  changes.push_back(changes[0]);
  changes.back().lPhysLvlID = 2;
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_distributor->RouterSink()->RtrPortNotifyEvent(changes, &status), S_OK);

  m_pty.Write(Request(1, 0x5A, {}));
  // A poll without data gets 61 changes a frame, and 130 is 61 + 61 + 8. Ten bytes surround the
  // four bytes of each change, so a full frame is 254 bytes long.
  const std::uint8_t expected[][2] = {{2, 61}, {1, 61}, {0, 8}};
  for (const auto& [toCome, count] : expected) {
    const Bytes f = ReadFrame();
    ASSERT_EQ(f.size(), 10u + 4 * count);
    EXPECT_EQ(f[6], 0xDA);
    EXPECT_EQ(f[7], toCome);
    EXPECT_EQ(f[8], 130) << "every frame carries the total";
    if (toCome == 2) {
      // Input before output, two bytes each: output 1 now has input 9 and still comes first,
      // followed by output 2 with input 1.
      EXPECT_EQ(Bytes(f.begin() + 9, f.begin() + 17), (Bytes{0, 9, 0, 1, 0, 1, 0, 2}));
    }
  }
  EXPECT_EQ(Exchange(Request(1, 0x5A, {})), Reply(1, 0xDA, {0, 0})) << "the poll drained the level";
  // The data sets the limit to 5 changes a frame, here more than enough: no frame to come, one
  // change in all, input 1 to output 1.
  EXPECT_EQ(Exchange(Request(2, 0x5A, {0, 5})), Reply(2, 0xDA, {0, 1, 0, 1, 0, 1})) << "other levels stay queued";
}

// The reply claims 400 levels and carries the numbers of one. Trusting the count would mean
// reading far past the data, so the whole reply has to be refused, the one level that is there
// included.
TEST_F(LxspInterface, RegistersNothingWhenTheLevelDimensionsCountMoreLevelsThanTheyHold) {
  m_claimedLevels = 400;
  Start("S,3,115200,N81,!ELS={1}", {}, {{1, 1, 16, 1, 8}});
  m_pty.Write(Request(0, 0x01, {}));
  EXPECT_TRUE(ReadFrame(kSilenceMs).empty()) << "no level described";
  // Checked after the silence, which also gives a wrong registration the time to show up.
  EXPECT_EQ(m_distributor->RouterRegistrations(), 0u);
}

TEST_F(LxspInterface, MapsExternalLevelsAndAnswersEverySecondPresencePoll) {
  // The place in the list is the external level: 0 is level 4, 1 is level 7, 2 is level 9 and 3 is
  // 50. The server describes level 7 alone, so the presence poll on external level 1 is the one
  // that has a description to give.
  Start("S,3,115200,N81,!ELS={4,7,9,50}", {}, {{7, 1, 16, 1, 32}});
  // The 16 and the 32 are the last input and output of level 7, which shows that the mapped level
  // was looked up. The answer still carries the external number 1, and with the list in use its
  // sender is 0x43 and not kUnit.
  const Bytes description = lx::lxsp::MakeFrame({0x00, kUser, 0x43, 1}, 0xD9,
                                                Bytes{0x09, 0, 1, 0, 16, 0, 1, 0, 1, 0, 1, 0, 32, 0, 1});
  EXPECT_EQ(Exchange(Request(1, 0x01, {})), description);
  m_pty.Write(Request(1, 0x01, {}));
  EXPECT_TRUE(ReadFrame(kSilenceMs).empty()) << "the second poll is not answered";
  // The third poll is answered again, so the silence before it was a skipped turn and not the end
  // of the answers.
  EXPECT_EQ(Exchange(Request(1, 0x01, {})), description);
  EXPECT_EQ(Exchange(Request(2, 0x58, {0, 3})), lx::lxsp::MakeFrame({0x00, kUser, 0x43, 2}, 0xD8, Bytes{0, 3}));
  EXPECT_EQ(m_distributor->Calls().back(), "lpr user 42 level 9 port 3 op 2 dir 1") << "external level 2 is level 9";
  EXPECT_EQ(Exchange(Request(3, 0x58, {0, 3})), RequesterError(ErrorByte::kUnmapped)) << "50 is not a level";
  EXPECT_EQ(Exchange(Request(40, 0x58, {0, 3})), RequesterError(ErrorByte::kUnmapped)) << "past the 32 levels";
}

// Walks one device through its whole life, take, status, registration, changes and cancellation,
// so the steps depend on their order: the 0x6B answers go 0, 1, 0 as reporting is switched on and
// off.
TEST_F(LxspInterface, TakesDevicesAndReportsTheirChanges) {
  DistributorScript script;
  script.deviceSource = 5;
  Start("S,3,115200,N81", script);
  EXPECT_EQ(Exchange(Request(1, 0x20, {0, 5, 0, 33})), Reply(1, 0x82, {0, 0}));
  EXPECT_EQ(m_distributor->Calls().back(), "devtake user 42 dst 33.1 src 5.1 tielines 1");
  EXPECT_EQ(Exchange(Request(1, 0x21, {0, 33})), Reply(1, 0xA1, {0, 5, 0, 33, 0, 0}));
  EXPECT_EQ(Exchange(Request(1, 0x6B, {0, 33})), Reply(1, 0xEB, {0}));
  EXPECT_EQ(Exchange(Request(1, 0x6A, {1, 0, 33, 0})), Reply(1, 0x04, {}));
  // The second request is confirmed like the first but must not register again. The count of
  // "devregister 33" below is what tells the two apart.
  EXPECT_EQ(Exchange(Request(1, 0x6A, {1, 0, 33, 0})), Reply(1, 0x04, {}));
  EXPECT_EQ(Exchange(Request(1, 0x6B, {0, 33})), Reply(1, 0xEB, {1}));
  const std::vector<std::string> calls = m_distributor->Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "devregister 33"), 1) << "one registration per device";

  ILxDevNotifySink2Itf* sink = m_distributor->DeviceSink();
  ASSERT_EQ(sink, static_cast<ILxDevNotifySink2Itf*>(m_protocol.Get()));
  // All 45 events are for the same device and level and differ in their source. Each is passed on,
  // so unlike the router changes that wait for a poll, these do not replace one another.
  std::vector<LxDevNotifyData> events(45);
  for (std::size_t i = 0; i < events.size(); ++i) {
    events[i].lSrcDevID = static_cast<std::int32_t>(i + 1);
    events[i].lDstDevID = 33;
    events[i].lDstVLID = 1;
  }
  LxStatus status = sLxFailed;
  ASSERT_EQ(sink->DevNotifyEvent(events, &status), S_OK);
  // The frames come unasked, so they must be read here, before the next Exchange, which would
  // otherwise take one for its answer. 45 changes make frames of 41 and 4; the first has a length
  // byte of 2 + 6 * 41 = 248.
  for (const std::size_t count : {41u, 4u}) {
    const Bytes f = ReadFrame();
    ASSERT_EQ(f.size(), 9 + 6 * count) << "at most 41 changes a frame";
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 8), (Bytes{0xFF, 0xFE, 1, 0xFE, 0xFE, static_cast<std::uint8_t>(2 + 6 * count),
                                                      0xEA, static_cast<std::uint8_t>(count)}));
  }
  EXPECT_EQ(Exchange(Request(1, 0x6A, {0, 0, 33, 0})), Reply(1, 0x04, {}));
  EXPECT_EQ(Exchange(Request(1, 0x6B, {0, 33})), Reply(1, 0xEB, {0}));
}

TEST_F(LxspInterface, CancelsItsRegistrationsWhenItStops) {
  Start("S,3,115200,N81", {}, {{1, 1, 4, 1, 4}});
  EXPECT_EQ(Exchange(Request(1, 0x6A, {1, 0, 33, 0})), Reply(1, 0x04, {}));
  // Both sinks are checked before the stop, since a null afterwards proves a cancellation only if
  // a registration was there. The answered request above shows that the interface is up by then.
  ASSERT_NE(m_distributor->DeviceSink(), nullptr);
  ASSERT_NE(m_distributor->RouterSink(), nullptr);
  m_protocol->Stop();
  // Joining ensures that the interface's thread has finished before the sinks are read, and it
  // leaves TearDown nothing to join.
  m_thread.join();
  EXPECT_EQ(m_distributor->DeviceSink(), nullptr);
  EXPECT_EQ(m_distributor->RouterSink(), nullptr);
}

TEST_F(LxspInterface, AnswersNamesInBothFormsAndRefusesOnesTooLongForAFrame) {
  Start("S,3,115200,N81");
  // The request data is two bytes of kind, two of id and one of form. The 16-bit form sends the
  // high byte first, so 'L' becomes 0, 'L'. An unknown kind is answered with an empty name and an
  // unknown form with the request's own code and no data; neither is an error frame.
  const struct {
    const char* what;
    Bytes request;
    Bytes reply;
  } cases[] = {
      {"device, 8-bit", Request(1, 0x22, {0, 0, 0, 5, 0}), Reply(1, 0x83, {'C', 'A', 'M', ' ', '5'})},
      {"level, 16-bit", Request(1, 0x22, {0, 1, 0, 2, 1}), Reply(1, 0x84, {0, 'L', 0, 'V', 0, 'L', 0, '2'})},
      {"unknown kind", Request(1, 0x22, {0, 9, 0, 2, 0}), Reply(1, 0x83, {})},
      {"unknown form", Request(1, 0x22, {0, 0, 0, 5, 7}), Reply(1, 0x22, {})},
      {"name of 300 characters", Request(1, 0x22, {0, 0, 0, 99, 0}), RequesterError(ErrorByte::kCannotExecute)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Exchange(c.request), c.reply);
  }
}

TEST_F(LxspInterface, AnswersNothingOnAStandbyControllerWhenOnTheSharedLine) {
  // Set before Start so that the interface does not see itself as active even for its first
  // request.
  m_active = false;
  Start("S,3,115200,N81,!485");
  m_pty.Write(Request(1, 0x5C, {}));
  EXPECT_TRUE(ReadFrame(kSilenceMs).empty());
  // Nothing is restarted here: the interface has to ask for the controller's state again while it
  // runs, or a switchover would leave it silent.
  m_active = true;
  EXPECT_EQ(Exchange(Request(1, 0x5C, {})), Reply(1, 0x04, {}));
}

}  // namespace

namespace {

TEST(LxspTrafficDump, GroupsTheBytesInFivesAndStartsANewLineEveryTwenty) {
  std::vector<std::uint8_t> bytes(22);
  // The values wrap from ff to f0 at the seventeenth byte, which keeps them all at two digits.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xF0 + i % 16);
  EXPECT_EQ(lx::lxsp_ext::TrafficDump("SENT: ", bytes.data(), bytes.size()),
            "SENT: \r\nf0 f1 f2 f3 f4  f5 f6 f7 f8 f9  fa fb fc fd fe  ff f0 f1 f2 f3 \r\nf4 f5 ");
}

}  // namespace
