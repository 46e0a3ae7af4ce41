// The document's gateway, machine-control, network-settings and board commands against the
// router emulator program over LXEP TCP on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/Core/RouterConfigDoc.h"
#include "OmniConfig/tests/RecordingSink.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"

namespace {

using namespace lx::omniconfig;
using lx::testing::EmulatorProcess;

constexpr std::uint32_t kCardTimeoutMs = 2000;

// Every test gets an emulator of its own, so the card's settings and the line counts start fresh.
// Members are built from the top down: the emulator must come first because SetUp needs its port,
// and the sink and busy recorder must precede the document that is constructed with them.
class CardCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The final 0 leaves a value already set in the environment alone.
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    m_doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), m_emulator.Port());
    m_conn.SetAutoReconnect(true);
    m_conn.SetPortAndAddress(m_emulator.Port(), htonl(INADDR_LOOPBACK));
  }

  // A video level and a level whose ports the card counts in pairs (signal type 7).
  EmulatorProcess m_emulator{{"1", "1", "64", "1", "64", "0", "2", "1", "64", "1", "64", "7"}};
  // Questions are answered "no" until a test sets answerYes.
  RecordingSink m_sink;
  RecordingBusy m_busy;
  RouterConfigDoc m_doc{m_sink, m_busy, "OmniConfig"};
  CEnetConnLxepRtr m_conn;  // the card as another client sees it
};

