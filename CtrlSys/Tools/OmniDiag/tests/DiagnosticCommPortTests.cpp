// The diagnostic link over a pseudo-terminal: against the router emulator program's serial
// side (identity, takes, crosspoint reads, controller state, the card's console in terminal
// mode, flash downloads) and against a scripted router for the commands the emulator does not
// serve and for line faults.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniDiag/tests/DiagRecordingSink.h"
#include "OmniDiag/Core/ConsoleTerminal.h"
#include "OmniDiag/Core/DiagFiles.h"
#include "OmniDiag/Core/DiagnosticCommPort.h"
#include "OmniDiag/Core/FlashDownload.h"
#include "Utilities/Comm/testutils/FakeLxspRouter.h"
#include "Utilities/Comm/testutils/SRecordText.h"

namespace {

using namespace lx::omnidiag;
using lx::testing::EmulatorProcess;
using lx::testing::FakeLxspRouter;
using lx::testing::LxspReplyTo;
using lx::testing::SRecordLine;
using Bytes = std::vector<std::uint8_t>;
using Frame = std::vector<std::uint8_t>;

// The path is whatever follows this prefix up to the end of the line, so the trailing blank
// belongs to it; without that blank the path would start with a space and could not be opened.
constexpr const char* kSerialOn = "Serial on ";
// Codes of the replies that scripted handlers send in place of a data reply. An error reply
// carries one data byte with the reason: 9 comes back from the port as result 17, and 10 as result
// 18.
constexpr std::uint8_t kAck = 4, kErrorReply = 128;

// Waits until the emulator has announced its serial side, then searches the lines again, because
// the path is needed and not just the fact that the line came. Gives an empty string when no line
// starts with the prefix, which SetUp turns into a failure.
std::string SerialPath(const EmulatorProcess& emulator) {
  emulator.WaitForLine(kSerialOn);
  for (const std::string& line : emulator.Lines()) {
    if (line.rfind(kSerialOn, 0) == 0) return line.substr(std::string(kSerialOn).size());
  }
  return {};
}

class OmniDiagEmulator : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so each test may take the port as open.
  void SetUp() override {
    const std::string path = SerialPath(m_emulator);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(m_port.OpenDevice(path, 1, 115200));
  }

  // The order of the members matters: the port is built on the sink, so the sink is declared
  // first, and on destruction the port goes before both the sink and the emulator whose line it
  // uses.
  EmulatorProcess m_emulator{{"--pty", "1", "1", "16", "1", "130", "0"}};
  RecordingSink m_sink;
  DiagnosticCommPort m_port{m_sink};
};

TEST_F(OmniDiagEmulator, IdentityTakesAndCrosspointsInRequestsOf64) {
  std::uint8_t marker = 0, type = 0;
  ASSERT_EQ(m_port.ReadProductId(marker, type), 0);
  EXPECT_EQ(marker, kOwnRouterMarker);
  EXPECT_EQ(type, 76);

  // Each pair is source, then destination. The reads below are indexed from destination 1, so
  // destination 65 is sources[64] and destination 130 is sources[129]. Destination 2 is never
  // taken and reads as source 1.
  const std::pair<std::uint16_t, std::uint16_t> takes[] = {{5, 1}, {16, 130}, {7, 65}};
  // The destinations lie on both sides of the limit of 64 per request: 1 falls in the first
  // request, 65 is the first of the second, and 130 is the last of the short third one. A slip at
  // a boundary would move one of the sources checked below.
  ASSERT_EQ(m_port.ExecuteTakeList(takes, false), 0);
  std::vector<int> sources;
  ASSERT_EQ(m_port.ReadCrosspoints(0, 1, 130, sources, 1000), 0);
  ASSERT_EQ(sources.size(), 130u);
  EXPECT_EQ(sources[0], 5);
  EXPECT_EQ(sources[1], 1);
  EXPECT_EQ(sources[64], 7);
  EXPECT_EQ(sources[129], 16);
  EXPECT_EQ(m_emulator.CountLines("Recv'd serial command 74", 3u), 3u);  // 64, 64 and 2
  EXPECT_TRUE(m_sink.messages.empty());
}

// A file in the temporary folder, removed when the object goes.
struct TempFile {
  // The process id in the name keeps test programs that run at the same time apart. With an empty
  // text no file is made, only the path, as the capture test needs; otherwise the temporary stream
  // is closed at the end of its statement, so the file is complete when the constructor returns.
  explicit TempFile(const std::string& name, const std::string& text = {})
      : path(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name)) {
    if (!text.empty()) std::ofstream(path, std::ios::binary) << text;
  }
  // Does nothing when the file was never created, since removing a path that does not exist is no
  // error.
  ~TempFile() { std::filesystem::remove(path); }
  std::filesystem::path path;
};

