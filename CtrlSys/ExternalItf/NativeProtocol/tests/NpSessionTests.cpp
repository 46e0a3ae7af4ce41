/*
 * Drives a session with single request frames and compares its replies, its log and what it asks
 * of the link. Ask builds a frame and Handle passes it to the session, whose services record into
 * the fixture instead of using a socket, a clock or a timer. One session lasts for a whole test,
 * so echo, the interval and the link's status carry over from one request to the next, and the
 * order of the requests matters.
 */
#include <gtest/gtest.h>

#include "ExternalItf/NativeProtocol/NpSession.h"

namespace lx::np {
namespace {

using namespace std::chrono_literals;

// A link whose tables and status the test sets, recording the takes and protects it receives.
class FakeLink final : public INpLink {
 public:
  std::int32_t AppId() const override { return 1; }
  NpLinkModes Modes() const override { return modes; }
  std::shared_ptr<const NpTables> Tables() const override { return tables; }
  bool TablesLoading() const override { return false; }
  bool ControllerActive() override { return true; }
  int RefreshDestination(std::int32_t) override { return kResultDone; }
  int RefreshAllIfDue() override { return kResultDone; }
  void ClearFullStatusFlag() override {}
  NpStatusTable Status(bool clear) override {
    NpStatusTable copy = status;
    if (clear) status.clear();
    return copy;
  }
  std::uint32_t ChangeFlags() const override { return flags; }
  // The bits of 0x7f00 are set again whatever the mask: flags 0x7f01 cleared with 0xffff become
  // 0x7f00.
  void ClearChangeFlags(std::uint32_t mask) override { flags = (flags & ~mask) | 0x7f00; }
  bool ExecuteTake(const NpTake& take) override {
    // Recorded before the answer, so a take that is made to fail counts in `takes` too.
    takes.push_back(take);
    return takeSucceeds;
  }
  int SetProtect(std::int32_t destination, const std::vector<std::int32_t>& levels, bool protect) override {
    protects.push_back({destination, levels, protect});
    return kResultProtectDone;
  }

  struct Protect {
    std::int32_t destination;
    std::vector<std::int32_t> levels;
    bool protect;
  };
  NpLinkModes modes;
  std::shared_ptr<NpTables> tables = std::make_shared<NpTables>();
  NpStatusTable status;
  std::uint32_t flags = 0x7f00;
  bool takeSucceeds = true;
  std::vector<NpTake> takes;
  std::vector<Protect> protects;
};

class NpSessionTest : public testing::Test {
 protected:
  NpSessionTest() {
    ApplyAppParams("L={1,2,3}", *link.tables);  // bits 0, 1, 2
    AddDevices(2, 2);
  }

  // Destination i gets id 100 + i and source i gets id i + 1, both at index i. Ids and indexes
  // differ, so a mix-up of the two shows in the results. The mask 7 covers all three levels.
  void AddDevices(int destinations, int sources) {
    NpTables& t = *link.tables;
    t.destinations.clear();
    t.sources.clear();
    for (int i = 0; i < destinations; ++i) {
      const std::string name = "DST" + std::to_string(i + 1);
      t.destinations.push_back({100 + i, i, name, 7});
      t.destinationByName[name] = i;
      t.destinationById[100 + i] = i;
    }
    for (int i = 0; i < sources; ++i) {
      const std::string name = "SRC" + std::to_string(i + 1);
      t.sources.push_back({i + 1, i, name, 7});
      t.sourceByName[name] = i;
      t.sourceById[i + 1] = i;
    }
  }

  // Made at the first request and then kept, so a test can set up the link beforehand and state
  // such as echo lasts between requests.
  NpSession& Session() {
    if (!session) {
      NpSessionServices services;
      // The frame is recorded even when the connection is gone, so a failed send still shows as
      // one reply.
      services.send = [this](const std::string& frame) {
        sent.push_back(frame);
        return connected;
      };
      services.log = [this](LxLocalLogMode, const std::string& text) { logged.push_back(text); };
      services.setClock = [](const std::tm&) { return false; };
      // Nothing sleeps: the pause goes into the same list as the frames, which shows where between
      // them it fell.
      services.pause = [this](std::chrono::milliseconds pause) { sent.push_back("pause " + std::to_string(pause.count())); };
      session = std::make_unique<NpSession>(link, services);
    }
    return *session;
  }