TEST_F(CardCommands, GatewayListWrittenAndReadBack) {
  std::vector<GatewaySettings> gateways;
  ASSERT_TRUE(m_doc.ReadGateway(gateways, kCardTimeoutMs));
  EXPECT_EQ(gateways, (std::vector<GatewaySettings>{{{192, 168, 10, 1}}}));
  const std::vector<GatewaySettings> written{{{10, 1, 2, 254}}, {{172, 16, 0, 1}}};
  ASSERT_TRUE(m_doc.WriteGateway(written, kCardTimeoutMs));
  EXPECT_TRUE(m_emulator.WaitForLine("Gateway list written, 2 entries"));
  ASSERT_TRUE(m_doc.ReadGateway(gateways, kCardTimeoutMs));
  // The read replaces what the vector held: the single entry of the first read is gone, not
  // followed by the two new ones.
  EXPECT_EQ(gateways, written);

  // An empty list and the serial link send nothing; failures are the caller's to show.
  EXPECT_FALSE(m_doc.WriteGateway({}, kCardTimeoutMs));
  m_doc.SetEthernetMode(false);
  EXPECT_FALSE(m_doc.ReadGateway(gateways, kCardTimeoutMs));
  // Read, write, read: the empty write and the serial read added no request. Counts cover the
  // whole test, not just the lines since the last check.
  EXPECT_EQ(m_emulator.CountLines("Recv'd Gateway", 3u), 3u);
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(CardCommands, MachineControlPortsComeWithTheTakeDelay) {
  // Each record holds a port number and its mode, so ports 1 to 3 get modes 5 to 7.
  const std::vector<LxepRecord> modes{{0x2002, {1, 5}}, {0x2002, {2, 6}}, {0x2002, {3, 7}}};
  CEnetConnLxepStatus status;
  std::uint32_t overall = 9;
  std::vector<std::uint32_t> results;
  ASSERT_TRUE(m_conn.WriteRecords(0x20FF, modes, overall, results, status, kCardTimeoutMs));

  std::uint32_t delay = 0;
  std::vector<std::uint32_t> read;
  // One call fetches both the delay and the port modes. Port 4 was not written above and reads as
  // 0.
  ASSERT_TRUE(m_doc.ReadMachineControlPorts(4, delay, read));
  EXPECT_EQ(delay, 4u);
  EXPECT_EQ(read, (std::vector<std::uint32_t>{5, 6, 7, 0}));
  EXPECT_TRUE(m_sink.messages.empty());

  // Ports past the card's table: the card refuses, nothing is appended and the failure shows.
  read.clear();
  EXPECT_FALSE(m_doc.ReadMachineControlPorts(2049, delay, read));
  EXPECT_TRUE(read.empty());
  // This read shows its own failure, whereas the gateway commands leave that to their caller.
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Received Error response message\nError ID = 8");
}

TEST_F(CardCommands, NewNetworkSettingsNeedTheOperatorsYesAndAreReadBack) {
  const NetworkSettings settings{0, 1, {10, 20, 30, 40}, {255, 255, 0, 0}};
  EXPECT_EQ(m_doc.ChangeIpSettings(settings), RouterConfigDoc::IpChange::kDeclined);
  ASSERT_EQ(m_sink.questions.size(), 1u);
  EXPECT_NE(m_sink.questions[0].text.find("IP address 10.20.30.40, mask 255.255.0.0"),
            std::string::npos);
  std::vector<NetworkSettings> kept;
  ASSERT_TRUE(m_doc.ReadIpSettings(kept));
  EXPECT_EQ(kept.front().address, (AddressBytes{192, 168, 10, 5}));  // declined: not written
  // The declined change must not reach the card, so zero is expected here, with a 200 ms limit
  // given instead of the default.
  EXPECT_EQ(m_emulator.CountLines("Recv'd Parameter Write", 1u, std::chrono::milliseconds(200)),
            0u);

  m_sink.answerYes = true;
  ASSERT_EQ(m_doc.ChangeIpSettings(settings), RouterConfigDoc::IpChange::kChanged);
  // One write and its read back.
  EXPECT_TRUE(m_emulator.WaitForLine("Parameter 257/258 written"));
  // One query is the ReadIpSettings call after the declined change, the other is the read back
  // inside the accepted one.
  EXPECT_EQ(m_emulator.CountLines("Recv'd Parameter Query", 2u), 2u);
  EXPECT_TRUE(m_sink.messages.empty());
}

// A card that answers the address write with `writeResult` and reports 10.0.0.1/16.
struct ForgetfulCard {
  // The result is captured by value because the server calls the lambda long after the
  // constructor's argument is gone.
  explicit ForgetfulCard(std::uint32_t writeResult)
      : server([writeResult](const lx::testing::LxepRequest& r) -> lx::testing::FakeLxepServer::Writes {
          // Reply codes are the request code with the top bit set. The body gives 0 overall, a
          // count of 1 and the result of that one record, so a refusal shows only in the last
          // value.
          if (r.code == 0x0002) return {lx::testing::LxepReply(0x80000002u, r.sequence, {0, 1, writeResult})};
          return {lx::testing::LxepReply(0x80000003u, r.sequence,
                                         {1, 0x102, 3, 0, 0x0A000001, 0xFFFF0000})};
        }) {}
  lx::testing::FakeLxepServer server;
};

TEST(NetworkSettingsReadBack, ACardThatKeepsOtherSettingsOrRefusesThemFails) {
  setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  struct Case {
    std::uint32_t writeResult;
    const char* message;
    // How many requests the card must have received and how many messages the operator must have
    // seen.
    std::size_t requests, messages;
  };
  const Case cases[] = {
      {0, "The card did not keep the network settings written: it reports IP address 10.0.0.1, "
          "mask 255.255.0.0.", 2, 1},
      // Refused, then refused as the Ethernet settings table too: nothing to read back.
      {1, "Unable to write IP data.", 2, 2},
  };
  for (const Case& c : cases) {
    ForgetfulCard card(c.writeResult);
    RecordingSink sink;
    sink.answerYes = true;
    RecordingBusy busy;
    RouterConfigDoc doc{sink, busy, "OmniConfig"};
    doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), card.server.Port());
    EXPECT_EQ(doc.ChangeIpSettings({0, 1, {10, 20, 30, 40}, {255, 255, 255, 0}}),
              RouterConfigDoc::IpChange::kFailed);
    ASSERT_EQ(sink.messages.size(), c.messages);
    // Only the last message is compared; the refused case shows another one before it.
    EXPECT_EQ(sink.messages.back().text, c.message);
    EXPECT_EQ(card.server.Requests().size(), c.requests);
  }
}

