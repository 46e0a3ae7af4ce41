// The document's commands against the router emulator program over LXEP TCP on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/Core/RouterConfigDoc.h"
#include "OmniConfig/tests/RecordingSink.h"
#include "OmniConfig/tests/SilentCard.h"

namespace {

using namespace lx::omniconfig;
using lx::testing::EmulatorProcess;

constexpr std::uint32_t kTimeoutMs = 2000;

// The framework builds a new fixture for each test, so every test starts its own emulator with the
// settings given here, and the line counts below cover that test's traffic only.
class AgainstEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a value already set in the environment.
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    m_doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), m_emulator.Port());
  }

  // The tests count on this layout: inputs up to 1200 and outputs up to 1100 exist, which makes
  // 1101 the first output that is refused.
  EmulatorProcess m_emulator{{"1", "1", "1200", "1", "1100", "0", "2", "1", "16", "1", "16", "1"}};
  RecordingSink m_sink;
  RecordingBusy m_busy;
  // Declared after the sink and the busy indicator because it is constructed from them, and
  // members are built in declaration order and destroyed in reverse.
  RouterConfigDoc m_doc{m_sink, m_busy, "OmniConfig"};
};

TEST_F(AgainstEmulator, ReadsTheCardIdentityAndVersions) {
  ASSERT_TRUE(m_doc.ReadProductId(true));
  EXPECT_EQ(m_doc.ProductId(), 4172u);
  ASSERT_TRUE(m_doc.ReadControlCardType());
  EXPECT_EQ(m_doc.Identity().controlCardType, 529u);
  EXPECT_EQ(m_doc.Identity().frameId, 1u);
  std::vector<CVersionListEntry> versions;
  ASSERT_TRUE(m_doc.ReadVersions(versions));
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[1].GetName(), "SV0201-020401");
  EXPECT_EQ(versions[1].GetDescription(), "Router control application");
  EXPECT_TRUE(versions[1].IsActive());
  EXPECT_FALSE(versions[0].IsActive());
  // Successful commands show nothing, so an empty sink is how these tests tell that no command
  // reported a fault.
  EXPECT_TRUE(m_sink.messages.empty());
  // Every command turned the busy indicator on and off again.
  EXPECT_EQ(m_busy.changes, (std::vector<bool>{true, false, true, false, true, false}));
}

// Long lists are split into requests by the document; the results have to come back as one list in
// output order, whatever the chunk borders.
TEST_F(AgainstEmulator, TakesShowInTheCrosspointReadInChunks) {
  std::vector<TakePair> takes;
  // Inputs run against outputs: output 1 gets input 1200 and output 1100 gets input 101. A chunk
  // stored at the wrong place would therefore show as a wrong input.
  for (std::uint32_t out = 1; out <= 1100; ++out) takes.push_back({1201 - out, out});
  ASSERT_TRUE(m_doc.ExecuteTakes(kXyTake, takes, kTimeoutMs));
  // 1100 pairs go as 1020 and 80.
  EXPECT_EQ(m_emulator.CountLines("Recv'd Take List", 2u), 2u);

  // Each read is a command: the window is busy while it runs (the wait cursor, no input).
  m_busy.changes.clear();
  std::vector<CrosspointRecord> records;
  ASSERT_TRUE(m_doc.ReadCrosspoints(1, 1100, 0, records, kTimeoutMs));
  EXPECT_EQ(m_busy.changes, (std::vector<bool>{true, false}));
  ASSERT_EQ(records.size(), 1100u);
  EXPECT_EQ(records[0], (CrosspointRecord{0, 1200, 0, 0}));
  // Chunks hold 509 records, indexes 0 to 508, so index 509 is the first of the second chunk:
  // output 510 with input 1201 - 510 = 691.
  EXPECT_EQ(records[509], (CrosspointRecord{0, 1201 - 510, 0, 0}));
  EXPECT_EQ(records[1099], (CrosspointRecord{0, 101, 0, 0}));
  // 509, 509 and 82 records.
  EXPECT_EQ(m_emulator.CountLines("Recv'd Crosspoint Range", 3u), 3u);

  // With the followed output: 407 records a chunk, so 408 take two.
  std::vector<CrosspointRecordExt> followed;
  ASSERT_TRUE(m_doc.ReadCrosspointsWithFollow(1, 408, 0, followed, kTimeoutMs));
  EXPECT_EQ(m_busy.changes, (std::vector<bool>{true, false, true, false}));
  ASSERT_EQ(followed.size(), 408u);
  // The only record of the second chunk: output 408 with input 1201 - 408 = 793.
  EXPECT_EQ(followed[407], (CrosspointRecordExt{0, 1201 - 408, 0, 0, 0}));
  // The count runs over the whole test: three requests from the plain read and two from this one.
  EXPECT_EQ(m_emulator.CountLines("Recv'd Crosspoint Range", 5u), 5u);
  EXPECT_TRUE(m_sink.messages.empty());
}

