// The document over the card's serial link: the emulator program serving LXSP on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/Core/RouterConfigDoc.h"
#include "OmniConfig/tests/RecordingSink.h"
#include "Platform/Serial/testutils/PtyPair.h"
#include "Utilities/Comm/testutils/FakeLxspRouter.h"
#include "Utilities/Comm/testutils/SRecordText.h"

namespace {

using namespace lx::omniconfig;
using lx::testing::EmulatorProcess;

// Drives one RouterConfigDoc over a pseudo-terminal and checks both ends of the line. The
// OverSerial fixture starts the emulator, takes the terminal's path from its output, opens it and
// turns Ethernet mode off; its tests then compare what the document returns or reports with the
// lines the emulator prints. Where the card has to misbehave, a scripted router, a thread that
// refuses requests or a bare terminal pair stands in for the emulator. The recording sink keeps
// messages and questions and supplies the answer to a question, so a test sets answerYes before
// the call that asks.
constexpr const char* kSerialOn = "Serial on ";

// Waits until the emulator has announced its terminal, then returns the rest of that line after
// the prefix. The rfind from position 0 is a starts-with test. With no such line the result is
// empty, which SetUp turns into a failure.
std::string SerialPath(const EmulatorProcess& emulator) {
  emulator.WaitForLine(kSerialOn);
  for (const std::string& line : emulator.Lines()) {
    if (line.rfind(kSerialOn, 0) == 0) return line.substr(std::string(kSerialOn).size());
  }
  return {};
}

// GoogleTest builds a new fixture object per test, so takes, settings and flash writes in one test
// are not seen by the next. Member order matters: m_path is read from m_emulator while the members
// are initialised, and m_doc is given the sink and the busy recorder, so these must come before
// their users.
class OverSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running on a document with no line.
    ASSERT_FALSE(m_path.empty());
    ASSERT_TRUE(m_doc.OpenSerial(m_path, 38400));
    m_doc.SetEthernetMode(false);
  }

  // The tests lean on these arguments: source 16 and destination 100 are accepted, while source 17
  // is refused.
  EmulatorProcess m_emulator{{"--pty", "1", "1", "16", "1", "100", "0"}};
  RecordingSink m_sink;
  RecordingBusy m_busy;
  RouterConfigDoc m_doc{m_sink, m_busy, "OmniConfig"};
  const std::string m_path = SerialPath(m_emulator);
};

// A take is a source and a destination, so {16, 100} puts source 16 on output 100. The read starts
// at output 1, which makes records[i] the state of output i + 1, with the source in the second
// field. Output 2 was not taken and still shows source 1.
TEST_F(OverSerial, IdentityTakesAndCrosspointsInRequestsOf64) {
  ASSERT_TRUE(m_doc.ReadControlCardType());
  EXPECT_EQ(m_doc.Identity().controlCardType, 529u);
  EXPECT_EQ(m_doc.ProductId(), 76u);
  ASSERT_TRUE(m_doc.ExecuteTakes(kXyTake, {{5, 1}, {16, 100}}, 500));
  std::vector<CrosspointRecord> records;
  ASSERT_TRUE(m_doc.ReadCrosspoints(1, 100, 0, records, 500));
  ASSERT_EQ(records.size(), 100u);
  EXPECT_EQ(records[0], (CrosspointRecord{0, 5, 0, 0}));
  EXPECT_EQ(records[1], (CrosspointRecord{0, 1, 0, 0}));
  EXPECT_EQ(records[99], (CrosspointRecord{0, 16, 0, 0}));
  EXPECT_EQ(m_emulator.CountLines("Recv'd serial command 74", 2u), 2u);  // 64 and 36
  EXPECT_TRUE(m_sink.messages.empty());
}

// Writes the given number of S-records, four data bytes each, at addresses 0, 16, 32 and so on.
// Binary mode keeps the "\r\n" exactly as written. A file of the same name is replaced, so tests
// that may run together need different names.
std::string SerialImageFile(const std::string& name, std::size_t records) {
  const std::string path = (std::filesystem::path(::testing::TempDir()) / name).string();
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < records; ++i) {
    out << lx::testing::SRecordLine(1, static_cast<std::uint32_t>(16 * i), 2, {1, 2, 3, 4}) << "\r\n";
  }
  return path;
}