  // Sends one request; answers the replies as "<address><command>|field|field..." (closing TABs
  // as empty fields), pauses as "pause <ms>".
  std::vector<std::string> Ask(const std::string& command, const std::string& parameter = "") {
    NpMessage request;
    request.SetCommand(command);
    if (!parameter.empty()) request.AddField(parameter);
    // Finish must give a frame here, so a request too long for one has to be built by hand and
    // passed to Handle.
    return Handle(*request.Finish());
  }
  // The replies to one candidate frame, as Ask answers them.
  std::vector<std::string> Handle(const std::string& frame) {
    sent.clear();
    Session().HandleFrame(frame);
    std::vector<std::string> replies;
    for (const std::string& frame : sent) {
      if (frame.rfind("pause", 0) == 0) {
        replies.push_back(frame);
        continue;
      }
      // Drops the start byte and the N in front, and the two checksum digits and the EOT at the
      // end. A 15-byte acknowledgement of TD leaves the 10 characters "0ER|00|TD|", whose last bar
      // is the TAB before the checksum.
      std::string text = frame.substr(2, frame.size() - 5);
      for (char& c : text) {
        if (c == kTab) c = '|';
      }
      replies.push_back(text);
    }
    return replies;
  }

  FakeLink link;
  bool connected = true;  // what the connection's send answers
  std::unique_ptr<NpSession> session;
  std::vector<std::string> sent;
  std::vector<std::string> logged;
};

using Replies = std::vector<std::string>;

// Echo is off in a new session: a successful take is silent, while an unknown destination (42) or
// source (43) is answered all the same.
TEST_F(NpSessionTest, EchoDecidesWhetherSuccessIsAcknowledged) {
  EXPECT_EQ(Ask("TD", "DST1\tSRC1\t3"), Replies{});
  EXPECT_EQ(Ask("TD", "NOPE\tSRC1"), Replies{"0ER|42|TD|"});
  EXPECT_EQ(Ask("TD", "DST1\tNOPE"), Replies{"0ER|43|TD|"});
  EXPECT_EQ(Ask("BK", "E\tON"), Replies{"0KB|E|ON|"});
  EXPECT_EQ(Ask("TD", "DST1\tSRC1\tffffffff"), Replies{"0ER|00|TD|"});
  link.takeSucceeds = false;
  EXPECT_EQ(Ask("TD", "DST1\tSRC1"), Replies{"0ER|03|TD|"});
  // The two takes with unknown names never reached the link; the one it refused did.
  ASSERT_EQ(link.takes.size(), 3u);
  EXPECT_EQ(link.takes[0].entries.size(), 2u);  // bitmap 3: levels 1 and 2
  EXPECT_EQ(link.takes[1].simpleSourceId, 1);
}

// The first two fields are indexes, so 01 is the second destination, id 101. The third is a bit
// number, not a mask: 2 means level 3. Success is answered although echo was never turned on.
TEST_F(NpSessionTest, TakeByIndexTakesTheLevelItNames) {
  EXPECT_EQ(Ask("TI", "01\t01\t2"), Replies{"0ER|00|TI|"});
  ASSERT_EQ(link.takes.size(), 1u);
  ASSERT_EQ(link.takes[0].entries.size(), 1u);
  EXPECT_EQ(link.takes[0].entries[0].level, 3);  // bit 2
  EXPECT_EQ(link.takes[0].destinationId, 101);
  // A level the application does not list takes nothing and is not answered as done.
  EXPECT_EQ(Ask("TI", "01\t01\t9"), Replies{"0ER|03|TI|"});
  // Only indexes 0 and 1 exist. A destination out of range gives 92, a source 94, and neither
  // reaches the link.
  EXPECT_EQ(Ask("TI", "05\t01\t1"), Replies{"0ER|92|TI|"});
  EXPECT_EQ(Ask("TI", "01\t07\t1"), Replies{"0ER|94|TI|"});
  EXPECT_EQ(link.takes.size(), 1u);
}

TEST_F(NpSessionTest, SeveralSourcesMakeOneTake) {
  EXPECT_EQ(Ask("BK", "E\tON"), Replies{"0KB|E|ON|"});
  // After the count of 2 come pairs of source and level mask: SRC1 on mask 1 and SRC2 on mask 2
  // give one entry each.
  EXPECT_EQ(Ask("TA", "DST1\tXXXX\t2\tSRC1\t1\tSRC2\t2"), Replies{"0ER|00|TA|"});
  ASSERT_EQ(link.takes.size(), 1u);
  ASSERT_EQ(link.takes[0].entries.size(), 2u);
  EXPECT_EQ(link.takes[0].entries[1].sourceId, 2);
  // The same by index: source 0 on mask 1 is one level and source 1 on mask 6 (bits 1 and 2) is
  // two, hence three entries.
  EXPECT_EQ(Ask("TJ", "0\t2\t0\t1\t1\t6"), Replies{"0ER|00|TJ|"});
  EXPECT_EQ(link.takes.at(1).entries.size(), 3u);
}

// A take of 33 entries is longer than a frame may be: the reader keeps its head, and the request
// is refused and logged rather than left unanswered.
TEST_F(NpSessionTest, ARequestLongerThanAFrameIsRefused) {
  // The count is hexadecimal, 21 for 33. The 33 pairs of four bytes alone make 132, past the limit
  // of 116.
  std::string frame = "\x01N0TJ\t0\t21";
  for (int i = 0; i < 33; ++i) frame += "\t0\t1";
  frame += "00\x04";
  NpFrameReader reader;
  reader.Feed(frame);
  const std::optional<std::string> candidate = reader.Next();
  ASSERT_TRUE(candidate);
  EXPECT_EQ(Handle(*candidate), Replies{"0ER|03|TJ|"});
  EXPECT_TRUE(link.takes.empty());
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "Request [TJ] longer than 116 bytes refused");
}

TEST_F(NpSessionTest, ProtectAndRelease) {
  // Mask 5 is bits 0 and 2, so levels 1 and 3. The replies to PR and UP both name MC, not the
  // command sent.
  EXPECT_EQ(Ask("PR", "DST1\t5"), Replies{"0ER|01|MC|"});
  EXPECT_EQ(Ask("UP", "DST2\t1"), Replies{"0ER|01|MC|"});
  // Read as hexadecimal, 10 is bit 4 alone, and only bits 0 to 2 are listed.
  EXPECT_EQ(Ask("PR", "DST1\t10"), Replies{"0ER|03|MC|"});  // no listed level
  // Control characters in a name become asterisks in the log, so a request cannot break a log line
  // in two. The 66 logged is hexadecimal 42, the code TD answers for an unknown destination.
  EXPECT_EQ(Ask("PR", "NO\r\nPE\t1"), Replies{"0ER|03|MC|"});
  EXPECT_EQ(logged.back(), "Protect Request error, destination  NO**PE, error code 66");
  ASSERT_EQ(link.protects.size(), 2u);
  EXPECT_EQ(link.protects[0].levels, (std::vector<std::int32_t>{1, 3}));
  EXPECT_FALSE(link.protects[1].protect);
}

TEST_F(NpSessionTest, ChangePollSplitsAndPaces) {
  EXPECT_EQ(Ask("QD"), Replies{"0ER|00|QD|"});  // nothing changed, echo off
  AddDevices(12, 1);
  for (int i = 0; i < 12; ++i) link.status[100 + i] = {100 + i, i, "DST" + std::to_string(i + 1), {{1, 0, "SRC1", 1}}};
  const Replies replies = Ask("QD");
  // Twelve frames and one pause. The leading digit is 1 while more frames follow and 0 on the
  // last, and the pause comes after the eleventh.
  ASSERT_EQ(replies.size(), 13u);
  EXPECT_EQ(replies[0], "1DQ|DST1|01|N|N|SRC1|00000001|||");
  EXPECT_EQ(replies[10].substr(0, 3), "1DQ");
  EXPECT_EQ(replies[11], "pause 100");
  EXPECT_EQ(replies[12].substr(0, 9), "0DQ|DST12");
  // A poll takes the changes with it, so the next one reports only newer ones.
  EXPECT_TRUE(link.status.empty());
}

TEST_F(NpSessionTest, ASplitReplyStopsWhenTheConnectionIsGone) {
  AddDevices(3, 1);
  for (int i = 0; i < 3; ++i) link.status[100 + i] = {100 + i, i, "DST" + std::to_string(i + 1), {{1, 0, "SRC1", 1}}};
  connected = false;
  // The first frame's send fails, and the other two are not tried.
  EXPECT_EQ(Ask("QD").size(), 1u);
}

TEST_F(NpSessionTest, NamedQueriesAndTheUnknownForm) {
  // A known destination without status gets the UNKNOWN form with a full mask; an unknown name
  // gets no reply at all.
  EXPECT_EQ(Ask("QD", "DST1"), Replies{"0DQ|DST1|1|N|N|UNKNOWN|FFFFFFFF|||"});
  EXPECT_EQ(Ask("QD", "NOPE"), Replies{});
  link.status[100] = {100, 0, "DST1", {{2, 1, "SRC2", 3}}};
  EXPECT_EQ(Ask("QD", "DST1"), Replies{"0DQ|DST1|01|N|N|SRC2|00000003|"});
  // QJ and QI answer with indexes: 0001 is the index of SRC2, whose id is 2. QI leaves out the
  // mask.
  EXPECT_EQ(Ask("QJ", "0"), Replies{"0JQ|0000|01|N|N|0001|00000003|"});
  EXPECT_EQ(Ask("QI", "0"), Replies{"0IQ|0000|01|N|N|0001|"});
  // The row is still there because named queries do not clear it. In this mode the same entry is
  // sent with a one-digit count and a full mask.
  link.modes.zmx = true;
  EXPECT_EQ(Ask("QD", "DST1"), Replies{"0DQ|DST1|1|N|N|SRC2|FFFFFFFF|||"});
}

TEST_F(NpSessionTest, CountSaysHowManyEntriesTheReplyCarries) {
  NpDestinationStatus status{100, 0, "DST1", {}};
  // Each entry takes 18 bytes with its TABs, so ten need 180 and cannot fit in one frame. The
  // count has to match the entries that did fit, not those held.
  for (int i = 0; i < 10; ++i) status.entries.push_back({1, 0, "SOURCE0" + std::to_string(i), 1u << i});
  link.status[100] = status;
  const Replies replies = Ask("QD", "DST1");
  ASSERT_EQ(replies.size(), 1u);
  const std::string& reply = replies[0];
  std::size_t shown = 0;
  for (std::size_t at = reply.find("SOURCE"); at != std::string::npos; at = reply.find("SOURCE", at + 1)) ++shown;
  ASSERT_GT(shown, 0u);
  ASSERT_LT(shown, 10u);
  EXPECT_EQ(reply.substr(0, 11), "0DQ|DST1|0" + std::to_string(shown));
}

TEST_F(NpSessionTest, NameListsSplitByFour) {
  AddDevices(9, 1);
  const Replies replies = Ask("QN", "D");
  // Nine names split into four, four and one.
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], "1NQ|D|04|DST1|N|00000007|DST2|N|00000007|DST3|N|00000007|DST4|N|00000007|");
  EXPECT_EQ(replies[2], "0NQ|D|01|DST9|N|00000007|");
  EXPECT_EQ(Ask("QN", "IS"), Replies{"0NQ|S|01|SRC1|0000|N|00000007|"});
  EXPECT_EQ(Ask("QN", "L"), Replies{"0NQ|L|03||00|N||01|N||02|N|"});
  EXPECT_EQ(Ask("QN", "IX"), Replies{});
  EXPECT_EQ(Ask("QN", "V"), Replies{});
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back(), "Unassigned Parameter Request [Q,N], Parameter [V] Buffer: QN*V*");
}