// SendTakeList hands refusals back to its caller, while ExecuteTakes turns the first one into a
// message and a failure.
TEST_F(AgainstEmulator, ARefusedTakeNamesItsStatusAndStopsTheList) {
  std::vector<TakePair> takes(1500, {1, 2});
  takes[3] = {17, 9};  // input 17 exists on no level that holds output 9 in full: level 1 does
  takes[5] = {5, 1101};  // output beyond every level
  CEnetConnLxepStatus status;
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> results;
  // True means the exchange with the card worked, not that every take was accepted; that is told
  // by the overall code and the code per take.
  ASSERT_TRUE(m_doc.SendTakeList(kXyTake, takes, status, overall, results, kTimeoutMs));
  EXPECT_NE(overall, 0u);
  // 1500 takes would need requests of 1020 and 480. A refusal in the first one ends the list, so
  // results may be shorter than the takes passed in.
  EXPECT_EQ(results.size(), 1020u);  // the second request is not sent
  EXPECT_EQ(results[3], 0u);
  // The code for output 1101, the same refusal that ExecuteTakes words as Invalid Dst below.
  EXPECT_EQ(results[5], 4u);

  // The first pair is valid, so the message has to pick out the second by its own input and
  // output.
  EXPECT_FALSE(m_doc.ExecuteTakes(kXyTake, {{1, 1}, {2, 1101}}, kTimeoutMs));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text,
            "Error: Unable to execute the take: 2 --> 1101( status = Invalid Dst)");
  EXPECT_EQ(m_sink.messages[0].caption, "");
}

