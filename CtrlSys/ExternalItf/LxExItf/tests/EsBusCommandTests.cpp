// The ES-Bus command set against a router side in memory: which router operation each frame
// asks for, what is sent back (nothing, an error reply, update or poll frames), the pointers and
// the update set; the notifications' frames; the level and salvo tables; the application
// parameters.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EsBusCommands.h"
#include "EsRouterAdapter.h"
#include "FakeRouterInterface.h"
#include "LxExternal.h"

namespace lx::esitf {
namespace {

// A router side whose answers the test sets; it records what was asked.
class ScriptedRouter : public EsRouter {
 public:
  LxStatus takeAnswer = sLxSuccess;
  // Shared by source and destination locks and by their releases, so a test scripts a failing
  // unlock with the same field as a failing lock.
  LxStatus lockAnswer = sLxSuccess;
  EsCommandStatus tally;  // the answer of Tally (its port is the request's, but for the source)
  // Reported by both lock queries. The other answers leave their result's lock state at its
  // default.
  std::int32_t lockState = lprLxRelease;
  std::vector<std::string> asked;

  EsCommandStatus Take(const EsPort& p) override { return Answer("take", p, takeAnswer); }
  EsCommandStatus SetSourceLock(const EsPort& p, LxLockProtRel op) override {
    return Answer(op == lprLxLock ? "lock source" : "release source", p, lockAnswer);
  }
  // An operation other than lprLxLock is recorded as a release.
  EsCommandStatus SetDestinationLock(const EsPort& p, LxLockProtRel op) override {
    return Answer(op == lprLxLock ? "lock destination" : "release destination", p, lockAnswer);
  }
  // The request is recorded before the scripted source replaces the one in the port, so the log
  // shows what was asked, as in "tally 1/2 65535>8", while the answer carries the test's source.
  EsCommandStatus Tally(const EsPort& p) override {
    EsCommandStatus result = Answer("tally", p, tally.status);
    result.port.source = tally.port.source;
    return result;
  }
  EsCommandStatus GetSourceLock(const EsPort& p) override { return LockState("source lock", p); }
  // Takes its source from the tally field too, but not its status: a scripted tally failure does
  // not make this query fail.
  EsCommandStatus GetDestinationLock(const EsPort& p) override {
    EsCommandStatus result = LockState("destination lock", p);
    result.port.source = tally.port.source;
    return result;
  }
  EsCommandStatus RegisterNotify(const EsPort& p, EsWatch w) override {
    return Answer("register " + Watch(w), p, sLxSuccess);
  }
  EsCommandStatus UnregisterNotify(const EsPort& p, EsWatch w) override {
    return Answer("unregister " + Watch(w), p, sLxSuccess);
  }
  LxStatus CancelNotify() override {
    asked.push_back("cancel");
    return sLxSuccess;
  }
  LxStatus ExecuteProcedure(std::int32_t procedure) override {
    asked.push_back("procedure " + std::to_string(procedure));
    return sLxSuccess;
  }
  // Destinations have a name and sources have none, which lets one router cover both forms of a
  // name item. The call is not recorded in asked.
  std::optional<std::string> DeviceName(const EsPort&, bool destination) override {
    if (!destination) return std::nullopt;
    return std::string("DST05");
  }

 private:
  static std::string Watch(EsWatch w) {
    return w == EsWatch::kCrosspoint ? "crosspoint" : w == EsWatch::kSourceLock ? "source lock" : "destination lock";
  }
  // Records the request as "what matrix/level source>destination", for example "take 1/2 9>5". A
  // port field sent as ffff shows up as 65535. The result echoes the request's port, and callers
  // then overwrite what their test scripts.
  EsCommandStatus Answer(const std::string& what, const EsPort& p, LxStatus status) {
    asked.push_back(what + " " + std::to_string(p.matrix) + "/" + std::to_string(p.level) + " " +
                    std::to_string(p.source) + ">" + std::to_string(p.destination));
    EsCommandStatus result;
    result.port = p;
    result.status = status;
    return result;
  }
  EsCommandStatus LockState(const std::string& what, const EsPort& p) {
    EsCommandStatus result = Answer(what, p, sLxSuccess);
    result.lockState = lockState;
    return result;
  }
};

// Two lower-case digits a byte, high half first, so 0x2c gives "2c". The expected strings in the
// tests must be lower case to match.
std::string Hex(const std::uint8_t* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  return text;
}

// The bound i + 1 < size keeps empty text from underflowing and drops an odd last digit.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Checks that a record sent is a whole frame: STX, count, data, a checksum adding up to 0, and
// no more than 256 bytes.
void ExpectWholeFrame(const EsFrameRecord& r) {
  EXPECT_EQ(r.At(0), 0x02);
  // The 3 bytes beyond the count are STX, the count itself and the checksum.
  EXPECT_EQ(r.Length(), r.At(1) + 3u);
  EXPECT_LE(r.Length(), 256u);
  // The sum starts at the count, leaving STX out, and wraps at 256: for 02 02 40 01 bd it is 02 +
  // 40 + 01 + bd = 0x100, which is 0.
  std::uint8_t sum = 0;
  for (std::size_t i = 1; i < r.Length(); ++i) sum = static_cast<std::uint8_t>(sum + r.At(i));
  EXPECT_EQ(sum, 0);
}

// Runs a command set on a scripted router and collects what it sends back. Tests feed it request
// data through Send, or call the notification methods directly and read sent.
class CommandSet : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }

