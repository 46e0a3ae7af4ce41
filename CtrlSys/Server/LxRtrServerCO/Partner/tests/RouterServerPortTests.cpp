// The router server's port on the loopback interface, against the client-protocol client that
// the partner link uses and a raw socket for what that client does not send: true statuses per
// item, mirrored states applied only on a standby controller, malformed requests answered with
// an error, the router status list.
#include "Server/LxRtrServerCO/Partner/RouterServerPort.h"

#include <gtest/gtest.h>

#include <asio.hpp>
#include <atomic>
#include <cstring>
#include <mutex>

#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace {

using namespace rtr_partner;

constexpr std::uint32_t kLoopback = 0x7F000001;

// The router server as the port sees it: answers what the test sets and keeps what it was given.
class RecordingServices final : public IPartnerPortServices {
 public:
  // Atomic because the test thread writes it while the port asks for it on another thread: a
  // blocking client holds the test thread until its reply is there.
  std::atomic<bool> active{false};
  // Not used up by a call: the list stays until the test replaces it. Items past its end succeed,
  // so an empty list means success for all.
  std::vector<LxStatus> answers;  // the statuses of the next call, by item
  std::vector<RouterStatus> routers;

  LxStatus TakeByMode(std::int32_t userId, std::int32_t dstDevId, const std::vector<LxDevTakeDataWithRtrID2>& takes,
                      std::vector<LxStatus>* statuses) override {
    std::lock_guard guard(lock);
    devTakes.push_back({userId, dstDevId, takes});
    return Answer(takes.size(), statuses);
  }
  LxStatus TakeByLevel(std::int32_t userId, const std::vector<LxRtrTakeData2>& takes,
                       std::vector<LxStatus>* statuses) override {
    std::lock_guard guard(lock);
    rtrTakes.push_back({userId, takes});
    return Answer(takes.size(), statuses);
  }
  LxStatus SetPeerLPRState(std::int32_t userId, const std::vector<LxRtrLPRSetData>& states,
                           std::vector<LxStatus>* statuses) override {
    std::lock_guard guard(lock);
    lprs.push_back({userId, states});
    return Answer(states.size(), statuses);
  }
  bool IsControllerActive() override { return active; }
  std::vector<RouterStatus> RouterStatusList() override { return routers; }
  void NotifyDatabaseChange() override { ++databaseChanges; }

  // Guards the three request lists, which the port's calls fill and the tests read. A test must
  // not hold it while it sends a request, or the call into these services would wait for it and no
  // reply would come.
  std::mutex lock;
  std::vector<DevTakeRequest> devTakes;
  std::vector<RtrTakeRequest> rtrTakes;
  std::vector<SetRtrLPRRequest> lprs;
  std::atomic<int> databaseChanges{0};

 private:
  // Gives item i the status answers[i]. For two items and {sLxSuccess, sLxInvalidDst} the statuses
  // are the same two and the overall result is sLxPartialSuccess. One failed item is enough for
  // that, even when no item succeeded.
  LxStatus Answer(std::size_t n, std::vector<LxStatus>* statuses) {
    statuses->assign(n, sLxSuccess);
    LxStatus overall = sLxSuccess;
    for (std::size_t i = 0; i < n && i < answers.size(); ++i) {
      (*statuses)[i] = answers[i];
      if (answers[i] != sLxSuccess) overall = sLxPartialSuccess;
    }
    return overall;
  }
};