TEST_F(CardCommands, BoardCommandsAskFirstAndSendNothingOnNo) {
  EXPECT_TRUE(m_doc.ClearLocksAndProtects());  // "no" is not a failure
  ASSERT_EQ(m_sink.questions.size(), 1u);
  EXPECT_EQ(m_sink.questions[0].text,
            "This command will clear all router locks and protects.\nDo you want to continue?");
  EXPECT_EQ(m_sink.questions[0].icon, MessageIcon::kNone);
  EXPECT_EQ(m_sink.questions[0].caption, "OmniConfig");
  // The busy state is not touched until the operator has agreed, so a "no" leaves no change
  // recorded.
  EXPECT_EQ(m_busy.changes, std::vector<bool>{});

  m_sink.answerYes = true;
  ASSERT_TRUE(m_doc.ClearLocksAndProtects());
  EXPECT_TRUE(m_emulator.WaitForLine("Board command 0 254"));
  ASSERT_TRUE(m_doc.ClearLogs());
  EXPECT_TRUE(m_emulator.WaitForLine("Board command 4 254"));
  // One on and off pair for each command sent. A command that failed to switch it off again would
  // break the pairing.
  EXPECT_EQ(m_busy.changes, (std::vector<bool>{true, false, true, false}));

  // The logs command exists over Ethernet only: on the serial link it neither asks nor sends.
  m_doc.SetEthernetMode(false);
  EXPECT_FALSE(m_doc.ClearLogs());
  // The three are the declined clearing of locks, the accepted one and the clearing of logs; the
  // serial attempt added none.
  EXPECT_EQ(m_sink.questions.size(), 3u);
  EXPECT_EQ(m_emulator.CountLines("Recv'd Board Command", 2u), 2u);
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(CardCommands, ResetForgetsWhatWasRead) {
  ASSERT_TRUE(m_doc.ReadProductId(true));
  ExpansionSettings expansion{};
  ASSERT_TRUE(m_doc.ReadExpansion(expansion));
  // These must hold before the reset, or the checks after it would pass without anything having
  // been forgotten.
  ASSERT_TRUE(m_doc.IsMain() && m_doc.IsStandalone());
  m_doc.ResetRouterData();
  EXPECT_EQ(m_doc.ProductId(), kNoProductId);
  EXPECT_FALSE(m_doc.IsMain() || m_doc.IsStandalone() || m_doc.DualReferenceOn());
  for (const RouterPartition& p : m_doc.Partitions()) EXPECT_EQ(p.level, kUnusedLevel);
}

// The emulator's second level has ports 1-64 of type 7, counted in pairs, so the document shows
// 1-32. The first level, type 0, keeps 1-64 in both numberings.
TEST_F(CardCommands, LevelsReadInSinglePortsAndWrittenBackInTheCardsNumbering) {
  ASSERT_TRUE(m_doc.ReadPartitions());
  EXPECT_EQ(m_doc.LevelCount(), 2u);
  EXPECT_EQ(m_doc.Partitions()[0], (RouterPartition{1, 1, 64, 1, 1, 1, 64, 1, 0}));
  EXPECT_EQ(m_doc.Partitions()[1], (RouterPartition{2, 1, 32, 1, 1, 1, 32, 1, 7}));
  for (std::size_t i = 2; i < kMaxLevels; ++i) EXPECT_EQ(m_doc.Partitions()[i].level, kUnusedLevel);
  EXPECT_TRUE(m_doc.HasLevelOfType(7, 8));
  EXPECT_FALSE(m_doc.HasLevelOfType(7, 1));  // beyond the model's levels
  EXPECT_FALSE(m_doc.HasLevelOfType(12, 8));

  m_doc.PartitionAt(1).physicalOutputEnd = 16;
  m_doc.PartitionAt(1).controllerOutputStart = 65;
  ASSERT_TRUE(m_doc.WritePartitions(8));
  // Output end 16 goes out doubled as 32, while the untouched input end 32 goes out as 64.
  EXPECT_TRUE(m_emulator.WaitForLine("Level 2 written: Level 2 Inputs 1-64 Outputs 1-32"));
  ASSERT_TRUE(m_doc.ReadPartitions());
  // The physical output end comes back halved to 16, but the controller output start of 65 returns
  // as it was set: only physical ports are converted here.
  EXPECT_EQ(m_doc.Partitions()[1], (RouterPartition{2, 1, 32, 1, 1, 1, 16, 65, 7}));
  EXPECT_EQ(m_doc.Partitions()[0], (RouterPartition{1, 1, 64, 1, 1, 1, 64, 1, 0}));
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(CardCommands, ALevelStartingAtZeroIsRefusedUnsent) {
  ASSERT_TRUE(m_doc.ReadPartitions());
  m_doc.PartitionAt(1).physicalInputStart = 0;
  EXPECT_FALSE(m_doc.WritePartitions(8));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Unable to write Partition data.\nPartition start must be > 0.");
  EXPECT_EQ(m_sink.messages[0].caption, "");
  // Only levels the model has are checked: the refused level is the model's second.
  EXPECT_TRUE(m_doc.WritePartitions(1));
  EXPECT_TRUE(m_emulator.WaitForLine("Level 1 written"));
  // The single write belongs to the accepted call. In the refused one the good first level was not
  // sent either, so all levels are checked before any goes out.
  EXPECT_EQ(m_emulator.CountLines("Recv'd Parameter Write", 1u), 1u);
}

}  // namespace

namespace {

using namespace lx::omniconfig;

// The emulator reports both EEPROMs complete at the first status read, hence 0 msec for each.
TEST_F(CardCommands, SerialEEUpdateFollowsEveryEEPROMUntilItCompletes) {
  EXPECT_EQ(m_doc.UpdateSerialEE(1, kSerialEELimitMs, kSerialEEPeriodMs), kSerialEEDone);
  EXPECT_TRUE(m_emulator.WaitForLine("Serial EE update 1"));
  EXPECT_EQ(m_doc.LastSerialEEStatus(),
            "Write in Progress\r\nCompleted writing Serial EE 1..(0 msec)\r\n"
            "Completed writing Serial EE 2..(0 msec)\r\nDone writing all devices...\r\n");
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Write Sucessful!");
  m_doc.SetEthernetMode(false);  // the serial link has no update step
  EXPECT_EQ(m_doc.UpdateSerialEE(0, kSerialEELimitMs, kSerialEEPeriodMs), kSerialEENotApplicable);
}

// A card that answers the update's start with the error `startError` (0: it starts) and
// reports its EEPROMs' states from `states`, one list per status read (the last one repeated).
constexpr std::uint32_t kNoSerialEE = 8;  // the card knows no such command
struct EEPROMCard {
  // The list of states must not be empty, since the lookup below takes its size less one. The read
  // counter sits behind a shared pointer because the lambda's captures are const when it is
  // called, and copies of the lambda must go on counting together.
  EEPROMCard(std::uint32_t startError, std::vector<std::vector<std::uint32_t>> states)
      : server([startError, states, reads = std::make_shared<std::size_t>(0)](
                   const lx::testing::LxepRequest& r) -> lx::testing::FakeLxepServer::Writes {
          // Code 148 starts the update. An error answer uses code 0x80000000 with the error number
          // as its body; a successful start has an empty body. Any other request counts as a
          // status read and moves on to the next list of states.
          if (r.code == 148) {
            if (startError != 0) return {lx::testing::LxepReply(0x80000000u, r.sequence, {startError})};
            return {lx::testing::LxepReply(0x80000001u, r.sequence, {})};
          }
          // The index stops at the last list: with four lists, the fifth and later reads all get
          // the fourth.
          const auto& now = states[std::min(*reads, states.size() - 1)];
          ++*reads;
          // The body begins with the number of devices, followed by one record for each.
          std::vector<std::uint32_t> body{static_cast<std::uint32_t>(now.size())};
          for (std::size_t d = 0; d < now.size(); ++d) {
            // A record is its code, the count of values and eight values: the device number from
            // 1, its size, the bytes written, the state, and then error details. The report prints
            // some of them in hexadecimal, so 0x100 appears as "100" and 0x1A as "1a".
            body.insert(body.end(), {0x1006, 8, static_cast<std::uint32_t>(d + 1), 8192, 0x100,
                                     now[d], 5, 0x1A, 7, 9});
          }
          return {lx::testing::LxepReply(0x80000003u, r.sequence, body)};
        }) {}
  lx::testing::FakeLxepServer server;
};

// State 0 means done, 3 still writing, 1 a device error and 2 a checksum error. Devices are
// followed one after another, each with its own time from 0. In the long case device 1 is seen
// writing at 0, 10 and 20 msec and done at 30, and device 2, already finished, shows 0 msec.
TEST(SerialEEUpdate, WritingDevicesErrorsLimitsAndCardsWithoutIt) {
  setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  const std::string failedRecord =
      " Serial EENumber  = 1\r\n Serial EE Size   = 8192\r\n\t\t\t\t\t\t\t Number Of Bytes "
      "Written = 100\r\n Serial EE Status Code = ";
  struct Case {
    std::uint32_t startError;
    // The outer list has one entry per status read, the inner one a state per device.
    std::vector<std::vector<std::uint32_t>> states;
    SerialEEUpdateResult result;
    // Only the beginning of the report is compared. Left empty in a failing case, it marks a start
    // that the card refused.
    std::string reportStart;
  };
  const Case cases[] = {
      {kNoSerialEE, {{0, 0}}, kSerialEENotApplicable, ""},
      // A start the card refuses otherwise fails, and says so.
      {2, {{0, 0}}, kSerialEEFailed, ""},
      {0, {{3, 0}, {3, 0}, {3, 0}, {0, 0}}, kSerialEEDone,
       "Write in Progress\r\nWriting Serial EE 1..(0 msec)\r\nWriting Serial EE 1..(10 msec)\r\n"
       "Writing Serial EE 1..(20 msec)\r\nCompleted writing Serial EE 1..(30 msec)\r\n"
       "Completed writing Serial EE 2..(0 msec)\r\nDone writing all devices...\r\n"},
      {0, {{1, 0}}, kSerialEEFailed,
       "Write in Progress\r\nSerial EE: Device Error\r\n" + failedRecord + "1\r\n"},
      {0, {{0, 2}}, kSerialEEFailed,
       "Write in Progress\r\nCompleted writing Serial EE 1..(0 msec)\r\nSerial EE: Checksum "
       "Error\r\n Serial EENumber  = 2"},
      {0, {{3, 3}}, kSerialEEFailed,  // still writing after the limit of 25 ms
       "Write in Progress\r\nWriting Serial EE 1..(0 msec)\r\nWriting Serial EE 1..(10 msec)\r\n"
       "Writing Serial EE 1..(20 msec)\r\nWriting Serial EE 1..(30 msec)\r\n" + failedRecord + "3\r\n"},
  };
  for (const Case& c : cases) {
    EEPROMCard card(c.startError, c.states);
    RecordingSink sink;
    RecordingBusy busy;
    RouterConfigDoc doc{sink, busy, "OmniConfig"};
    doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), card.server.Port());
    // With a limit of 25 ms and a period of 10 ms, a device that stays busy is reported at 0, 10,
    // 20 and 30 msec; the last is past the limit and ends the update.
    EXPECT_EQ(doc.UpdateSerialEE(0, 25, 10), c.result) << c.reportStart;
    EXPECT_EQ(doc.LastSerialEEStatus().substr(0, c.reportStart.size()), c.reportStart);
    if (c.result == kSerialEEFailed && c.reportStart.empty()) {
      ASSERT_EQ(sink.messages.size(), 1u);
      EXPECT_EQ(sink.messages[0].text, "Received Error response message\nError ID = 2");
    } else if (c.result == kSerialEEFailed) {
      ASSERT_EQ(sink.messages.size(), 1u);
      // The message is the same for a device error, a checksum error and the time limit; only the
      // report tells them apart.
      EXPECT_EQ(sink.messages[0].text, "Problem occured while writing Serial EE: Device Error.");
      EXPECT_NE(doc.LastSerialEEStatus().find("Address Of First Error  = 1a\r\n"), std::string::npos);
    } else {
      // Success shows one message. A card without the command shows none, as that is not treated
      // as a failure.
      EXPECT_EQ(sink.messages.size(), c.result == kSerialEEDone ? 1u : 0u);
    }
  }
}