  // A fresh router side and command set.
  void Reset() {
    // The router is assigned in place, so the address the command set works with stays the same.
    // The sent list is not emptied here; Send does that.
    router = ScriptedRouter{};
    commands = std::make_unique<CEsBusCommandSet>(
        router,
        [this](const EsFrameRecord& r) {
          ExpectWholeFrame(r);
          // Keeps the data alone: skips STX and count and leaves out the checksum, which
          // ExpectWholeFrame has already verified.
          sent.push_back(Hex(r.Data() + 2, r.At(1)));
        },
        nullptr);
  }

  // Sends a frame with these data; the data of each frame sent back, in hex.
  std::vector<std::string> Send(const std::string& dataHex) {
    const Bytes frame = lx::esbus::BuildFrame(FromHex(dataHex));
    lx::esbus::Frame record{};
    // The record is a fixed-size buffer, zero beyond the frame, so the command set must rely on
    // the count byte for the length. The request has to fit that buffer.
    std::copy(frame.begin(), frame.end(), record.begin());
    sent.clear();
    commands->ParseMessage(record);
    return sent;
  }

  // The command set uses router and its callback writes to sent. Both are declared before commands
  // so that they are destroyed after it.
  ScriptedRouter router;
  std::vector<std::string> sent;
  std::unique_ptr<CEsBusCommandSet> commands;
};

TEST_F(CommandSet, CommandsActOnTheRouterAndFailuresAreAnsweredWithAnErrorReply) {
  const struct {
    const char* what;
    std::vector<std::string> setup;  // frames sent before, their answers ignored
    std::function<void(ScriptedRouter&)> answers;
    std::string request;
    std::vector<std::string> asked;
    std::vector<std::string> sent;
  } cases[] = {
      {"a connect that is made", {}, {}, "42010200090005", {"take 1/2 9>5"}, {}},
      {"a connect refused for its destination: the error-status field gets its entry",
       {"3f0740"},
       [](ScriptedRouter& r) { r.takeAnswer = sLxInvalidDst; },
       "42010200090005",
       {"take 1/2 9>5"},
       {"23014001040502", "29fe0a020742010200090005a6"}},
      {"a connect to an offline router", {}, [](ScriptedRouter& r) { r.takeAnswer = sLxRouterOffline; },
       "42010200090005", {"take 1/2 9>5"}, {"29ff0a020742010200090005a6"}},
      {"a lock of level 255", {}, {}, "4401ff00090005", {}, {"29fe0a02074401ff00090005a7"}},
      {"a lock of a destination only", {}, {}, "440102ffff0007", {"lock destination 1/2 65535>7"}, {}},
      {"an unlock of neither", {}, {}, "450102ffffffff", {}, {}},
      {"an unlock of a source that fails", {}, [](ScriptedRouter& r) { r.lockAnswer = sLxFailed; }, "450102000affff",
       {"release source 1/2 10>65535"}, {"29ff0a0207450102000affffa9"}},
      {"an unknown keyword", {}, {}, "41", {}, {"290404020141be"}},
      {"a connect shorter than its fields", {}, {}, "420102", {}, {"2904060203420102b8"}},
      {"an execute procedure", {}, {}, "2607", {"procedure 7"}, {}},
      {"a preset of an unknown field", {}, {}, "60470007", {}, {"2905070204604700074e"}},
  };
  // Each case starts from fresh pointers, subscriptions and answers. The setup frames may ask the
  // router for something too, so asked is cleared just before the request under test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    if (c.answers) c.answers(router);
    for (const std::string& frame : c.setup) Send(frame);
    router.asked.clear();
    EXPECT_EQ(Send(c.request), c.sent);
    EXPECT_EQ(router.asked, c.asked);
  }
}