TEST_F(NpSessionTest, BackgroundSubCommands) {
  const struct {
    std::string parameter;
    Replies replies;
  } cases[] = {
      {"N", {"0KB|N|LX4000"}},
      {"F", {"0KB|F|7f00"}},
      {"f\t0000", {"0ER|8C|BK|"}},
      {"f\t12", {}},
      {"f\t0014", {}},
      {"I\tzz", {"0ER|8B|KB|"}},
      {"I", {"0KB|I|00|"}},  // the letter alone asks for the interval, reset by the bad value
      {"I\t", {"0KB|I|00|"}},
      {"I\t1f", {"0KB|I|1f|"}},
      {"E", {"0KB|E|OFF|"}},
      {"d", {"0KB|d|vMCPU|"}},
      {"X", {}},
  };
  // The cases share one session, so their order counts: zz resets the interval to 00, which the
  // next two read back, before 1f sets it.
  for (const auto& c : cases) EXPECT_EQ(Ask("BK", c.parameter), c.replies) << c.parameter;
  EXPECT_EQ(Ask("AS"), Replies{});
  EXPECT_EQ(logged.back(), "Unassigned Request [AS] Buffer: AS*");
  // Commands are case-sensitive: qd is not taken for QD.
  EXPECT_EQ(Ask("qd"), Replies{});
}