// Typed lines come back as the card's console echoes them, and what the card tells on its own
// after a reset and when its fault is raised is shown and captured as it comes.
TEST_F(OmniDiagEmulator, TerminalModeShowsAndCapturesTheCardsConsole) {
  ConsoleTerminal console(m_port, m_sink);
  // Leaves out the entry that stands for the line being typed, so that the newest element is text
  // already sent or received. Without this, the check in pollUntil would compare with the typing
  // entry.
  const auto lines = [&console] {
    std::vector<std::string> shown;
    for (const std::string& entry : console.Entries()) {
      if (entry != kTypingEntry) shown.push_back(entry);
    }
    return shown;
  };
  // Polls as the view does until `last` is the newest line shown.
  const auto pollUntil = [&](const std::string& last) {
    for (int poll = 0; poll < 40; ++poll) {
      console.Poll();
      if (!lines().empty() && lines().back() == last) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(kConsolePollMs));
    }
    return false;
  };
  TempFile capture("message.cap");
  ASSERT_TRUE(console.StartCapture(capture.path.string(), 0));
  console.SetTerminalMode(true);
  // The backspace takes the X away again, so the line that is entered reads STATUS. This covers
  // correction while typing as well as plain characters.
  for (const char c : std::string("STATUX\bS")) console.Type(c);
  console.Enter();
  // The typed line is shown with a blank in front, as " STATUS", so it cannot satisfy this wait;
  // only the echo from the card can.
  ASSERT_TRUE(pollUntil("STATUS"));
  EXPECT_TRUE(m_emulator.WaitForLine("Console STATUS"));
  ASSERT_EQ(m_port.ResetController(), 0);
  ASSERT_TRUE(pollUntil("Ready"));
  ASSERT_TRUE(m_emulator.SetFault(true));
  ASSERT_TRUE(pollUntil("STATUS: fault raised, power supply 2 missing"));
  // The capture has to end before the file is read, since stopping it adds the closing time line
  // that the comparison expects. The time 0 given to both calls makes the first and last lines of
  // the file predictable.
  console.StopCapture(0);

  // What the card sent, shared by both expectations: the screen has the typed line in front of it,
  // while the file has no typed line and is framed by the two time lines instead.
  const std::vector<std::string> told{"",      "STATUS", "Control card restarting", "Levels configured: 1",
                                      "Ready", "STATUS: fault raised, power supply 2 missing"};
  std::vector<std::string> expected{" STATUS"};  // the typed line stays as it was typed
  expected.insert(expected.end(), told.begin(), told.end());
  EXPECT_EQ(lines(), expected);
  std::vector<std::string> captured{AscTimeText(0)};
  captured.insert(captured.end(), told.begin(), told.end());
  captured.push_back(AscTimeText(0));
  std::ifstream in(capture.path);
  std::vector<std::string> fileLines;
  for (std::string line; std::getline(in, line);) fileLines.push_back(line);
  EXPECT_EQ(fileLines, captured);
  EXPECT_TRUE(m_sink.messages.empty());
}

// A header, `data` records of four bytes and the end record, each with its newline.
std::string Image(int data, int unsoundAt = -1) {
  // The number of lines is data + 2, so Image(4) gives the six records that the progress texts
  // count.
  std::string text = SRecordLine(0, 0, 2, {'L', 'X'}) + "\n";
  for (int i = 0; i < data; ++i) {
    std::string line = SRecordLine(1, static_cast<std::uint32_t>(4 * i), 2,
                                   {1, 2, 3, static_cast<std::uint8_t>(i)});
    if (i + 2 == unsoundAt) line.back() = line.back() == '0' ? '1' : '0';  // its checksum broken
    text += line + "\n";
  }
  return text + SRecordLine(9, 0, 2, {}) + "\n";
}

TEST_F(OmniDiagEmulator, FlashDownloadShowsProgressToTheEndAndTheCardWritesTheImage) {
  TempFile image("pld0.mx", Image(4));
  std::vector<std::string> statuses;
  const auto outcome = DownloadFlashFile(m_port, m_sink, image.path.string(), 16,
                                         [&statuses](const std::string& status, int position, int range) {
                                           statuses.push_back(status + " " + std::to_string(position) + "/" +
                                                              std::to_string(range));
                                           return true;
                                         });
  EXPECT_EQ(outcome, FlashOutcome::kDone);
  // One status on entering, one for each of the six records and one on leaving make eight. Record
  // n is therefore at index n, and the position reaches 6 of 6 before the leaving status, which
  // repeats it.
  ASSERT_EQ(statuses.size(), 8u);
  EXPECT_EQ(statuses.front(), "PLD0: Entering Flash Write mode. 0/6");
  EXPECT_EQ(statuses[6], "PLD0: Writing SRecord #6 6/6");
  EXPECT_EQ(statuses.back(), "PLD0: Exiting Flash Download mode. 6/6");
  EXPECT_TRUE(m_sink.messages.empty());
  EXPECT_TRUE(m_emulator.WaitForLine("Flash 16 written, 6 records"));
}