// A blocking client: whole requests out, one reply's words (host order) in.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : m_socket(m_io) { m_socket.connect({asio::ip::address_v4::loopback(), port}); }
  std::vector<std::uint32_t> Ask(std::uint32_t code, const std::vector<std::uint32_t>& body) {
    // The length counts the whole message in bytes: four header words are 16, so a body of three
    // words gives 28. The sequence number is raised first and so starts at 1.
    std::vector<std::uint32_t> words = {kProtocolId, ++m_sequence, static_cast<std::uint32_t>(16 + 4 * body.size()), code};
    words.insert(words.end(), body.begin(), body.end());
    for (auto& w : words) w = lx::lxep::HostToNet(w);
    asio::write(m_socket, asio::buffer(words));
    // The first three words are read alone because the third holds the length of the whole reply.
    // An error reply of six words says 24, which leaves 12 bytes for the second read. Reading
    // exactly that much keeps the next Ask at the start of its own reply.
    std::uint32_t header[3];
    asio::read(m_socket, asio::buffer(header, sizeof header));
    const std::uint32_t length = lx::lxep::NetToHost(header[2]);
    std::vector<std::uint8_t> bytes(length);
    std::memcpy(bytes.data(), header, sizeof header);
    asio::read(m_socket, asio::buffer(bytes.data() + 12, length - 12));
    // Kept in network order for replies with texts: a text of an odd number of two-byte units
    // shifts what follows off the word boundaries, so the returned words are no use there.
    m_last = bytes;
    std::vector<std::uint32_t> reply(length / 4);
    std::memcpy(reply.data(), bytes.data(), reply.size() * 4);
    for (auto& w : reply) w = lx::lxep::NetToHost(w);
    return reply;
  }
  const std::vector<std::uint8_t>& LastBytes() const { return m_last; }

 private:
  // Must stay declared before the socket, which is constructed on it and has to be destroyed
  // first.
  asio::io_context m_io;
  asio::ip::tcp::socket m_socket;
  std::uint32_t m_sequence = 0;
  std::vector<std::uint8_t> m_last;
};

class RouterServerPortTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port, so tests running at the same time don't collide.
  // The clients learn the number from BoundPort() and can therefore be made only after Start.
  void SetUp() override {
    auto settings = CRtrServerPort::DefaultSettings(nullptr);
    settings.port = 0;
    settings.admission = lx::lxep::LxepAdmission::ThisHostOnly();
    ASSERT_TRUE(port.Start(services, nullptr, settings));
  }
  void TearDown() override { port.Stop(); }
  // EXPECT and not ASSERT, because a fatal gtest assertion can't be used in a function that
  // returns a value.
  std::unique_ptr<CEECPProtocolClient> Partner() {
    auto client = std::make_unique<CEECPProtocolClient>(kLoopback, port.BoundPort());
    EXPECT_TRUE(client->IsConnected());
    return client;
  }

  // Declared before the port that calls it, so it is destroyed after the port.
  RecordingServices services;
  CRtrServerPort port;
};

TEST_F(RouterServerPortTest, MirroredDeviceTakesAnswerEachTakesStatus) {
  auto partner = Partner();
  services.answers = {sLxSuccess, sLxInvalidDst};
  LxDevTakeData2 take{2, 7, 2, tmLxAutomatic, {}};
  LxDevTakeData2 other{3, 8, 3, tmLxFreeSrc, {}};
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  // The client is used through one interface at a time: this one has the device form of
  // TakeByMode, and ILxRtrControl4Itf in the next test has the form by level.
  ILxDevControl2Itf& devices = *partner;
  ASSERT_EQ(devices.TakeByMode(11, 40, lxbFalse, {take, other}, &statuses, &overall), S_OK);
  EXPECT_EQ(overall, sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxInvalidDst}));
  std::lock_guard guard(services.lock);
  ASSERT_EQ(services.devTakes.size(), 1u);
  const DevTakeRequest& got = services.devTakes[0];
  EXPECT_EQ(got.userId, 11);
  EXPECT_EQ(got.dstDevId, 40);
  ASSERT_EQ(got.takes.size(), 2u);
  EXPECT_EQ(got.takes[0].oDevTakeData.eTakeMode, tmLxAutomatic);
  // The test set no flag for this take: 1 is what has to arrive for default flags. The test by
  // level sends a 2 to see a chosen value carried through.
  EXPECT_EQ(got.takes[0].oDevTakeData.oTakeFlags.cSyncTakeFlag, 1);
  EXPECT_EQ(got.takes[1].oDevTakeData.eTakeMode, tmLxFreeSrc);
  EXPECT_EQ(got.takes[1].oDevTakeData.lSrcDevID, 8);
}