// Each setting is written, changed or cleared locally and then read, so that the final value can
// only have come from the card.
TEST_F(AgainstEmulator, CardSettingsAreWrittenAndReadBack) {
  ExpansionSettings expansion{};
  ASSERT_TRUE(m_doc.ReadExpansion(expansion));
  EXPECT_EQ(expansion, (ExpansionSettings{2, 0, 1, 16, 1, 16, 0}));
  // The first field decides both answers: 2, as read here, counts as main and standalone, while
  // the 1 written next is neither.
  EXPECT_TRUE(m_doc.IsMain() && m_doc.IsStandalone());
  const ExpansionSettings slave{1, 2, 17, 32, 17, 32, 1};
  ASSERT_TRUE(m_doc.WriteExpansion(slave));
  ASSERT_TRUE(m_doc.ReadExpansion(expansion));
  EXPECT_EQ(expansion, slave);
  EXPECT_FALSE(m_doc.IsMain() || m_doc.IsStandalone());

  ASSERT_TRUE(m_doc.ReadDualReference());
  EXPECT_FALSE(m_doc.DualReferenceOn());
  m_doc.SetDualReferenceOn(true);
  ASSERT_TRUE(m_doc.WriteDualReference());
  // Put back to off locally, so that the on seen after the read is the card's answer and not the
  // value set above.
  m_doc.SetDualReferenceOn(false);
  ASSERT_TRUE(m_doc.ReadDualReference());
  EXPECT_TRUE(m_doc.DualReferenceOn() && m_doc.DualReferenceRead());

  // With dual reference each reference keeps its own code; without, both get reference 1's.
  m_doc.SetSwitchPointCode(1, 2);
  m_doc.SetSwitchPointCode(2, 3);
  ASSERT_TRUE(m_doc.WriteSwitchPoints());
  // Keeps codes 2 and 3 for the restore at the end of this sequence, after reference 2 has been
  // overwritten.
  m_doc.SaveSwitchPoints();
  m_doc.SetSwitchPointCode(1, 0);
  ASSERT_TRUE(m_doc.ReadSwitchPoints());
  EXPECT_EQ(m_doc.SwitchPointAt(1), (SwitchPoint{1, 2}));
  EXPECT_EQ(m_doc.SwitchPointAt(2), (SwitchPoint{2, 3}));
  // With dual reference off, the write sends reference 1's code 2 for both, so the read changes
  // reference 2 from 3 to 2. The restore then brings back the saved 3 in the document without
  // another read.
  m_doc.SetDualReferenceOn(false);
  ASSERT_TRUE(m_doc.WriteSwitchPoints());
  ASSERT_TRUE(m_doc.ReadSwitchPoints());
  EXPECT_EQ(m_doc.SwitchPointAt(2), (SwitchPoint{2, 2}));
  m_doc.RestoreSwitchPoints();
  EXPECT_EQ(m_doc.SwitchPointAt(2), (SwitchPoint{2, 3}));

  std::uint32_t busType = 9;
  ASSERT_TRUE(m_doc.WriteBusType(3));
  ASSERT_TRUE(m_doc.ReadBusType(busType));
  EXPECT_EQ(busType, 3u);

  std::vector<NetworkSettings> network;
  ASSERT_TRUE(m_doc.ReadIpSettings(network));
  ASSERT_EQ(network.size(), 1u);
  EXPECT_EQ(network[0].address, (std::array<std::uint8_t, 4>{192, 168, 10, 5}));
  const NetworkSettings moved{0, 0, {10, 1, 2, 200}, {255, 255, 0, 0}};
  ASSERT_TRUE(m_doc.WriteIpSettings({moved}));
  ASSERT_TRUE(m_doc.ReadIpSettings(network));
  EXPECT_EQ(network, (std::vector<NetworkSettings>{moved}));
  EXPECT_TRUE(m_sink.messages.empty());
}

// A refusal by the card is shown to the operator, whereas a command code that is no chop fails
// before sending and shows nothing.
TEST_F(AgainstEmulator, ChopsGoAsOneRecordAndARefusalNamesItsStatus) {
  ASSERT_TRUE(m_doc.SendChop(kStereoChop, {3, 4, 5, 25, 1, 2, 1}, kTimeoutMs));
  EXPECT_TRUE(m_emulator.WaitForLine("Chop 3 4 DST=5 every 25"));
  EXPECT_FALSE(m_doc.SendChop(kXyTake, {3, 4, 5, 25}, kTimeoutMs));  // not a chop: unsent
  EXPECT_TRUE(m_sink.messages.empty());
  EXPECT_FALSE(m_doc.SendChop(kMonoChop, {3, 4, 1101, 25}, kTimeoutMs));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Error: Unable to execute the chop( status = Invalid Dst)");
  // Two requests arrived, the stereo chop and the refused mono chop; the one with kXyTake never
  // reached the card.
  EXPECT_EQ(m_emulator.CountLines("Recv'd Take List", 2u), 2u);
}