// A file with an unsound record, and a card that goes away during the download: the download
// fails with its message and the card writes no image; the unsound file is not even begun.
TEST_F(OmniDiagEmulator, RefusedOrInterruptedFlashDownloadFails) {
  struct Case {
    const char* what;
    int unsoundAt, goneAt;
    // The expected text of the refusal contains the path of the temporary file, which is known
    // only inside the loop, so the table leaves it empty and the loop builds it.
    std::string last;  // empty: the file's own refusal
  } cases[] = {
      {"record 3 is unsound", 3, -1, ""},
      {"the card is gone at record 4", -1, 4, "Problem writing S records"},
  };
  for (const Case& c : cases) {
    m_sink.messages.clear();
    TempFile image("main.mx", Image(4, c.unsoundAt));
    const std::string last =
        c.last.empty() ? "Line 3 of " + image.path.string() + ": checksum does not match." : c.last;
    const auto outcome = DownloadFlashFile(m_port, m_sink, image.path.string(), 0,
                                           [&](const std::string& status, int, int) {
                                             // Ends the card from inside the progress callback, so
                                             // the loss falls at a known record and not at a
                                             // moment that depends on timing. With goneAt -1 the
                                             // text would need "#-1", which no record has, so the
                                             // card stays.
                                             if (status == "Diag Appl: Writing SRecord #" + std::to_string(c.goneAt)) {
                                               m_emulator.Terminate();
                                             }
                                             return true;
                                           });
    EXPECT_EQ(outcome, FlashOutcome::kFailed) << c.what;
    ASSERT_FALSE(m_sink.messages.empty()) << c.what;
    // Only the last message is compared, because a lost line may add its own message before the
    // one that sums up the download. The refusal of the file, which never reaches the line, is
    // held to exactly one message below.
    EXPECT_EQ(m_sink.messages.back().text, last) << c.what;
    if (c.last.empty()) {
      EXPECT_EQ(m_sink.messages.size(), 1u);
      // Waits 100 ms before trusting the count of 0, so that a command sent by mistake has time to
      // show up in the emulator's output.
      EXPECT_EQ(m_emulator.CountLines("Recv'd serial command 64", 0u, std::chrono::milliseconds(100)), 0u);
    }
    for (const std::string& line : m_emulator.Lines()) {
      EXPECT_EQ(line.find(" written, "), std::string::npos) << c.what << ": " << line;
    }
  }
}

TEST_F(OmniDiagEmulator, RefusedTakeStopsTheListWithBothMessages) {
  // The first take is good, the second names a source that the emulator refuses and the third
  // would be good again. Only two commands 73 arrive, so 1 --> 4 is never sent, and the take
  // already made is not undone by the list's failure.
  const std::pair<std::uint16_t, std::uint16_t> takes[] = {{1, 2}, {17, 3}, {1, 4}};
  EXPECT_EQ(m_port.ExecuteTakeList(takes, false), 10);
  ASSERT_EQ(m_sink.messages.size(), 2u);
  EXPECT_EQ(m_sink.messages[0].text, "Error Message Received: \"Cannot Execute Command\"");
  EXPECT_EQ(m_sink.messages[1].text, "Error: Unable to execute the take: 17 --> 3");
  EXPECT_EQ(m_emulator.CountLines("Recv'd serial command 73", 2u), 2u);
}

TEST_F(OmniDiagEmulator, ControllerStateAndCommandsTheCardDoesNotKnow) {
  EXPECT_EQ(m_port.SetControllerState(1), 0);
  EXPECT_TRUE(m_emulator.WaitForLine("Controller state 1"));
  Expansion expansion;
  // The emulator answers this command with an error reply, so the result is 17 and the router's
  // reason is shown. The reading of a good answer is checked against the scripted router instead.
  EXPECT_EQ(m_port.ReadExpansion(expansion), 17);
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Error Message Received: \"Command not supported\"");
}

// A router that answers each request through the test's handler.
class OmniDiagScripted : public ::testing::Test {
 protected:
  // The router's thread, which ran the test's handler over the test's own locals, is joined before
  // the fixture's destructors reuse their stack.
  void TearDown() override { m_router.reset(); }
  // May be called again within a test: the former router is destroyed once the new one exists, and
  // the port is opened on the new terminal. The assertion leaves only this function on failure,
  // not the test that called it.
  void Open(FakeLxspRouter::Handler handler) {
    m_router = std::make_unique<FakeLxspRouter>(std::move(handler));
    ASSERT_TRUE(m_port.OpenDevice(m_router->Pty().SlavePath(), 1, 115200));
  }
  // Copies the requests seen so far, in order of arrival. In a frame, offset 5 is the length,
  // offset 6 the command code, the data starts at offset 7 and the checksum is the last byte. The
  // length counts code and data but not the checksum: a code with four data bytes has length 5.
  std::vector<Frame> Sent() const {
    std::vector<Frame> frames;
    for (const auto& seen : m_router->Frames()) frames.push_back(seen.bytes);
    return frames;
  }

  // The port reports to this sink, so the sink is declared before it and outlives it.
  RecordingSink m_sink;
  std::unique_ptr<FakeLxspRouter> m_router;
  DiagnosticCommPort m_port{m_sink};
};

Bytes WithBadChecksum(Bytes frame) {
  // XOR with a value other than 0 always changes the byte, whatever the checksum was. The frame
  // must not be empty.
  frame.back() ^= 0x5A;
  return frame;
}

Bytes Cut(Bytes frame, std::size_t keep) {
  frame.resize(keep);
  return frame;
}