// Over the serial link the tool feeds the S-records itself: the card writes each chosen row's
// image, and the rows after a failed one are not sent.
TEST_F(OverSerial, FlashRowsGoAsSRecordsAndAFailedRowEndsTheWrite) {
  // The images differ in length so that the progress texts show which file a row was fed from: "of
  // 3" for the first, "of 1" for the second.
  const std::string app = SerialImageFile("serial-app.mx", 3);
  const std::string pld = SerialImageFile("serial-pld.mx", 1);
  std::vector<std::string> steps;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> counted;
  const TransferProgress records = [&](std::uint64_t sent, std::uint64_t total) {
    counted.emplace_back(sent, total);
    return true;
  };
  // The row is the index in the list given to WriteFlash, not the flash code: code 16 is reported
  // as row 1.
  const FlashStep step = [&](std::size_t row, const std::string& text, int at, int range) {
    steps.push_back(std::to_string(row) + " " + text + " " + std::to_string(at) + "/" +
                    std::to_string(range));
  };
  // Success leads to a reset question. Answering no leaves the card as it is for the second write
  // below.
  m_sink.answerYes = false;
  // The third row is not chosen (false), so code 17 must never reach the card although its file
  // exists.
  ASSERT_TRUE(m_doc.WriteFlash({{0, app, true}, {16, pld, true}, {17, pld, false}}, {}, records, step));
  EXPECT_EQ(m_emulator.CountLines("Flash 0 written, 3 records", 1u), 1u);
  EXPECT_EQ(m_emulator.CountLines("Flash 16 written, 1 records", 1u), 1u);
  EXPECT_EQ(m_emulator.CountLines("Flash write mode 17", 1u, std::chrono::milliseconds(200)), 0u);
  // A row of n records gives n + 2 steps: entering at 0, the records counted from 1 to n, and
  // leaving with the count still at n. Here that is 5 steps and then 3.
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "0 APP0: Entering Flash Write mode. 0/3", "0 APP0: Writing SRecord #1 1/3",
                       "0 APP0: Writing SRecord #2 2/3", "0 APP0: Writing SRecord #3 3/3",
                       "0 APP0: Exiting Flash Download mode. 3/3",
                       "1 PLD0: Entering Flash Write mode. 0/1", "1 PLD0: Writing SRecord #1 1/1",
                       "1 PLD0: Exiting Flash Download mode. 1/1"}));
  // The count starts again with each row: the last pair is 1 of 1 for the second image, not 4 of 4
  // for both.
  EXPECT_EQ(counted.back(), (std::pair<std::uint64_t, std::uint64_t>{1, 1}));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Flash was successfully written!");
  ASSERT_EQ(m_sink.questions.size(), 1u);
  EXPECT_EQ(m_sink.questions[0].text,
            ResetQuestionFor("The controller must be reset after a software download.\nDo you want to reset now?",
                             m_path));

  // The card has no image of code 3: its row fails on entering flash write, the next row is
  // not sent, and no success or reset question follows.
  m_sink.messages.clear();
  // Without this the question of the first write would still be there and the check for no
  // question would fail.
  m_sink.questions.clear();
  EXPECT_FALSE(m_doc.WriteFlash({{3, app, true}, {16, pld, true}}, {}, records, step));
  ASSERT_FALSE(m_sink.messages.empty());
  EXPECT_EQ(m_sink.messages.back().text, "APP3: Problem entering Flash Write mode");
  EXPECT_TRUE(m_sink.questions.empty());
  // The emulator's output covers both writes, so the one line found is from the first; a second
  // would mean the row after the failed one was sent.
  EXPECT_EQ(m_emulator.CountLines("Flash 16 written", 2u, std::chrono::milliseconds(200)), 1u);
}

// A card that erases the image when the first record comes answers the second one busy for a
// while, or late: the tool waits up to 2 s for that answer and asks again 35 times, 100 ms
// apart, before it gives up with a clear message and sends no exit. (Each busy answer costs
// the line's idle wait besides: the cases are separate tests, to run side by side.)
struct ErasingCard {
  // Becomes part of the test's name and of the image's file name, so it must be unique among the
  // cases and hold only letters and digits.
  const char* name;
  // How many attempts at the second record are answered busy before one is accepted.
  int busyAnswers;
  // Delay before the accepting answer, once the busy ones are used up.
  int answerAfterMs;
  // The result WriteFlash must give; it also selects which set of checks follows.
  bool written;
  int attempts;  // at the second record
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ErasingCard& card, std::ostream* out) { *out << card.name; }