// The request frame is 250 data bytes plus 3, so 253 bytes, and the echo is cut to 245 (f5). The
// echo starts at the request's STX and count (02 fa); the 3 bytes before it are the reply's
// keyword, error code and echo length.
TEST_F(CommandSet, AnErrorReplyEchoesAtMost245BytesOfItsRequest) {
  const std::vector<std::string> reply = Send("41" + std::string(2 * 249, 'a'));  // count 250
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0].substr(0, 10), "2904f502fa");
  EXPECT_EQ(reply[0].size(), 2 * (3 + 245u));
}

TEST_F(CommandSet, ReadsAnswerTheItemsOfTheirInfoFields) {
  EXPECT_EQ(Send("22014102"), std::vector<std::string>{"230141ff02"}) << "the matrix pointer not set";
  // Port numbers travel high byte first: 012c is destination 300, which a one-byte pointer could
  // not hold.
  Send("6044012c");
  EXPECT_EQ(Send("2244"), std::vector<std::string>{"230144012c02"});
  // Matrix 1, level 2 and destination 5 must be set before the crosspoint read, because the
  // request itself carries no port.
  Send("604101");
  Send("604202");
  Send("60440005");
  router.tally.status = sLxSuccess;
  router.tally.port.source = 9;
  EXPECT_EQ(Send("2247"), std::vector<std::string>{"230147010200050001000902"});
  // A destination without a source is a valid answer, unlike the failure below: its item ends
  // after a zero state and carries no source.
  router.tally.status = sLxFreeSrc;
  EXPECT_EQ(Send("2247"), std::vector<std::string>{"23014701020005000002"});
  router.tally.status = sLxFailed;
  EXPECT_EQ(Send("2247"), std::vector<std::string>{"29ff050202224795"}) << "a failed tally is no item";
  const std::string name = Hex(reinterpret_cast<const std::uint8_t*>("DST05"), 5);
  // The name follows its two-byte length, here 0005.
  EXPECT_EQ(Send("224f"), std::vector<std::string>{"23014f010200050005" + name + "02"});
  Send("60430003");
  EXPECT_EQ(Send("224e"), std::vector<std::string>{"23014e01020003000002"}) << "a source without a device";
  router.lockState = lprLxLock;
  EXPECT_EQ(Send("2250"), std::vector<std::string>{"230150010200030001ffff02"});
}

// The first poll asks for 42, 41 and 60. 41 is not a supported keyword and is left out, the other
// two keep their order. The second poll has no list delimiters, yet its answer carries them.
TEST_F(CommandSet, PollsAnswerWhatIsSupportedInTheOrderAsked) {
  EXPECT_EQ(Send("3f030142416002"), std::vector<std::string>{"3f0401426002"});
  EXPECT_EQ(Send("3f054748"), std::vector<std::string>{"3f0601474802"});
}

TEST_F(CommandSet, UpdatesFollowPresetsAndSubscriptionsUntilMuted) {
  // Turning a subscription on sends the current value at once, here ffff for a pointer not yet
  // set.
  EXPECT_EQ(Send("3f0744"), std::vector<std::string>{"230144ffff02"});
  EXPECT_EQ(Send("3f0744"), std::vector<std::string>{}) << "already on";
  EXPECT_EQ(Send("60440007"), std::vector<std::string>{"230144000702"});
  EXPECT_EQ(Send("4644"), std::vector<std::string>{});
  // Muting stops the update, not the preset: the pointer still becomes 8, as the crosspoint
  // subscription further down shows.
  EXPECT_EQ(Send("60440008"), std::vector<std::string>{}) << "muted";
  // A subscription needs its pointers; without the level none is made.
  router.asked.clear();
  EXPECT_EQ(Send("3f0747"), std::vector<std::string>{"29fe0602033f074770"});
  EXPECT_EQ(router.asked, std::vector<std::string>{});
  Send("604101");
  Send("604202");
  router.tally.status = sLxSuccess;
  router.tally.port.source = 4;
  router.asked.clear();
  EXPECT_EQ(Send("3f0747"), std::vector<std::string>{"230147010200080001000402"});
  // The watch is registered before the tally is read. The other way round, a change between the
  // two steps would go untold.
  EXPECT_EQ(router.asked, (std::vector<std::string>{"register crosspoint 1/2 65535>8", "tally 1/2 65535>8"}));
  router.asked.clear();
  Send("3f0744");
  EXPECT_EQ(Send("3f09"), std::vector<std::string>{});
  // The pointer subscription just before asked nothing of the router, so cancel is the only entry:
  // pointer updates come from the command set itself.
  EXPECT_EQ(router.asked, std::vector<std::string>{"cancel"});
  EXPECT_EQ(Send("60440009"), std::vector<std::string>{}) << "no pointer update after a mute";
}