// Sends the same take and the same lock twice, first to an active and then to a standby
// controller. The refused pair must leave no record, so that the counts of 1 at the end stand for
// the second pair alone.
TEST_F(RouterServerPortTest, MirroredTakesByLevelAndLockStatesApplyOnlyOnAStandbyController) {
  auto partner = Partner();
  LxRtrTakeData2 take{30, 4, 9, tmLxAutomatic, {}};
  take.oTakeFlags.cSyncTakeFlag = 2;
  const LxRtrLPRSetData lock{30, 9, lprLxLock, ddLxDestination};
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  ILxRtrControl4Itf& levels = *partner;

  // The answers list is still empty, so the services would report success. The sLxNotActive below
  // can therefore come only from the port.
  services.active = true;
  ASSERT_EQ(levels.TakeByMode(5, {take}, &statuses, &overall), S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxNotActive})) << "answered, not dropped";
  ASSERT_EQ(levels.SetLPR(5, {lock}, &statuses, &overall), S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxNotActive}));
  {
    // The inner block releases the lock before the next requests, which need it to be recorded.
    std::lock_guard guard(services.lock);
    EXPECT_TRUE(services.rtrTakes.empty());
    EXPECT_TRUE(services.lprs.empty());
  }

  services.active = false;
  services.answers = {sLxInvalidDst};
  ASSERT_EQ(levels.TakeByMode(5, {take}, &statuses, &overall), S_OK);
  EXPECT_EQ(overall, sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxInvalidDst}));
  // Without this the lock request would get the sLxInvalidDst meant for the take.
  services.answers = {};
  ASSERT_EQ(levels.SetLPR(5, {lock}, &statuses, &overall), S_OK);
  EXPECT_EQ(overall, sLxSuccess);
  std::lock_guard guard(services.lock);
  ASSERT_EQ(services.rtrTakes.size(), 1u);
  EXPECT_EQ(services.rtrTakes[0].takes[0].lDstPort, 9);
  EXPECT_EQ(services.rtrTakes[0].takes[0].oTakeFlags.cSyncTakeFlag, 2);
  ASSERT_EQ(services.lprs.size(), 1u);
  EXPECT_EQ(services.lprs[0].items[0].eOperation, lprLxLock);
  EXPECT_EQ(services.lprs[0].items[0].sPort, 9);
}

TEST_F(RouterServerPortTest, MalformedAndUnknownRequestsGetAnErrorAndTheConnectionGoesOn) {
  RawClient client(port.BoundPort());
  // A device take's body is two words, the item count and four words per item; a take by level has
  // one word before its count. The counts 0xFFFFFFFF and 0xFFFFFFFE are -1 and -2 when read as
  // signed, so a check for too large a signed number would miss them. The lock request's only item
  // has the unknown operation 9.
  struct Case {
    std::uint32_t code;
    std::vector<std::uint32_t> body;
    std::uint32_t error;
  } cases[] = {
      {kDevTake, {1, 2, 0}, 1},
      {kDevTake, {1, 2, 0xFFFFFFFF, 1, 2, 3, 4}, 1},
      {kDevTake, {1, 2, 3, 1, 2, 3, 4}, 1},  // three items announced, one sent
      {kRtrTake, {1, 0}, 1},
      {kRtrTake, {1, 0xFFFFFFFE, 1, 2, 3, 4}, 1},
      {kSetRtrLPR, {1, 1, 9, 30, 4}, 1},
      {0x310F, {}, 10},
  };
  for (const Case& c : cases) {
    // One connection serves all the cases. Had the port closed it after an error, the next Ask
    // would throw from its read or write.
    const auto reply = client.Ask(c.code, c.body);
    ASSERT_EQ(reply.size(), 6u) << std::hex << c.code;
    EXPECT_EQ(reply[3], lx::lxep::kErrorReply) << std::hex << c.code;
    EXPECT_EQ(reply[5], c.error) << std::hex << c.code;
  }
  EXPECT_EQ(client.Ask(kPing, {})[3], lx::lxep::kAckReply);
  std::lock_guard guard(services.lock);
  EXPECT_TRUE(services.devTakes.empty());
  EXPECT_TRUE(services.rtrTakes.empty());
}