// Holds no state: the test builds its own card and document, which lets the cases run as separate
// processes.
class SerialImageDownload : public ::testing::TestWithParam<ErasingCard> {};

// The scripted card acknowledges whatever it gets except the second S-record, which is answered as
// the case says. The attempts counted there show whether the tool waited or asked again.
TEST_P(SerialImageDownload, TheSecondRecordWaitsAndRetriesWhileTheCardErases) {
  const ErasingCard& c = GetParam();
  // The case's name in the file name keeps cases that run side by side from writing the same
  // image.
  const std::string image = SerialImageFile(std::string("erasing-card-") + c.name + ".mx", 3);
  // Atomic because the card's callback changes them while the test body may read them from another
  // thread.
  std::atomic<int> recordsTaken{0}, secondAttempts{0}, exits{0};
  lx::testing::FakeLxspRouter card([&](const std::vector<std::uint8_t>& f) {
    using Writes = lx::testing::FakeLxspRouter::Writes;
    // Byte 6 of a frame is its command: 0x42 is counted as the exit and 0x41 as an S-record.
    if (f[6] == 0x42) ++exits;
    // recordsTaken is 1 only between the first record and the acceptance of the second. The first
    // record finds 0 and the third finds 2, so both are acknowledged at once here.
    if (f[6] != 0x41 || recordsTaken != 1) {
      if (f[6] == 0x41) ++recordsTaken;
      return Writes{lx::testing::LxspReplyTo(f, lx::lxsp::kAck)};
    }
    // With busyAnswers 10, attempts 1 to 10 are busy and the 11th is accepted. With 36, the first
    // attempt and its 35 retries are all busy, so the tool gives up with recordsTaken still at 1.
    if (++secondAttempts <= c.busyAnswers) {
      return Writes{lx::testing::LxspReplyTo(f, lx::lxsp::kErrorMessage, {lx::lxsp::kBusyErrorNumber})};
    }
    // The 1500 ms of the slow case stay under the tool's 2 s wait, so one attempt must be enough.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.answerAfterMs));
    ++recordsTaken;
    return Writes{lx::testing::LxspReplyTo(f, lx::lxsp::kAck)};
  });
  RecordingSink sink;
  RecordingBusy busy;
  RouterConfigDoc doc{sink, busy, "OmniConfig"};
  ASSERT_TRUE(doc.OpenSerial(card.Pty().SlavePath(), 115200));
  doc.SetEthernetMode(false);
  const TransferProgress records = [](std::uint64_t, std::uint64_t) { return true; };
  const FlashStep step = [](std::size_t, const std::string&, int, int) {};
  EXPECT_EQ(doc.WriteFlash({{0, image, true}}, {}, records, step), c.written);
  EXPECT_EQ(secondAttempts, c.attempts);
  // Guards the back() calls below, which are undefined on an empty vector.
  ASSERT_FALSE(sink.messages.empty());
  if (c.written) {
    EXPECT_EQ(recordsTaken, 3);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(sink.messages.back().text, "Flash was successfully written!");
  } else {
    EXPECT_EQ(recordsTaken, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(sink.messages.back().text, "Problem writing first S record");
    EXPECT_TRUE(sink.questions.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, SerialImageDownload,
                         ::testing::Values(ErasingCard{"BusyTenTimes", 10, 0, true, 11},
                                           ErasingCard{"BusyPastTheRetries", 36, 0, false, 36},
                                           ErasingCard{"SlowToAnswer", 0, 1500, true, 1}),
                         [](const ::testing::TestParamInfo<ErasingCard>& info) {
                           return std::string(info.param.name);
                         });

// The takes go in order and the first refusal ends them: source 17 is refused, and {1, 4} never
// leaves the tool. The refusal gives two messages, first the link's error and then the take that
// failed.
TEST_F(OverSerial, RefusalsAndWhatTheLinkCannotDo) {
  EXPECT_FALSE(m_doc.ExecuteTakes(kXyTake, {{1, 2}, {17, 3}, {1, 4}}, 500));
  ASSERT_EQ(m_sink.messages.size(), 2u);
  EXPECT_EQ(m_sink.messages[0].text, "Error Message Received: \"Cannot Execute Command\"");
  EXPECT_EQ(m_sink.messages[1].text, "Error: Unable to execute the take: 17  --> 3");
  EXPECT_EQ(m_emulator.CountLines("Recv'd serial command 73", 2u), 2u);  // the third is not sent

  m_sink.messages.clear();
  std::vector<CrosspointRecord> records;
  EXPECT_FALSE(m_doc.ReadCrosspoints(1, 4, 3, records, 500));  // a mode the link does not have
  // A mode the link lacks fails without a word, whereas the machine control read below fails with
  // a message.
  EXPECT_TRUE(m_sink.messages.empty());
  std::uint32_t delay = 0;
  std::vector<std::uint32_t> modes;
  EXPECT_FALSE(m_doc.ReadMachineControlPorts(4, delay, modes));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text.rfind("Unable to perform this operation via serial port", 0), 0u);
}

// The dual reference is checked as a round trip through the card, and the board commands by what
// the emulator prints.
TEST_F(OverSerial, FrameIdDualReferenceControllerStateAndBoardCommands) {
  ASSERT_TRUE(m_doc.ReadControlCardType());
  EXPECT_EQ(m_doc.Identity().frameId, 1u);  // configuration parameter 2

  ASSERT_TRUE(m_doc.ReadDualReference());
  EXPECT_FALSE(m_doc.DualReferenceOn());
  m_doc.SetDualReferenceOn(true);
  ASSERT_TRUE(m_doc.WriteDualReference());
  EXPECT_TRUE(m_emulator.WaitForLine("Config parameter 1 = 85"));
  // Turned off in the document only, so that the value found after the next read must have come
  // from the card.
  m_doc.SetDualReferenceOn(false);
  ASSERT_TRUE(m_doc.ReadDualReference());
  EXPECT_TRUE(m_doc.DualReferenceOn() && m_doc.DualReferenceRead() && m_doc.DualReferenceSupported());

  ASSERT_TRUE(m_doc.SetControllerState(3));
  EXPECT_TRUE(m_emulator.WaitForLine("Controller state 3"));
  // Clearing locks asks first; without a yes the command would not be expected to go out.
  m_sink.answerYes = true;
  ASSERT_TRUE(m_doc.ClearLocksAndProtects());
  // "All" is the command's form on this link: the code goes alone.
  EXPECT_TRUE(m_emulator.WaitForLine("Board command 0"));
  EXPECT_FALSE(m_doc.ClearLogs());  // Ethernet only: not even asked
  // One question in all, the one for the locks, which shows that ClearLogs failed before asking.
  EXPECT_EQ(m_sink.questions.size(), 1u);
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(OverSerial, SoftResetOfArgumentZeroOnlyAndTheEthernetSettingsTable) {
  m_sink.answerYes = true;
  EXPECT_FALSE(m_doc.SoftReset("Reset?", 1));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Unable to perform soft reset via serial connection.");
  ASSERT_TRUE(m_doc.SoftReset("Reset?", 0));
  EXPECT_TRUE(m_emulator.WaitForLine("Soft reset"));
  // The single command 78 belongs to the reset with argument 0; the refused one sent nothing.
  EXPECT_EQ(m_emulator.CountLines("Recv'd serial command 78", 1u), 1u);

  std::vector<NetworkSettings> table;
  ASSERT_TRUE(m_doc.ReadEthernetParams(table, 500));
  EXPECT_EQ(table, (std::vector<NetworkSettings>{{0, 1, {192, 168, 10, 5}, {255, 255, 255, 0}}}));
  // Two entries against the card's one, with other leading numbers, so the final comparison also
  // proves that the write replaces the table and does not merge into it.
  const std::vector<NetworkSettings> written{{1, 1, {10, 1, 2, 3}, {255, 255, 0, 0}},
                                             {2, 0, {172, 16, 0, 9}, {255, 255, 255, 0}}};
  ASSERT_TRUE(m_doc.WriteEthernetParams(written, 500));
  EXPECT_TRUE(m_emulator.WaitForLine("Ethernet settings written, 2 entries"));
  // Emptied so that the comparison rests on the second read alone.
  table.clear();
  ASSERT_TRUE(m_doc.ReadEthernetParams(table, 500));
  EXPECT_EQ(table, written);
  EXPECT_EQ(m_sink.messages.size(), 1u);
}

TEST_F(OverSerial, SoftwareVersionsInTheLongForm) {
  std::vector<CVersionListEntry> versions;
  ASSERT_TRUE(m_doc.ReadVersions(versions));
  // Stops here on a wrong count, since the lines below index both entries.
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[1].GetName(), "SV0201-020401");
  EXPECT_EQ(versions[1].GetDescription(), "Router control application");
  EXPECT_TRUE(versions[1].IsActive());
  std::string version;
  versions[1].GetVersionText(version);
  EXPECT_EQ(version, "2.4.1.17");
  EXPECT_FALSE(versions[0].IsActive());
  EXPECT_TRUE(m_sink.messages.empty());
}

// A mono number is 2 * (port - 1) + channel. Source port 3 therefore reads back as 5 and 6, and
// port 4 as 7 and 8, which is why two outputs give four records.
TEST_F(OverSerial, MonoReadsTwoChannelsAPortAndChopsInHalfFrames) {
  ASSERT_TRUE(m_doc.ExecuteTakes(kXyTake, {{3, 5}, {4, 6}}, 500));
  std::vector<CrosspointRecord> records;
  ASSERT_TRUE(m_doc.ReadCrosspoints(5, 2, 2, records, 500));
  std::vector<std::uint32_t> inputs;
  for (const CrosspointRecord& r : records) inputs.push_back(r[1]);
  EXPECT_EQ(inputs, (std::vector<std::uint32_t>{5, 6, 7, 8}));  // channels 1 and 2 of ports 3, 4
  records.clear();
  ASSERT_TRUE(m_doc.ReadCrosspoints(1, 40, 2, records, 500));  // 32 and 8, on both levels
  EXPECT_EQ(records.size(), 80u);
  // Six in all: two from the first read, one for each level, and four from the second, 32 and 8 on
  // two levels.
  EXPECT_EQ(m_emulator.CountLines("Recv'd serial command 74", 6u), 6u);

  // The document takes the chop's period in frames and the card counts half frames: 25 goes out as
  // 50.
  ASSERT_TRUE(m_doc.SendChop(kStereoChop, {1, 2, 3, 25}, 500));
  EXPECT_TRUE(m_emulator.WaitForLine("Chop 1 2 DST=3 every 50"));
  // The last three values are the channels of the two sources and of the destination, printed
  // after the slashes as 1/1, 2/2 and 3/2.
  ASSERT_TRUE(m_doc.SendChop(kMonoChop, {1, 2, 3, 25, 1, 2, 2}, 500));
  EXPECT_TRUE(m_emulator.WaitForLine("Chop 1/1 2/2 DST=3/2 every 50"));
  EXPECT_TRUE(m_sink.messages.empty());
}

// A card on a pseudo-terminal that answers every request with one error number.
class RefusingCard {
 public:
  // The thread starts in the initialiser list and uses m_line and m_stop at once. Both are
  // declared before m_answerer and so are already constructed.
  explicit RefusingCard(std::uint8_t errorNumber)
      : m_answerer([this, errorNumber] {
          while (!m_stop) {
            const std::vector<std::uint8_t> request = m_line.Read(64, 50);
            // Too short to hold a command byte. An empty read on a quiet line also lands here,
            // which brings the loop back to m_stop.
            if (request.size() < 7) continue;
            // The request's start and address bytes, then the error reply.
            std::vector<std::uint8_t> reply{request[0], request[1], request[2], request[3],
                                            request[4], 2, 0x80, errorNumber, 0};
            // The checksum is the low byte of the sum of what lies between the start byte and
            // itself. For address bytes FC FC FD FD and error 9 that is 1010 + 2 + 128 + 9 = 1149,
            // sent as 0x7D.
            reply.back() = static_cast<std::uint8_t>(std::accumulate(reply.begin() + 1, reply.end() - 1, 0u));
            m_line.Write(reply);
          }
        }) {}
  // The flag must be set before the join, or the loop would not end. Destroying a thread that was
  // not joined would terminate the program.
  ~RefusingCard() {
    m_stop = true;
    m_answerer.join();
  }
  const std::string& Path() const { return m_line.SlavePath(); }

 private:
  lx::testing::PtyPair m_line;
  std::atomic<bool> m_stop{false};
  std::thread m_answerer;
};

// Errors 9 and 6 both count as a card without the feature: it is marked unsupported and nothing is
// shown. Error 1 leaves it supported and gives a message. In no case does the value count as read.
TEST(SerialDualReference, ACardWithoutItHidesItSilentlyOtherRefusalsAreShown) {
  struct Case {
    std::uint8_t errorNumber;
    bool supported;
    std::size_t messages;
  };
  // Error 9 is "command not supported" (status 17), 6 a count error (14), 1 invalid data.
  for (const Case c : {Case{9, false, 0}, Case{6, false, 0}, Case{1, true, 1}}) {
    RefusingCard card(c.errorNumber);
    RecordingSink sink;
    RecordingBusy busy;
    RouterConfigDoc doc{sink, busy, "OmniConfig"};
    ASSERT_TRUE(doc.OpenSerial(card.Path(), 38400));
    doc.SetEthernetMode(false);
    EXPECT_FALSE(doc.ReadDualReference());
    EXPECT_FALSE(doc.DualReferenceRead());
    // The cast makes a failure print the number; a uint8_t would come out as a character.
    EXPECT_EQ(doc.DualReferenceSupported(), c.supported) << int{c.errorNumber};
    ASSERT_EQ(sink.messages.size(), c.messages) << int{c.errorNumber};
    if (c.messages > 0) {
      EXPECT_EQ(sink.messages[0].text, "Unable to read the Config Parameter: 1");
      EXPECT_EQ(sink.messages[0].caption, "OmniConfig");
    }
  }
}

TEST(SerialTakeFrames, MonoNumbersGoAsPortAndChannelToTheToolsAddress) {
  lx::testing::PtyPair line;  // the test reads what the tool sends, and answers nothing
  RecordingSink sink;
  RecordingBusy busy;
  RouterConfigDoc doc{sink, busy, "OmniConfig"};
  ASSERT_TRUE(doc.OpenSerial(line.SlavePath(), 38400));
  doc.SetEthernetMode(false);
  EXPECT_FALSE(doc.ExecuteTakes(kOutputFollowTake, {{1, 2}}, 500));  // no such take here
  EXPECT_TRUE(sink.messages.empty());
  // Also proves that the line is empty, so the next read starts at the first byte of the mono
  // take.
  EXPECT_TRUE(line.Read(64, 100).empty());

  // The call has already failed for want of a reply when the test reads; the frame waits in the
  // terminal until then.
  EXPECT_FALSE(doc.ExecuteTakes(kMonoTake, {{5, 8}}, 500));
  // 5 is port 3 channel 1, 8 is port 4 channel 2.
  const std::vector<std::uint8_t> frame = line.Read(17, 2000);
  // After the start byte and four address bytes come the count 10, which covers command 0x49 and
  // its data, then port 3, channel 1, port 4 and channel 2 as two bytes each, high byte first. The
  // sum after the start byte is 1106, whose low byte is 0x52.
  EXPECT_EQ(frame, (std::vector<std::uint8_t>{0xFF, 0xFC, 0xFC, 0xFD, 0xFD, 10, 0x49, 3, 0, 3, 0,
                                              1, 0, 4, 0, 2, 0x52}));
  // No reply: no link text, only the take's.
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "Error: Unable to execute the take: 5  --> 8");
}

// A dead line must cost a bounded time and leave the document consistent: no product id, one
// message, and the busy state taken back.
TEST(SerialDeadLink, NoReplyShowsNothingAndEndsWithinTheTimeOut) {
  lx::testing::PtyPair silent;  // a line whose far end never answers
  RecordingSink sink;
  RecordingBusy busy;
  RouterConfigDoc doc{sink, busy, "OmniConfig"};
  ASSERT_TRUE(doc.OpenSerial(silent.SlavePath(), 38400));
  doc.SetEthernetMode(false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(doc.ReadProductId(true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // No reply within the time-out shows no link text, only the command's own.
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "Unable to read the product Id.");
  EXPECT_EQ(doc.ProductId(), kNoProductId);
  // Busy goes on once and off once, on the failing path too; a missing false would leave the user
  // interface waiting.
  EXPECT_EQ(busy.changes, (std::vector<bool>{true, false}));
}

}  // namespace