// Result 4, a line that stays silent, comes without a message, while the other faults show one
// text each. Callers that poll the line depend on this, as silence there is normal.
TEST_F(OmniDiagScripted, LineFaultsFailWithinTheTimeOutAndShowTheirText) {
  struct Case {
    const char* name;
    std::function<FakeLxspRouter::Writes(const Frame&)> reply;
    int result;
    const char* text;  // nullptr: no message
  };
  // The full reply with three data bytes is 11 bytes long: six of header, the code, the data and
  // the checksum. Cutting it to 9 leaves a whole header that promises more than comes; cutting it
  // to 4 ends before the length byte at offset 5.
  const Case cases[] = {
      {"no reply", [](const Frame&) { return FakeLxspRouter::Writes{}; }, 4, nullptr},
      {"bad checksum",
       [](const Frame& f) { return FakeLxspRouter::Writes{WithBadChecksum(LxspReplyTo(f, 196, {9}))}; },
       6, "unknown Comm error"},
      // A tail that stops early is a damaged reply, told like a wrong checksum; a header
      // that stops early is a line that went silent.
      {"short tail",
       [](const Frame& f) { return FakeLxspRouter::Writes{Cut(LxspReplyTo(f, 196, {9, 9, 9}), 9)}; },
       6, "unknown Comm error"},
      {"short header",
       [](const Frame& f) { return FakeLxspRouter::Writes{Cut(LxspReplyTo(f, 196, {9, 9, 9}), 4)}; },
       4, nullptr},
      {"wrong start byte",
       [](const Frame& f) {
         Bytes reply = LxspReplyTo(f, 196, {9});
         reply[0] = 0x00;
         return FakeLxspRouter::Writes{reply};
       },
       25, "unknown Comm error"},
      {"length beyond the buffer",
       [](const Frame& f) {
         Bytes reply = LxspReplyTo(f, 196, {9});
         reply[5] = 255;
         return FakeLxspRouter::Writes{reply};
       },
       5, "Received message had invalid size."},
      {"error reply",
       [](const Frame& f) { return FakeLxspRouter::Writes{LxspReplyTo(f, kErrorReply, {9})}; },
       17, "Error Message Received: \"Command not supported\""},
      {"unexpected reply then silence",
       [](const Frame& f) { return FakeLxspRouter::Writes{LxspReplyTo(f, 200, {1})}; }, 4,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_sink.messages.clear();
    // Each case gets a fresh router and a newly opened port, so bytes left from the previous fault
    // cannot be read as this one's reply. Opening also has to begin a new run of failures: the bad
    // checksum and the short tail follow each other and each expects its own message.
    Open(c.reply);
    std::uint8_t address = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(m_port.ReadCardAddress(address), c.result);
    // Bounds the wait as well as the result: an unexpected reply, for instance, is passed over,
    // and the wait for the right one must still end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    if (c.text) {
      ASSERT_EQ(m_sink.messages.size(), 1u);
      EXPECT_EQ(m_sink.messages[0].text, c.text);
    } else {
      EXPECT_TRUE(m_sink.messages.empty());
    }
  }
}

// A frame whose length byte is 0 has no code and no data: refused with the size text, never
// read as 255 data bytes.
TEST_F(OmniDiagScripted, FramesOfLengthZeroAreRefused) {
  // The last byte stands at offset 6, where a code would be, and holds just the code that each
  // reader waits for: 0x91 is 145, the short version list, and 0x7E is 126, console text. Only the
  // check of the length can refuse these frames.
  const Bytes emptyVersions{0xFF, 0, 0, 0, 0x91, 0, 0x91}, emptyConsole{0xFF, 0, 0, 0, 0x7E, 0, 0x7E};
  // By value: the router's thread may still answer after the test's locals are gone.
  Open([emptyVersions](const Frame&) { return FakeLxspRouter::Writes{emptyVersions}; });
  std::vector<VersionEntry> entries;
  EXPECT_EQ(m_port.ReadShortVersions(entries), 5);
  EXPECT_TRUE(entries.empty());
  // Written straight to the line without a request, since console text is received unasked and the
  // handler answers only requests.
  m_router->Pty().Write(emptyConsole);
  std::string text;
  EXPECT_EQ(m_port.ReceiveConsoleText(text, 500), 5);
  EXPECT_TRUE(text.empty());
  ASSERT_EQ(m_sink.messages.size(), 1u);  // one run of failures
  EXPECT_EQ(m_sink.messages[0].text, "Received message had invalid size.");
}

// A noisy line raises one box per run of failures; the success that ends the run tells how
// many more failed.
TEST_F(OmniDiagScripted, ARunOfFailuresIsToldOnceWithItsCount) {
  // Atomic because the handler counts it down on the router's thread. The values 4, 3, 2 and 1
  // give a damaged reply; from 0 on the reply is good, and the counter may run below 0 without
  // harm.
  std::atomic<int> garbled{4};
  Open([&garbled](const Frame& f) {
    Bytes reply = LxspReplyTo(f, 196, {9});
    return FakeLxspRouter::Writes{garbled-- > 0 ? WithBadChecksum(reply) : reply};
  });
  std::uint8_t address = 0;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m_port.ReadCardAddress(address), 6);
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "unknown Comm error");
  // The first failure had its own message, so the success reports 4 - 1 = 3 further ones. The
  // calls after it add nothing, which shows that the count is cleared once told.
  EXPECT_EQ(m_port.ReadCardAddress(address), 0);
  EXPECT_EQ(m_port.ReadCardAddress(address), 0);
  ASSERT_EQ(m_sink.messages.size(), 2u);
  EXPECT_EQ(m_sink.messages[1].text,
            "3 further communication errors followed (the last: unknown Comm error); the router "
            "answers again.");
  EXPECT_EQ(m_port.ReadCardAddress(address), 0);
  EXPECT_EQ(m_sink.messages.size(), 2u);
}