TEST_F(CommandSet, NotificationsFillFramesInOrderAndNeverPast256Bytes) {
  std::vector<EsCommandStatus> changes(3);
  for (int i = 0; i < 3; ++i) {
    // The initialiser order is matrix, level, source, destination, while an item on the line gives
    // the destination first: source 10 to destination 20 becomes 0014 0001 000a.
    changes[i].port = EsPort{1, 2, 10 + i, 20 + i};
    changes[i].status = sLxSuccess;
  }
  commands->NotifyXpt(changes);
  EXPECT_EQ(sent, std::vector<std::string>{"230147010200140001000a47010200150001000b47010200160001000c02"});
  // 9 bytes an item: 27 fit a frame, the 28th opens the next one.
  sent.clear();
  commands->NotifyXpt(std::vector<EsCommandStatus>(28, changes[0]));
  ASSERT_EQ(sent.size(), 2u);
  // Two leading bytes, 27 items of 9 and the closing byte make 246 data bytes. One more item would
  // make 255, past the 253 a frame can hold. The factor 2 counts hex digits.
  EXPECT_EQ(sent[0].size(), 2 * (2 + 27 * 9 + 1u));
  EXPECT_EQ(sent[1], "230147010200140001000a02");
  sent.clear();
  commands->NotifyXpt({});
  // No changes means no frame, rather than one with an empty list.
  EXPECT_EQ(sent, std::vector<std::string>{});
}

TEST_F(CommandSet, TheErrorStatusFieldKeepsItsEntriesUntilRead) {
  router.takeAnswer = sLxInvalidSrc;
  Send("42010200090005");
  Send("42010200110005");
  // Each refused source left two bytes, 04 and the port: 04 09 and 04 11. The read also empties
  // the field, so the next one counts 00.
  EXPECT_EQ(Send("2240"), std::vector<std::string>{"230140020409041102"});
  EXPECT_EQ(Send("2240"), std::vector<std::string>{"2301400002"});
  // A full field keeps its first entries; its item still fits one frame.
  for (std::size_t i = 0; i < CEsBusCommandSet::kMaxErrorEntries + 10; ++i) Send("42010200090005");
  const std::vector<std::string> read = Send("2240");
  ASSERT_EQ(read.size(), 1u);
  // Skips the four digits of the first two bytes and checks field and count. 0x78 is 120 entries
  // although 130 connects were refused; at two bytes each the data come to 245 bytes.
  EXPECT_EQ(read[0].substr(4, 4), "40" + Hex(reinterpret_cast<const std::uint8_t*>("\x78"), 1));
}

TEST(EsLevelTables, LookupsMatchMatrixLevelAndRangesAndProceduresMustBeListed) {
  PhysLevelLookup levels;
  // Two routers with a level number 1; level 2 of router 1 has inputs 1-64 and outputs 1-32.
  levels.SetEntries({{11, 1, 1, 1, 16, 1, 16}, {21, 2, 1, 1, 16, 1, 16}, {12, 1, 2, 1, 64, 1, 32}});
  EXPECT_EQ(levels.SourceLevelID(1, 2, 64), 12);
  EXPECT_EQ(levels.SourceLevelID(1, 2, 65), std::nullopt);
  EXPECT_EQ(levels.DestinationLevelID(1, 2, 33), std::nullopt);
  EXPECT_EQ(levels.DestinationLevelID(2, 1, 3), 21) << "the matrix names the router";
  EXPECT_EQ(levels.DestinationLevelID(3, 1, 3), std::nullopt) << "a matrix without a router";
  // Source 40 is in range but destination 33 is not: a crosspoint needs both ports on the level.
  EXPECT_EQ(levels.CrosspointLevelID(1, 2, 40, 33), std::nullopt);
  ASSERT_TRUE(levels.LevelOf(21));
  EXPECT_EQ(levels.LevelOf(21)->matrix, 2);
  EXPECT_EQ(levels.LevelOf(21)->level, 1);
  EXPECT_FALSE(levels.LevelOf(99));

  CSalvoLookup salvos;
  // Pairs of procedure and salvo ID. Procedure 263 is 7 + 256, so a key cut to 8 bits would
  // collide with procedure 7, which must still give 12.
  salvos.SetEntries({{7, 12}, {3, 300}, {263, 15}});
  EXPECT_EQ(salvos.SalvoID(7), 12);
  EXPECT_EQ(salvos.SalvoID(3), 300) << "salvo IDs are not cut to 8 bits";
  EXPECT_EQ(salvos.SalvoID(8), std::nullopt) << "an unlisted procedure runs nothing";
}