// 300 entries need two requests, of 255 and 45. Start index and count must advance together for
// the second request to continue where the first ended.
TEST_F(AgainstEmulator, SwitchPointTableWrittenAndReadBackInRequestsOf255) {
  std::vector<SwitchPointEntry> written;
  // A different value for each entry, so a repeated or shifted block cannot compare equal.
  for (std::uint32_t i = 0; i < 300; ++i) written.push_back(SwitchPointEntryOf(i * 7));
  ASSERT_TRUE(m_doc.WriteSwitchPointTable(10, written));
  std::vector<SwitchPointEntry> read{SwitchPointEntryOf(1)};  // appended to
  ASSERT_TRUE(m_doc.ReadSwitchPointTable(300, 10, read));
  // The entry already in the vector plus the 300 read, which is why the comparison starts at
  // begin() + 1.
  ASSERT_EQ(read.size(), 301u);
  EXPECT_TRUE(std::equal(written.begin(), written.end(), read.begin() + 1));
  EXPECT_EQ(m_emulator.CountLines("Recv'd Indexed Parameter Query", 2u), 2u);
  EXPECT_TRUE(m_sink.messages.empty());

  // Entries past the card's table are refused: the write fails and names the first.
  EXPECT_FALSE(m_doc.WriteSwitchPointTable(2047, written));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Unable to write the switch point table: entry 2049 refused.");
  EXPECT_FALSE(m_doc.ReadSwitchPointTable(4, 2047, read));
  // A read that fails adds nothing, not even the entries that lie inside the table.
  EXPECT_EQ(read.size(), 301u);
}

// The audio functions work on a connection passed in, not on the document, and report through
// their out parameters.
TEST_F(AgainstEmulator, AudioTablesOfARangeWrittenAndReadBack) {
  CEnetConnLxepRtr conn;
  conn.SetAutoReconnect(true);
  conn.SetPortAndAddress(m_emulator.Port(), htonl(INADDR_LOOPBACK));
  CEnetConnLxepStatus status;
  // Both results start with a value other than success, so the checks below fail if the call
  // leaves them alone.
  std::uint32_t overall = 9;
  std::vector<std::uint32_t> refused{9};
  // Sets the 100 inputs 200 to 299 to gain 42, inverted.
  ASSERT_TRUE(WriteAudioInputs(conn, 200, 100, 42, true, status, overall, refused, kTimeoutMs));
  EXPECT_EQ(overall, 0u);
  EXPECT_TRUE(refused.empty());
  ASSERT_TRUE(WriteAudioOutputs(conn, 250, 10, 1, status, overall, refused, kTimeoutMs));
  std::vector<std::uint32_t> gains;
  std::vector<bool> inverted, mixOn;
  // 300 entries from 100 on: the first hundred untouched, then the written ones.
  ASSERT_TRUE(ReadAudioInputs(conn, 100, 300, gains, inverted, status, kTimeoutMs));
  ASSERT_EQ(gains.size(), 300u);
  ASSERT_EQ(inverted.size(), 300u);
  EXPECT_EQ(gains[99], 0u);
  // Index i is input 100 + i, so indexes 100 and 199 are the first and last written inputs, 200
  // and 299, and their neighbours 99 and 200 must still be 0.
  EXPECT_EQ(gains[100], 42u);
  EXPECT_EQ(gains[199], 42u);
  EXPECT_EQ(gains[200], 0u);
  EXPECT_FALSE(inverted[99]);
  EXPECT_TRUE(inverted[100]);
  // Reads one output more on either side of the ten written, 250 to 259; outputs 249 and 260 must
  // have stayed off.
  ASSERT_TRUE(ReadAudioOutputs(conn, 249, 12, mixOn, status, kTimeoutMs));
  EXPECT_EQ(mixOn, (std::vector<bool>{false, true, true, true, true, true, true, true, true,
                                      true, true, false}));

  // Entries past the card's tables: the refused ones come back, a read fails.
  ASSERT_TRUE(WriteAudioOutputs(conn, 2047, 3, 1, status, overall, refused, kTimeoutMs));
  EXPECT_EQ(refused, (std::vector<std::uint32_t>{2049}));
  EXPECT_FALSE(ReadAudioOutputs(conn, 2047, 3, mixOn, status, kTimeoutMs));
  // A failed read also clears the values of the earlier read, so no stale state is left to be
  // taken for the card's.
  EXPECT_TRUE(mixOn.empty());
}