TEST_F(OmniDiagScripted, BusyRouterIsAskedFourTimesThenShowsBusy) {
  // Reason 10 means busy and is the one the port repeats the request for: four frames go out in
  // all, and only the last refusal is shown, as result 18.
  Open([](const Frame& f) { return FakeLxspRouter::Writes{LxspReplyTo(f, kErrorReply, {10})}; });
  EXPECT_EQ(m_port.ResetController(), 18);
  EXPECT_EQ(Sent().size(), 4u);
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Error Message Received: \"Busy\"");
}

// Builds one record of the full list: component, image, 16 bytes of part number, 4 of revision,
// four 16-bit numbers with the high byte first, then the text and its closing zero. Major 4 gives
// 4.2.3. The part may have at most 16 characters and the revision at most 4, because the copies
// below are not bounded by the fields.
Bytes VersionRecord(std::uint8_t component, std::uint8_t image, const std::string& part,
                    const std::string& revision, std::uint8_t major, const std::string& text) {
  Bytes record{component, image};
  Bytes partBytes(16, 0), revisionBytes(4, 0);
  std::copy(part.begin(), part.end(), partBytes.begin());
  std::copy(revision.begin(), revision.end(), revisionBytes.begin());
  record.insert(record.end(), partBytes.begin(), partBytes.end());
  record.insert(record.end(), revisionBytes.begin(), revisionBytes.end());
  record.insert(record.end(), {0, major, 0, 2, 0, 3, 0, 0});
  record.insert(record.end(), text.begin(), text.end());
  record.push_back(0);
  return record;
}

TEST_F(OmniDiagScripted, VersionsMergeTheFullListWithTheShortOne) {
  Open([](const Frame& f) {
    // Code 21 asks for the full list; any other request is taken as the short one. The first data
    // byte of a full reply tells whether more follow, so the two replies here form one series,
    // ended by the 0 of the second.
    if (f[6] == 21) {
      Bytes first{1, 0};  // more follows
      const Bytes diag = VersionRecord(0, 1, "P-100", "B", 4, "diag");
      first.insert(first.end(), diag.begin(), diag.end());
      Bytes second{0, 0};
      const Bytes comm = VersionRecord(2, 1, "P-200", "", 5, "");
      second.insert(second.end(), comm.begin(), comm.end());
      return FakeLxspRouter::Writes{LxspReplyTo(f, 149, first), LxspReplyTo(f, 149, second)};
    }
    // Short list: the diagnostics again (not taken) and the matrix.
    return FakeLxspRouter::Writes{
        LxspReplyTo(f, 145, {0, 1, 0x04, 0xD2, 9, 9, 9, 1, 1, 0x00, 0x2A, 1, 2, 3})};
  });
  std::vector<VersionEntry> entries;
  ASSERT_EQ(m_port.ReadSoftwareVersions(entries), 0);
  ASSERT_EQ(entries.size(), 3u);
  // The short list's records have seven bytes: component, image, a 16-bit number and three version
  // bytes. Component 0, image 1 is known from the full list, so its 9.9.9 must not replace 4.2.3.
  // The matrix is new: 0x002A is 42, which gives SV0042, and 1, 2, 3 give both 010203 and 1.2.3.
  EXPECT_EQ(VersionEntryText(entries[0]), "     Diag:: Ver:4.2.3, Part#:P-100,Rev:B");
  EXPECT_EQ(entries[0].text, "diag");
  EXPECT_EQ(VersionEntryText(entries[1]), "Comm Appl:: Ver:5.2.3, Part#:P-200");
  EXPECT_EQ(VersionEntryText(entries[2]), "     Mtrx:: Ver:1.2.3, Part#:SV0042-010203");
}

// A router whose more flag sticks: the read stops at the bound of a series with its message,
// and the repeated records are not listed.
TEST_F(OmniDiagScripted, StuckMoreFlagStopsTheReadWithAMessage) {
  Open([](const Frame& f) {
    if (f[6] != 21) return FakeLxspRouter::Writes{};
    Bytes part{1, 0};
    const Bytes diag = VersionRecord(0, 1, "P-100", "B", 4, "diag");
    part.insert(part.end(), diag.begin(), diag.end());
    // Sends 20 replies more than the bound, so the read has to stop by its own count while replies
    // are still coming, and not because the line falls silent.
    return FakeLxspRouter::Writes(lx::lxsp::kMaxSeriesReplies + 20, LxspReplyTo(f, 149, part));
  });
  std::vector<VersionEntry> entries;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(m_port.ReadFullVersions(entries), lx::lxsp::kReplySeriesTooLong);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(entries.empty());
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, kSeriesTooLongText);
}