TEST(EsRouterAdapter, ChangesAreToldWithTheirRoutersMatrixAndLevelNumber) {
  FakeRouterInterface router;
  CEsRouterAdapter adapter(router, nullptr, nullptr);
  adapter.Levels().SetEntries({{12, 3, 2, 1, 64, 1, 32}});
  LxRtrNotifyData3 crosspoint{};
  crosspoint.lPhysLvlID = 12;
  crosspoint.eCriteria = rncLxOutputXPT;
  crosspoint.lInput = 9;
  crosspoint.lOutput = 5;
  LxRtrNotifyData3 lock = crosspoint;
  lock.eCriteria = rncLxOutputLPR;
  lock.oLPR = LxLPR{lprLxLock, 7};
  LxRtrNotifyData3 unknownLevel = crosspoint;
  unknownLevel.lPhysLvlID = 99;
  // Sorts the changes into lists by their criteria. The change on level 99 has no table entry to
  // give it a matrix and level number, so it is dropped and one crosspoint remains.
  const EsChanges changes = adapter.Convert({crosspoint, lock, unknownLevel});
  ASSERT_EQ(changes.crosspoints.size(), 1u);
  EXPECT_EQ(changes.crosspoints[0].port.matrix, 3);
  EXPECT_EQ(changes.crosspoints[0].port.level, 2);
  ASSERT_EQ(changes.destinationLocks.size(), 1u);
  EXPECT_EQ(changes.destinationLocks[0].lockOwner, 7);
  EXPECT_TRUE(changes.sourceLocks.empty());

  // A take goes to the level of matrix 3, level 2; a lock of a port past 32767 is refused.
  EXPECT_EQ(adapter.Take(EsPort{3, 2, 9, 5}).status, sLxSuccess);
  ASSERT_EQ(router.Takes().size(), 1u);
  EXPECT_EQ(router.Takes()[0].lPhysLevelID, 12);
  EXPECT_EQ(adapter.Take(EsPort{4, 2, 9, 5}).status, sLxInvalidLevel);
  // Widens the port range so that 40000 is on the level and the refusal can come from the 32767
  // limit alone.
  adapter.Levels().SetEntries({{12, 3, 2, 1, 65534, 1, 65534}});
  EXPECT_EQ(adapter.SetDestinationLock(EsPort{3, 2, kNoPort, 40000}, lprLxLock).status, sLxInvalidDst);
  EXPECT_TRUE(router.Locks().empty());
  // No salvo entries were given to this adapter, so procedure 7 is unlisted and is refused.
  EXPECT_EQ(adapter.ExecuteProcedure(7), sLxInvalidArgument);
}

// A key that is present but empty differs from a missing one: "UID=" gives user 0, while no UID
// gives the default 1. Keys match in either case, and a space separates as well as a comma.
TEST(LxExternal, ApplicationParametersGiveTheUserAndTheSalvoList) {
  const struct {
    const char* text;
    std::int32_t user;
    std::int32_t list;
  } cases[] = {{"UID=7,SL=3", 7, 3}, {"uid=7", 7, 0}, {"UID=,SL=2", 0, 2}, {"", 1, 0}, {"X=4 SL=9", 1, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const CLxExternal::AppParams params = CLxExternal::ParseAppParams(c.text);
    EXPECT_EQ(params.userId, c.user);
    EXPECT_EQ(params.salvoList, c.list);
  }
}

}  // namespace
}  // namespace lx::esitf
