// The card's console against a scripted router on a pseudo-terminal: what the card sends on
// its own becomes list entries and capture lines; typed lines go out as console text.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "OmniDiag/Core/ConsoleTerminal.h"
#include "OmniDiag/tests/DiagRecordingSink.h"
#include "Utilities/Comm/testutils/FakeLxspRouter.h"

namespace {

using namespace lx::omnidiag;
using lx::testing::FakeLxspRouter;
using Bytes = std::vector<std::uint8_t>;

class OmniDiagConsole : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_port.OpenDevice(m_router.Pty().SlavePath(), 1, 115200)); }

  // The card's unasked console frames; waits until they can have arrived.
  void CardSends(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      m_router.Pty().Write(lx::lxsp::MakeFrame({0xFD, 0xFD, 0xFC, 0xFC}, 126,
                                               Bytes(text.begin(), text.end())));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& entry : m_console.Entries()) {
      if (entry != kTypingEntry) lines.push_back(entry);
    }
    return lines;
  }

  FakeLxspRouter m_router{[](const std::vector<std::uint8_t>&) { return FakeLxspRouter::Writes{}; }};
  RecordingSink m_sink;
  DiagnosticCommPort m_port{m_sink};
  ConsoleTerminal m_console{m_port, m_sink};
};

TEST_F(OmniDiagConsole, LinesEndAtCarriageReturnsAndLongOnesAreSplit) {
  CardSends({"Boot \x01ok\r\nAPP", "L start"});
  m_console.Poll();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Boot ok"}));
  CardSends({"ed\r", std::string(200, 'x')});  // the text of the last poll is kept
  m_console.Poll();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Boot ok", "APPL started", std::string(80, 'x'),
                                               std::string(80, 'x'), std::string(40, 'x')}));
  EXPECT_EQ(m_console.Entries().back(), kTypingEntry);
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(OmniDiagConsole, AFrameStillArrivingIsReadWhole) {
  const std::string text = "late line\r";
  const Bytes frame =
      lx::lxsp::MakeFrame({0xFD, 0xFD, 0xFC, 0xFC}, 126, Bytes(text.begin(), text.end()));
  m_router.Pty().Write(Bytes(frame.begin(), frame.begin() + 4));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::thread tail([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_router.Pty().Write(Bytes(frame.begin() + 4, frame.end()));
  });
  m_console.Poll();
  tail.join();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"late line"}));
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(OmniDiagConsole, TheListKeepsTheLatestHundredEntries) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 101; ++i) lines.push_back("line " + std::to_string(i) + "\r");
  CardSends(lines);
  m_console.Poll();
  ASSERT_EQ(m_console.Entries().size(), kConsoleEntries);
  EXPECT_EQ(m_console.Entries().front(), "line 3");  // 99 lines and the typing entry
  EXPECT_EQ(Lines().back(), "line 101");
}

// A card that talks without a pause (a frame every 5 ms): each poll returns in its time and
// takes what came, so the window that polls stays free between polls.
TEST_F(OmniDiagConsole, APollOfACardThatNeverStopsReturnsInItsTime) {
  std::atomic<bool> stop{false};
  std::thread card([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int i = 0; !stop && std::chrono::steady_clock::now() < end; ++i) {
      const std::string text = "tick " + std::to_string(i) + "\r";
      m_router.Pty().Write(lx::lxsp::MakeFrame({0xFD, 0xFD, 0xFC, 0xFC}, 126,
                                               Bytes(text.begin(), text.end())));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::chrono::steady_clock::duration> polls;
  std::vector<std::uint64_t> changes;
  for (int poll = 0; poll < 3; ++poll) {
    const auto started = std::chrono::steady_clock::now();
    m_console.Poll();
    polls.push_back(std::chrono::steady_clock::now() - started);
    changes.push_back(m_console.Changes());
  }
  stop = true;
  card.join();
  for (const auto took : polls) EXPECT_LT(took, std::chrono::milliseconds(200));
  EXPECT_LT(changes[0], changes[1]);
  EXPECT_LT(changes[1], changes[2]);
  EXPECT_EQ(Lines().front(), "tick 0");
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(OmniDiagConsole, TypedLinesGoOutWithCrLfUpToEightyBytes) {
  m_console.SetTerminalMode(true);
  for (const char c : std::string(78, 'a') + "b\b") m_console.Type(c);
  m_console.Enter();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto frames = m_router.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bytes[5], 81);  // 80 text bytes and the code
  EXPECT_EQ(frames[0].bytes[6], 126);
  EXPECT_EQ(frames[0].bytes[7 + 78], '\r');

  for (const char c : std::string(79, 'a')) m_console.Type(c);
  m_console.Enter();
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Line length is too long. Text was NOT sent to the router!");
  m_console.Type('z');  // the refused line is gone
  m_console.Enter();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(m_router.Frames().size(), 2u);
  EXPECT_EQ(m_router.Frames()[1].bytes[5], 4);

  m_console.SetTerminalMode(false);
  m_console.Type('q');
  m_console.Enter();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_router.Frames().size(), 2u);
}

TEST_F(OmniDiagConsole, CaptureHoldsTheListThenEveryNewLine) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("omnidiag-capture-" + std::to_string(::getpid()) + ".cap");
  CardSends({"before\r"});
  m_console.Poll();
  ASSERT_TRUE(m_console.StartCapture(path.string(), 1700000000));
  CardSends({std::string(90, 'y') + "\r"});
  m_console.Poll();
  m_console.StopCapture(1700000060);
  EXPECT_FALSE(m_console.Capturing());

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::filesystem::remove(path);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "before");
  EXPECT_EQ(lines[2], std::string(90, 'y'));  // whole, though the list splits it
  EXPECT_EQ(lines[3].size(), 24u);

  EXPECT_FALSE(m_console.StartCapture("/nonexistent-dir/message.cap", 0));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Could not open file.");
}

}  // namespace