TEST_F(OmniDiagScripted, UnsupportedFullListStillGivesTheShortOne) {
  Open([](const Frame& f) {
    // The same refusal that shows a box for other commands is expected here of a card without the
    // full list, so the read goes on with the short list and shows nothing.
    if (f[6] == 21) return FakeLxspRouter::Writes{LxspReplyTo(f, kErrorReply, {9})};
    return FakeLxspRouter::Writes{LxspReplyTo(f, 145, {1, 1, 0x00, 0x2A, 1, 2, 3})};
  });
  std::vector<VersionEntry> entries;
  ASSERT_EQ(m_port.ReadSoftwareVersions(entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].part, "SV0042-010203");
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(OmniDiagScripted, PortTypesGoInChunksOf128WithValuesAboveSixAsZero) {
  Open([](const Frame& f) { return FakeLxspRouter::Writes{LxspReplyTo(f, kAck)}; });
  PortTypes ports{true, 3, std::vector<std::uint8_t>(300, 2)};
  // Port 299 is entry 43 of the third chunk (256 + 43), so its value 9 must go out as 0 at offset
  // 14 + 43, while its neighbour at 14 + 42 keeps its 2.
  ports.types[299] = 9;
  ASSERT_EQ(m_port.WritePortTypes(ports), 0);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  const std::size_t counts[] = {128, 128, 44};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sent[i][8], 2 - i);  // chunks still to follow
    EXPECT_EQ(sent[i][9], 1);
    EXPECT_EQ(sent[i][10], 3);
    // The start is a 16-bit number with the high byte first: 0, 128 and 256, the last sent as 1,
    // 0. The length is the count plus 8, for the code and the seven bytes before the types.
    EXPECT_EQ((sent[i][11] << 8) | sent[i][12], 128 * i);
    EXPECT_EQ(sent[i][13], counts[i]);
    EXPECT_EQ(sent[i][5], counts[i] + 8);
  }
  EXPECT_EQ(sent[2][14 + 43], 0);
  EXPECT_EQ(sent[2][14 + 42], 2);

  ports.types.clear();  // nothing to write is refused unsent
  EXPECT_NE(m_port.WritePortTypes(ports), 0);
  EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(OmniDiagScripted, PortTypesReadStopsAtThePortsTheCallerHolds) {
  Open([](const Frame& f) {
    // Each reply holds the more flag, the reverse flag, the take delay, a 16-bit start, a count
    // and then the types. The first fills ports 0 and 1, the second starts at 2 and fills the
    // other two.
    return FakeLxspRouter::Writes{LxspReplyTo(f, 200, {1, 1, 5, 0, 0, 2, 4, 5}),
                                  LxspReplyTo(f, 200, {0, 1, 5, 0, 2, 2, 6, 1})};
  });
  // On a read the size of types is the caller's limit, not a value to be sent: four entries just
  // hold the answer. With three, the second reply would reach 2 + 2 = 4, so the read is refused
  // instead of writing past the end or growing the vector.
  PortTypes ports{false, 0, std::vector<std::uint8_t>(4, 0)};
  ASSERT_EQ(m_port.ReadPortTypes(ports), 0);
  EXPECT_EQ(ports.types, (std::vector<std::uint8_t>{4, 5, 6, 1}));
  EXPECT_TRUE(ports.reverse);
  EXPECT_EQ(ports.takeDelay, 5);

  ports.types.resize(3);
  EXPECT_NE(m_port.ReadPortTypes(ports), 0);
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "ReadPortParameters - too many inputs received");
}

TEST_F(OmniDiagScripted, ScrambleTablesWriteInSixteenBlocksAndReadBack) {
  // Declared before the handler is given away, because the handler keeps a reference to it and
  // plays the router's memory: writes fill it and the later read is answered from it.
  ScrambleTables stored;
  Open([&stored](const Frame& f) {
    // Byte 7 chooses the table, 1 for inputs and 2 for outputs, and 0 asks for a read. Each entry
    // takes four bytes, A12 then A34, each with its high byte first, so entry k begins at offset
    // 12 + 4 * k.
    if (f[7] != 0) {  // a block of a write
      auto& a12 = f[7] == 1 ? stored.inputsA12 : stored.outputsA12;
      auto& a34 = f[7] == 1 ? stored.inputsA34 : stored.outputsA34;
      const std::size_t start = (f[9] << 8) | f[10];
      for (std::size_t k = 0; k < f[11]; ++k) {
        a12[start + k] = static_cast<std::uint16_t>(f[12 + 4 * k] << 8 | f[13 + 4 * k]);
        a34[start + k] = static_cast<std::uint16_t>(f[14 + 4 * k] << 8 | f[15 + 4 * k]);
      }
      return FakeLxspRouter::Writes{LxspReplyTo(f, kAck)};
    }
    FakeLxspRouter::Writes replies;  // the read: 16 replies of 32 entries
    for (int table = 1; table <= 2; ++table) {
      for (int block = 0; block < 8; ++block) {
        const auto& a12 = table == 1 ? stored.inputsA12 : stored.outputsA12;
        const auto& a34 = table == 1 ? stored.inputsA34 : stored.outputsA34;
        // The more flag is 0 only on the last block of the second table, so the replies for both
        // tables are one series. The blocks of a write count down separately for each table
        // instead, from 7 to 0.
        Bytes data{static_cast<std::uint8_t>(table),
                   static_cast<std::uint8_t>(table == 2 && block == 7 ? 0 : 1), 0,
                   static_cast<std::uint8_t>(block * 32), 32};
        for (int k = block * 32; k < block * 32 + 32; ++k) {
          data.insert(data.end(), {static_cast<std::uint8_t>(a12[k] >> 8),
                                   static_cast<std::uint8_t>(a12[k]),
                                   static_cast<std::uint8_t>(a34[k] >> 8),
                                   static_cast<std::uint8_t>(a34[k])});
        }
        replies.push_back(LxspReplyTo(f, 198, data));
      }
    }
    return replies;
  });
  ScrambleTables tables;
  for (std::size_t i = 0; i < kScrambleEntries; ++i) {
    // The four ranges differ in their high bytes, so swapped tables, swapped columns or swapped
    // bytes would each make the comparison at the end fail.
    tables.inputsA12[i] = static_cast<std::uint16_t>(i);
    tables.inputsA34[i] = static_cast<std::uint16_t>(0x100 + i);
    tables.outputsA12[i] = static_cast<std::uint16_t>(0x2000 + i);
    tables.outputsA34[i] = static_cast<std::uint16_t>(0xF000 + i);
  }
  ASSERT_EQ(m_port.WriteScramble(tables), 0);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(sent[i][7], i < 8 ? 1 : 2);
    EXPECT_EQ(sent[i][8], 7 - i % 8);
    // 32 entries of four bytes, plus the code, the table, the blocks still to follow, the two
    // bytes of the start and the count: 128 + 6 = 134.
    EXPECT_EQ(sent[i][5], 4 * 32 + 6);
  }
  ScrambleTables read;
  ASSERT_EQ(m_port.ReadScramble(read), 0);
  EXPECT_EQ(read, tables);
}