// The body is a user, the count 3 and the items (0, 30, 1), (9, 30, 2) and (2, 30, 3). Operation 9
// is unknown, so the first item alone is applied and the third is dropped with the second. The
// reply then holds the count 1 and one status, 0. A request whose first item is already unknown
// gets an error instead, as in the test above.
TEST_F(RouterServerPortTest, LockItemsAreAppliedUpToTheFirstUnknownOperation) {
  RawClient client(port.BoundPort());
  const auto reply = client.Ask(kSetRtrLPR, {3, 3, 0, 30, 1, 9, 30, 2, 2, 30, 3});
  EXPECT_EQ(reply[3], kSetRtrLPR | lx::lxep::kReplyBit);
  EXPECT_EQ(std::vector<std::uint32_t>(reply.begin() + 5, reply.end()), (std::vector<std::uint32_t>{1, 0}));
  std::lock_guard guard(services.lock);
  ASSERT_EQ(services.lprs.size(), 1u);
  EXPECT_EQ(services.lprs[0].items.size(), 1u);
}

TEST_F(RouterServerPortTest, TheStatusListHasTheSecondControlPointOnlyForRoutersWithTwo) {
  services.routers = {{1, "SITE\\ROUTER-A", true, true, true, 1, {true, true, "10.0.0.5"}, {}},
                      {2, "B", false, false, true, 2, {false, true, "COM3"}, {true, false, "10.0.0.6"}}};
  RawClient client(port.BoundPort());
  const auto reply = client.Ask(kRtrStatusRequest, {1, 0xFFFF});
  EXPECT_EQ(reply[3], kRtrStatusRequest | lx::lxep::kReplyBit);
  EXPECT_EQ(reply[5], 2u);
  // Reads the entries back: words and texts (a count of UTF-16 units, two bytes each).
  const std::vector<std::uint8_t>& bytes = client.LastBytes();
  // Skips six words of four bytes: the header, one more word and the entry count just checked as
  // reply[5].
  std::size_t at = 24;
  const auto word = [&] {
    const std::uint32_t w = (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    at += 4;
    return w;
  };
  const auto text = [&] {
    const std::uint32_t n = word();
    std::string t;
    // Takes the low byte of each big-endian unit, which is enough for the ASCII texts of this
    // test.
    for (std::uint32_t i = 0; i < n; ++i) t += static_cast<char>(bytes[at + 2 * i + 1]);
    at += 2 * n;
    return t;
  };
  EXPECT_EQ(word(), 3u);
  EXPECT_EQ(word(), 1u);
  // The name arrives without its "SITE\" prefix.
  EXPECT_EQ(text(), "ROUTER-A");
  // The order of the reads is sure only because a braced list is evaluated from left to right; as
  // plain function arguments the word() calls could run in any order.
  EXPECT_EQ((std::vector<std::uint32_t>{word(), word(), word(), word()}), (std::vector<std::uint32_t>{1, 1, 1, 1}));
  EXPECT_EQ((std::vector<std::uint32_t>{word(), word(), word()}), (std::vector<std::uint32_t>{1, 1, 1}));
  EXPECT_EQ(text(), "10.0.0.5");
  EXPECT_EQ(word(), 3u) << "the first entry ends after its primary control point";
  EXPECT_EQ(word(), 2u);
  EXPECT_EQ(text(), "B");
  EXPECT_EQ((std::vector<std::uint32_t>{word(), word(), word(), word()}), (std::vector<std::uint32_t>{0, 0, 1, 2}));
  // The first word is 1 for the primary control point and 0 for the second; the two flags follow,
  // here false and true.
  EXPECT_EQ((std::vector<std::uint32_t>{word(), word(), word()}), (std::vector<std::uint32_t>{1, 0, 1}));
  EXPECT_EQ(text(), "COM3");
  EXPECT_EQ((std::vector<std::uint32_t>{word(), word(), word()}), (std::vector<std::uint32_t>{0, 1, 0}));
  EXPECT_EQ(text(), "10.0.0.6");
  // Nothing may follow the last text, and a field read with the wrong size would show here too.
  EXPECT_EQ(at, bytes.size());
}

TEST_F(RouterServerPortTest, ADatabaseChangeIsAcknowledgedThenReloaded) {
  RawClient client(port.BoundPort());
  EXPECT_EQ(client.Ask(kNotifyDatabaseChange, {})[3], lx::lxep::kAckReply);
  EXPECT_EQ(client.Ask(kNotifyMnemonicChange, {})[3], lx::lxep::kAckReply);
  // Two notices were acknowledged but one is counted: a mnemonic change must not pass for a
  // database change.
  EXPECT_EQ(services.databaseChanges.load(), 1);
}

}  // namespace