TEST(SerialEEUpdate, AFollowerSeesTheReportGrowAndCanStopIt) {
  setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  struct Case {
    std::uint32_t state;
    std::size_t stopAfter;  // reports the follower takes before it says stop
    SerialEEUpdateResult result;
    std::string lastLine;
  };
  const Case cases[] = {
      {0, 100, kSerialEEDone, "Write Successful!!!!\r\n"},
      {3, 3, kSerialEEFailed, " Ram Data Value Of First Error = 9\r\n"},  // never done
  };
  for (const Case& c : cases) {
    EEPROMCard card(0, {{c.state, c.state}});
    RecordingSink sink;
    RecordingBusy busy;
    RouterConfigDoc doc{sink, busy, "OmniConfig"};
    doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), card.server.Port());
    std::vector<std::string> reports;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(doc.UpdateSerialEE(0, kSerialEELimitMs, 10,
                                 [&](const std::string& report) {
                                   reports.push_back(report);
                                   // Returning false asks for the stop. The update then fails and
                                   // still hands over a last report with the failure record, so a
                                   // follower must be ready for a call after its "no".
                                   return reports.size() < c.stopAfter;
                                 }),
              c.result);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), "Write in Progress\r\n");
    EXPECT_EQ(reports.back(), doc.LastSerialEEStatus());  // the whole report, last
    EXPECT_TRUE(reports.back().ends_with(c.lastLine)) << reports.back();
    EXPECT_TRUE(sink.messages.empty());  // the report is the follower's to show
  }
}