// A serial-parameter reply one byte short of the rear port's mode is too short, not a mode
// taken from its checksum.
TEST_F(OmniDiagScripted, ASerialParameterReplyWithoutTheRearModeIsInvalid) {
  Open([](const Frame& f) {
    return FakeLxspRouter::Writes{LxspReplyTo(f, 197, {9, 1, 0x77, 4, 3, 0, 0, 0, 0})};
  });
  // Filled with values unlike those of the reply, so the comparison below shows that a refused
  // reply changes no field, not even those that did arrive.
  SerialParameters serial{1, 0, 0, 0, false, false, 0};
  EXPECT_EQ(m_port.ReadSerialParameters(serial), 7);
  EXPECT_EQ(serial, (SerialParameters{1, 0, 0, 0, false, false, 0}));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "unknown Comm error");
}

TEST_F(OmniDiagScripted, SettingsReadsDecodeAndWritesEncode) {
  Open([](const Frame& f) {
    // Byte 7 is 0 or a selector for a read; the other requests of the three codes are writes and
    // get an acknowledgement. Anything unforeseen gets an error reply, whose message would break
    // the check for an empty sink at the end.
    switch (f[6]) {
      case 69:
        if (f[7] == 0) return FakeLxspRouter::Writes{LxspReplyTo(f, 197, {9, 1, 0x77, 4, 3, 0, 0, 0, 0, 1})};
        if (f[7] == 2) {
          return FakeLxspRouter::Writes{LxspReplyTo(
              f, 197, {131, 0, 1, 10, 0, 0, 7, 255, 255, 255, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0})};
        }
        return FakeLxspRouter::Writes{LxspReplyTo(f, kAck)};
      case 71:
        if (f[7] == 0) {
          return FakeLxspRouter::Writes{LxspReplyTo(
              f, 199, {1, 0, 1, 6, 2, 0, 1, 0, 64, 0, 1, 0, 1, 0, 1, 0, 32, 0, 1})};
        }
        return FakeLxspRouter::Writes{LxspReplyTo(f, kAck)};
      case 79:
        if (f[7] == 16) return FakeLxspRouter::Writes{LxspReplyTo(f, 207, {16, 1, 3, 0, 0})};
        return FakeLxspRouter::Writes{LxspReplyTo(f, kAck)};
      default: return FakeLxspRouter::Writes{LxspReplyTo(f, kErrorReply, {4})};
    }
  });
  SerialParameters serial;
  ASSERT_EQ(m_port.ReadSerialParameters(serial), 0);
  EXPECT_EQ(serial, (SerialParameters{9, 1, 0x77, 4, true, true, 1}));
  ASSERT_EQ(m_port.WriteSerialParameters(serial), 0);
  // The write is not the read sent back: it begins with a 1, and the four bytes after the flags,
  // which are 0 in the reply, go out as 9, 1, 0, 4. The flags byte 3 stands for both booleans
  // being true.
  EXPECT_EQ(Sent().back(), lx::lxsp::MakeFrame(kRouterAddress, 69,
                                               Bytes{1, 9, 1, 0x77, 4, 3, 9, 1, 0, 4, 1}));

  std::vector<EthernetRecord> ethernet;
  ASSERT_EQ(m_port.ReadEthernet(ethernet), 0);
  // After the leading byte, the 20 bytes are two records of ten: index, enabled, four address
  // bytes and four mask bytes. The disabled record is listed too, not dropped.
  ASSERT_EQ(ethernet.size(), 2u);
  EXPECT_EQ(ethernet[0], (EthernetRecord{0, true, {10, 0, 0, 7}, {255, 255, 255, 0}}));
  EXPECT_FALSE(ethernet[1].enabled);

  Partitions partitions;
  ASSERT_EQ(m_port.ReadPartitions(partitions), 0);
  ASSERT_EQ(partitions.records.size(), 1u);
  EXPECT_EQ(partitions.records[0], (PartitionRecord{6, 2, 1, 64, 1, 1, 1, 32, 1}));
  ASSERT_EQ(m_port.WritePartitions(partitions), 0);
  const Frame written = Sent().back();
  // One record is 16 bytes, two single ones and seven 16-bit numbers; the other 5 are the code and
  // the four bytes that come before the record, 1, 1, 0, 1.
  EXPECT_EQ(written[5], 16 + 5);
  EXPECT_EQ(Bytes(written.begin() + 7, written.begin() + 13), (Bytes{1, 1, 0, 1, 6, 2}));

  Expansion expansion;
  ASSERT_EQ(m_port.ReadExpansion(expansion), 0);
  EXPECT_EQ(expansion.mode, 1);
  EXPECT_EQ(expansion.index, 3);
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(OmniDiagScripted, EchoFaultsOfTakesAndCrosspointReadsAreInvalidData) {
  Open([](const Frame& f) {
    // The echo names source 9 where source 1 was asked for. A take counts as done only when the
    // reply repeats it, so a well-formed frame alone is not enough.
    if (f[6] == 73) return FakeLxspRouter::Writes{LxspReplyTo(f, 201, {0, 0, 9, 0, 2})};
    return FakeLxspRouter::Writes{LxspReplyTo(f, 202, {0, 0, 1, 2, 0, 4})};  // one of two
  });
  EXPECT_EQ(m_port.Take(0, 1, 2), 7);
  std::vector<int> sources;
  EXPECT_EQ(m_port.ReadCrosspoints(0, 1, 2, sources, 500), 7);
  EXPECT_EQ(m_sink.messages.size(), 2u);
}

TEST_F(OmniDiagScripted, SmallMatrixTakesCarryBit14) {
  Open([](const Frame& f) {
    // Returns the five bytes of the take as they came, flag bit included, so the port must also
    // accept bit 14 in the echo.
    return FakeLxspRouter::Writes{LxspReplyTo(f, 201, Bytes(f.begin() + 7, f.begin() + 12))};
  });
  const std::pair<std::uint16_t, std::uint16_t> takes[] = {{3, 9}};
  ASSERT_EQ(m_port.ExecuteTakeList(takes, true), 0);
  // Source 3 with bit 14 set is 0x4003, so the high byte is 0x40 and the low byte stays 3.
  EXPECT_EQ(Sent()[0][8], 0x40);
  EXPECT_EQ(Sent()[0][9], 3);
}

TEST_F(OmniDiagScripted, TextLineFallsBackToTheOtherFormOnce) {
  Open([](const Frame& f) {
    // Only the form without the record byte (text, then the filler) is taken.
    if (f[7] == 'S') return FakeLxspRouter::Writes{LxspReplyTo(f, kAck)};
    return FakeLxspRouter::Writes{LxspReplyTo(f, kErrorReply, {1})};
  });
  ASSERT_EQ(m_port.SendTextLine("S00", 3), 0);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(Bytes(sent[0].begin() + 5, sent[0].end() - 1), (Bytes{5, 65, 3, 'S', '0', '0'}));
  EXPECT_EQ(Bytes(sent[1].begin() + 5, sent[1].end() - 1), (Bytes{5, 65, 'S', '0', '0', 0}));
  EXPECT_FALSE(m_port.TextLineFormat());
  // The form that worked is remembered: the first line took two frames, this one takes a single
  // frame, for three in all.
  ASSERT_EQ(m_port.SendTextLine("S1", 3), 0);
  EXPECT_EQ(Sent().size(), 3u);
}

TEST_F(OmniDiagScripted, ConsoleTextGoesOutUnansweredAndComesBackUnasked) {
  Open([](const Frame& f) {
    return FakeLxspRouter::Writes{LxspReplyTo(f, 126, {'o', 'k', '>', ' '})};
  });
  // Returns without waiting for an answer, so the reply that the handler sends at once stays on
  // the line until the receive call fetches it.
  ASSERT_EQ(m_port.SendConsoleText("ver\r"), 0);
  std::string text;
  ASSERT_EQ(m_port.ReceiveConsoleText(text, 500), 0);
  EXPECT_EQ(text, "ok> ");
  // Nothing more is waiting, so this ends after 100 ms with the silent result 4; a console that is
  // polled while idle must raise no message.
  EXPECT_EQ(m_port.ReceiveConsoleText(text, 100), 4);
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST(OmniDiagClosedPort, EveryCommandFailsWithTransmitFailure) {
  RecordingSink sink;
  DiagnosticCommPort port{sink};
  std::uint8_t marker = 0, type = 0;
  EXPECT_EQ(port.ReadProductId(marker, type), 3);
  // The second failure belongs to the run begun by the first: it still returns 3 to its caller but
  // is only counted, not shown.
  EXPECT_EQ(port.ResetController(), 3);
  ASSERT_EQ(sink.messages.size(), 1u);  // one run of failures
  EXPECT_EQ(sink.messages[0].text, "Transmit Failure");
}

}  // namespace