TEST_F(NpSessionTest, NulPaddingPeersGetAcknowledgementsAndPaddedNamesMeanNone) {
  link.modes.pembrin = true;
  // This mode acknowledges a success although echo is off.
  EXPECT_EQ(Ask("TD", "DST1\tSRC1"), Replies{"0ER|00|TD|"});
  link.status[100] = {100, 0, "DST1", {{1, 0, "SRC1", 1}}};
  // A name made only of 0x1A bytes counts as no name, so this is a poll for changes and reports
  // DST1.
  EXPECT_EQ(Ask("QD", std::string(16, '\x1A')), Replies{"0DQ|DST1|01|N|N|SRC1|00000001|||"});
}

TEST_F(NpSessionTest, TimeQueryAndARefusedClock) {
  const Replies replies = Ask("QT");
  ASSERT_EQ(replies.size(), 1u);
  // Three characters of address and command, one TAB and 14 digits of date and time, with no
  // closing TAB.
  EXPECT_EQ(replies[0].size(), 3u + 1 + 14);
  // The fixture's setClock answers false; the refusal is logged and the peer is told nothing.
  EXPECT_EQ(Ask("ST", "20240131235959"), Replies{});
  EXPECT_EQ(logged.back(), "Set Date and Time command not executed: 20240131235959");
  EXPECT_EQ(Ask("ST", "2024"), Replies{});
}

}  // namespace
}  // namespace lx::np