// All fields travel together, so the card receives one request per read or write however many
// fields changed.
TEST_F(AgainstEmulator, PortSettingsGoAndComeInOneRequestEach) {
  ASSERT_TRUE(m_doc.ReadRearPortSettings());
  SerialPortSettings ports{7, 7, 5, true, false, 0, 1, 0, 2};
  EXPECT_EQ(m_doc.PortSettings(), ports);
  ports = {3, 4, 6, false, true, 1, 0, 1, 0};
  m_doc.SetPortSettings(ports);
  ASSERT_TRUE(m_doc.WriteRearPortSettings());
  // Emptied before the read, so that equality below proves every field came back.
  m_doc.SetPortSettings({});
  ASSERT_TRUE(m_doc.ReadRearPortSettings());
  EXPECT_EQ(m_doc.PortSettings(), ports);
  EXPECT_EQ(m_emulator.CountLines("Recv'd Indexed Parameter Query", 2u), 2u);
  EXPECT_EQ(m_emulator.CountLines("Recv'd Parameter Write", 1u), 1u);
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(AgainstEmulator, RouterNameAndControllerState) {
  std::u16string name;
  ASSERT_TRUE(m_doc.ReadRouterName(name));
  EXPECT_EQ(name, u"RTR");
  // One name has a character outside ASCII, which tests the encoding both ways; the empty name
  // must come back empty and not as the name before it.
  for (const std::u16string& written : {std::u16string(u"Studio \u00c9 North"), std::u16string()}) {
    ASSERT_TRUE(m_doc.WriteRouterName(written, kTimeoutMs));
    ASSERT_TRUE(m_doc.ReadRouterName(name));
    EXPECT_EQ(name, written);
  }
  // 257 characters are refused without a message.
  EXPECT_FALSE(m_doc.WriteRouterName(std::u16string(257, u'x'), kTimeoutMs));

  ASSERT_TRUE(m_doc.SetControllerState(2));
  EXPECT_TRUE(m_emulator.WaitForLine("Controller state 1 1"));
  // State 4 is refused before sending: the count below still shows the one request made for state
  // 2.
  EXPECT_FALSE(m_doc.SetControllerState(4));
  EXPECT_EQ(m_emulator.CountLines("Recv'd Controller State", 1u), 1u);
  EXPECT_TRUE(m_sink.messages.empty());
}

// Code 7 can be written but ends the read at reference 1, so only one query goes out and reference
// 2 is not asked for. The code read stays in the document even though the read returns false.
TEST_F(AgainstEmulator, ASwitchPointCodeTheCardCannotUseEndsTheRead) {
  m_doc.SetDualReferenceOn(true);
  m_doc.SetSwitchPointCode(1, 7);
  ASSERT_TRUE(m_doc.WriteSwitchPoints());
  m_doc.SetSwitchPointCode(1, 0);
  EXPECT_FALSE(m_doc.ReadSwitchPoints());
  EXPECT_EQ(m_doc.SwitchPointAt(1), (SwitchPoint{1, 7}));  // kept as read
  EXPECT_EQ(m_emulator.CountLines("Recv'd Indexed Parameter Query", 1u), 1u);
}

// These commands check the mode first and return false without traffic. Back in Ethernet mode, the
// bus type read is the only parameter request the card has seen.
TEST_F(AgainstEmulator, EthernetOnlySettingsSendNothingOnTheSerialLink) {
  m_doc.SetEthernetMode(false);
  std::uint32_t busType = 0;
  std::vector<NetworkSettings> network;
  EXPECT_FALSE(m_doc.ReadBusType(busType));
  EXPECT_FALSE(m_doc.WriteBusType(3));
  EXPECT_FALSE(m_doc.ReadSwitchPoints());
  EXPECT_FALSE(m_doc.WriteSwitchPoints());
  EXPECT_FALSE(m_doc.ReadIpSettings(network));
  EXPECT_FALSE(m_doc.WriteIpSettings({NetworkSettings{}}));
  m_doc.SetEthernetMode(true);
  ASSERT_TRUE(m_doc.ReadBusType(busType));
  EXPECT_EQ(busType, 0u);  // no write reached the card
  EXPECT_EQ(m_emulator.CountLines("Recv'd Parameter", 1u), 1u);
}

TEST_F(AgainstEmulator, ARefusedReadShowsTheCardsErrorAndAppendsNothing) {
  // Holds a record beforehand to show that a refused read keeps what the caller already had.
  std::vector<CrosspointRecord> records{{9, 9, 9, 9}};
  // Selector 2 is not supported by the emulated card.
  EXPECT_FALSE(m_doc.ReadCrosspoints(1, 4, 2, records, kTimeoutMs));
  EXPECT_EQ(records.size(), 1u);
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Received Error response message\nError ID = 8");
}

// Covers two kinds of dead link: a peer that accepts traffic but does not answer, and a port
// without a listener. Both must end in a message and no records, without hanging.
TEST(DeadLink, ShowsTheCommunicationErrorWithinTheTimeOut) {
  setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  SilentCard silent;
  struct Case {
    const char* what;
    std::uint16_t port;  // 0: a port where nothing listens
    const char* text;
  } cases[] = {
      {"silent card", silent.Port(), "Ethernet socket error: Readable Socket State Check Failed"},
      {"nothing listening", 0, "Ethernet socket error: "},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    RecordingBusy busy;
    RouterConfigDoc doc{sink, busy, "OmniConfig"};
    std::uint16_t port = c.port;
    // The port is chosen at run time, because a fixed number might be in use on the machine. The
    // object has to be destroyed before the document connects, hence the inner block.
    if (port == 0) {
      SilentCard closed;  // takes a free port and gives it back on leaving the block
      port = closed.Port();
    }
    doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), port);
    const auto start = std::chrono::steady_clock::now();
    std::vector<CrosspointRecord> records;
    EXPECT_FALSE(doc.ReadCrosspoints(1, 10, 0, records, 300)) << c.what;
    // Far more than the 300 ms passed in, which leaves room for a slow machine and still catches a
    // call that does not honour its time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.what;
    EXPECT_TRUE(records.empty()) << c.what;
    ASSERT_FALSE(sink.messages.empty()) << c.what;
    // rfind with position 0 tests whether the text begins with c.text, so what follows the common
    // part is left open for the port without a listener.
    EXPECT_EQ(sink.messages[0].text.rfind(c.text, 0), 0u) << c.what << ": " << sink.messages[0].text;
    EXPECT_EQ(sink.messages[0].caption, "OmniConfig");
  }
}

// Reads of settings leave it to the caller to report a failure, while a failed write is shown at
// once.
TEST(DeadLink, SettingsReadsFailSilentlyAndWritesShowTheFailure) {
  setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  SilentCard silent;
  RecordingSink sink;
  RecordingBusy busy;
  RouterConfigDoc doc{sink, busy, "OmniConfig"};
  doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), silent.Port());
  EXPECT_FALSE(doc.ReadDualReference());
  EXPECT_FALSE(doc.DualReferenceRead());
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_FALSE(doc.WriteBusType(3));
  EXPECT_EQ(sink.messages.size(), 1u);
  SerialPortSettings ports;
  ports.control1Protocol = 2;
  doc.SetPortSettings(ports);
  EXPECT_FALSE(doc.WriteRearPortSettings());
  // After a failed write the document no longer claims the value 2 it tried to send; the protocol
  // counts as unknown.
  EXPECT_EQ(doc.PortSettings().control1Protocol, kUnknownProtocol);
  EXPECT_EQ(sink.messages.size(), 2u);
}

}  // namespace