TEST_F(CardCommands, SoftResetAsksFirstAndClosesTheConnectionAfterwards) {
  const std::string question = "Reset the card?";
  // A declined reset returns false, unlike the board commands, where "no" counts as success. A
  // caller can thus tell whether the card was reset.
  EXPECT_FALSE(m_doc.SoftReset(question, 1));  // "no": nothing sent
  ASSERT_EQ(m_sink.questions.size(), 1u);
  EXPECT_EQ(m_sink.questions[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(m_sink.questions[0].caption, "OmniConfig");

  m_sink.answerYes = true;
  ASSERT_TRUE(m_doc.ReadProductId(true));
  ASSERT_TRUE(m_doc.SoftReset(question, 1));
  EXPECT_TRUE(m_emulator.WaitForLine("Soft reset 1"));
  // The document closes the connection itself after the reset; the next read opens a new one
  // without any call from here.
  EXPECT_FALSE(m_doc.EthernetConnection().IsOpen());  // the card is restarting
  EXPECT_TRUE(m_doc.ReadProductId(true));                  // and is reached again
  EXPECT_EQ(m_emulator.CountLines("Recv'd Soft Reset", 1u), 1u);
  EXPECT_TRUE(m_sink.messages.empty());
}

// The last argument asks for a reset once the command is done. That reset puts its own question,
// naming the card's address, so two questions are answered before "Soft reset 0" arrives.
TEST_F(CardCommands, BoardCommandAskingForResetResetsOnlyAfterItsOwnYes) {
  m_sink.answerYes = true;
  ASSERT_TRUE(m_doc.ExecuteBoardCommand("Erase the images?", 2, 1, true));
  EXPECT_TRUE(m_emulator.WaitForLine("Board command 2 1"));
  EXPECT_TRUE(m_emulator.WaitForLine("Soft reset 0"));
  ASSERT_EQ(m_sink.questions.size(), 2u);
  EXPECT_EQ(m_sink.questions[1].text,
            ResetQuestionFor("The board must be reset after this operation.\nDo you want to reset now?",
                             "127.0.0.1"));

  // A "no" to the command asks nothing more; one without the reset question resets nothing.
  m_sink.answerYes = false;
  EXPECT_TRUE(m_doc.ExecuteBoardCommand("Erase the images?", 2, 1, true));
  m_sink.answerYes = true;
  // An empty question sends the command without asking, even though it changes the card.
  ASSERT_TRUE(m_doc.ExecuteBoardCommand("", 3, 1, false));
  EXPECT_TRUE(m_emulator.WaitForLine("Board command 3 1"));
  // The first call asked two questions, the declined one a single question and the last none.
  EXPECT_EQ(m_sink.questions.size(), 3u);
  EXPECT_EQ(m_emulator.CountLines("Recv'd Soft Reset", 1u), 1u);
}

TEST_F(CardCommands, LogModesReadChangedAndReadBack) {
  std::vector<LogModeRecord> modes;
  ASSERT_TRUE(m_doc.ReadLogModes(modes, true));
  const std::vector<LogModeRecord> initial{{0, 1, 1}, {11, 1, 2}, {17, 0, 3}};
  EXPECT_EQ(modes, initial);
  modes[1].level = 6;
  ASSERT_TRUE(m_doc.WriteLogModes(modes, true));
  std::vector<LogModeRecord> back;
  ASSERT_TRUE(m_doc.ReadLogModes(back, true));
  // Writing replaces the level of the changed category and leaves the other two records as they
  // were.
  EXPECT_EQ(back, modes);

  // A category the card does not have is refused, and said so.
  EXPECT_FALSE(m_doc.WriteLogModes({{5, 1, 1}}, true));
  // The last argument of both log mode calls turns messages on. With it the refusal gives two, the
  // cause and then this summary; with false the same refusal shows nothing and only the return
  // value tells.
  ASSERT_EQ(m_sink.messages.size(), 2u);
  EXPECT_EQ(m_sink.messages[1].text, "Unable to write the Log Modes to the board.");
  m_sink.messages.clear();
  EXPECT_FALSE(m_doc.WriteLogModes({{5, 1, 1}}, false));
  EXPECT_TRUE(m_sink.messages.empty());

  // The serial link cannot: it says so, then that the read failed.
  m_doc.SetEthernetMode(false);
  // Emptied first, so that the check at the end shows the failed read put nothing in.
  back.clear();
  EXPECT_FALSE(m_doc.ReadLogModes(back, true));
  ASSERT_EQ(m_sink.messages.size(), 2u);
  EXPECT_EQ(m_sink.messages[0].text,
            "Unable to perform this operation via serial port on the front of the card.\n"
            "Please connect via Ethernet.");
  EXPECT_EQ(m_sink.messages[1].text, "Unable to read the Log Modes from the board.");
  EXPECT_TRUE(back.empty());
}

// The body announces two records: category 0 with two values, 1 and 1, then category 11 with
// three, 1, 2 and 9. The second fails the whole read, and the good first record is not handed out
// either.
TEST(LogModes, ARecordWithoutExactlyAnIndexAndALevelFailsTheRead) {
  setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  lx::testing::FakeLxepServer card([](const lx::testing::LxepRequest& r) {
    return lx::testing::FakeLxepServer::Writes{
        lx::testing::LxepReply(0x80000003u, r.sequence, {2, 0, 2, 1, 1, 11, 3, 1, 2, 9})};
  });
  RecordingSink sink;
  RecordingBusy busy;
  RouterConfigDoc doc{sink, busy, "OmniConfig"};
  doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), card.Port());
  std::vector<LogModeRecord> modes;
  EXPECT_FALSE(doc.ReadLogModes(modes, true));
  EXPECT_TRUE(modes.empty());
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[0].text, "Invalid Data In Response");
  EXPECT_EQ(sink.messages[1].text, "Unable to read the Log Modes from the board.");
}

TEST_F(CardCommands, EthernetSettingsTableWrittenAndReadBack) {
  std::vector<NetworkSettings> table;
  ASSERT_TRUE(m_doc.ReadEthernetParams(table, kCardTimeoutMs));
  // The table's only entry is the address that ReadIpSettings also reports from a fresh emulator.
  EXPECT_EQ(table, (std::vector<NetworkSettings>{{0, 1, {192, 168, 10, 5}, {255, 255, 255, 0}}}));
  const std::vector<NetworkSettings> written{{0, 1, {10, 0, 0, 7}, {255, 0, 0, 0}},
                                             {1, 0, {0, 0, 0, 0}, {0, 0, 0, 0}}};
  ASSERT_TRUE(m_doc.WriteEthernetParams(written, kCardTimeoutMs));
  EXPECT_TRUE(m_emulator.WaitForLine("Network settings written, 2 entries"));
  table.clear();
  ASSERT_TRUE(m_doc.ReadEthernetParams(table, kCardTimeoutMs));
  EXPECT_EQ(table, written);

  // An empty table is refused by the card, and shown.
  EXPECT_FALSE(m_doc.WriteEthernetParams({}, kCardTimeoutMs));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Received Error response message\nError ID = 7");
}

}  // namespace
