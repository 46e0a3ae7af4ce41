// The download of S-record files against a scripted card on a pseudo-terminal: what goes out
// for files of every shape, the messages of refusals, progress and cancelling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OmniDiag/Core/FlashDownload.h"
#include "OmniDiag/tests/DiagRecordingSink.h"
#include "Utilities/Comm/testutils/FakeLxspRouter.h"

namespace {

using namespace lx::omnidiag;
using lx::testing::FakeLxspRouter;
using Bytes = std::vector<std::uint8_t>;

class OmniDiagFlash : public ::testing::Test {
 protected:
  void Start(std::uint8_t refusedCode = 0) {
    m_router = std::make_unique<FakeLxspRouter>([refusedCode](const Bytes& f) {
      if (f[6] == refusedCode) return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, 128, {2})};
      return FakeLxspRouter::Writes{lx::testing::LxspReplyTo(f, 4)};
    });
    ASSERT_TRUE(m_port.OpenDevice(m_router->Pty().SlavePath(), 1, 115200));
  }
  std::string File(const std::string& text) {
    m_path = std::filesystem::temp_directory_path() /
             ("omnidiag-flash-" + std::to_string(::getpid()) + ".mx");
    std::ofstream(m_path, std::ios::binary) << text;
    return m_path.string();
  }
  void TearDown() override { std::filesystem::remove(m_path); }
  // The codes sent, and each text line's text.
  std::vector<std::string> Sent() const {
    std::vector<std::string> sent;
    for (const auto& frame : m_router->Frames()) {
      const Bytes& b = frame.bytes;
      sent.push_back(b[6] == 65 ? std::string(b.begin() + 8, b.end() - 1)
                                : std::to_string(b[6]) + "/" + std::to_string(b[7]));
    }
    return sent;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& message : m_sink.messages) texts.push_back(message.text);
    return texts;
  }

  RecordingSink m_sink;
  DiagnosticCommPort m_port{m_sink};
  std::unique_ptr<FakeLxspRouter> m_router;
  std::filesystem::path m_path;
  std::vector<std::string> m_statuses;
  FlashProgress m_record = [this](const std::string& status, int position, int range) {
    m_statuses.push_back(status + " " + std::to_string(position) + "/" + std::to_string(range));
    return true;
  };
};

TEST_F(OmniDiagFlash, FilesOfEveryShape) {
  struct Case {
    const char* name;
    std::string text;
    std::uint8_t refused;
    FlashOutcome outcome;
    std::vector<std::string> sent;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"one line", "S0030000FC\n", 0, FlashOutcome::kDone, {"64/16", "S0030000FC", "66/16"}, {}},
      {"one line without its newline", "S0030000FC", 0, FlashOutcome::kFailed, {"64/16"},
       {"Problem writing first Srecord"}},
      {"three lines, the last without a newline, and CR LF", "S1\r\nS2\r\nS3", 0,
       FlashOutcome::kDone, {"64/16", "S1", "S2", "66/16"}, {}},
      {"four lines", "S1\nS2\nS3\nS4\n", 0, FlashOutcome::kDone,
       {"64/16", "S1", "S2", "S3", "S4", "66/16"}, {}},
      {"flash mode refused", "S1\n", 64, FlashOutcome::kFailed, {"64/16"},
       {"Error Message Received: \"Cannot Execute Command\"", "PLD0: Problem entering Flash Write mode"}},
      {"a line too long for a record", "S1\n" + std::string(200, 'A') + "\n", 0,
       FlashOutcome::kFailed, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_sink.messages.clear();
    Start(c.refused);
    EXPECT_EQ(DownloadFlashFile(m_port, m_sink, File(c.text), 16, m_record), c.outcome);
    EXPECT_EQ(Sent(), c.sent);
    if (c.text.size() > 200) {
      ASSERT_EQ(m_sink.messages.size(), 1u);
      EXPECT_NE(m_sink.messages[0].text.find("Line 2 of"), std::string::npos);
    } else {
      EXPECT_EQ(Texts(), c.texts);
    }
  }
}

TEST_F(OmniDiagFlash, ProgressAndCancel) {
  Start();
  EXPECT_EQ(DownloadFlashFile(m_port, m_sink, File("S1\nS2\nS3\n"), 0, m_record),
            FlashOutcome::kDone);
  EXPECT_EQ(m_statuses, (std::vector<std::string>{
                            "Diag Appl: Entering Flash Write mode. 0/3",
                            "Diag Appl: Writing SRecord #1 1/3", "Diag Appl: Writing SRecord #2 2/3",
                            "Diag Appl: Writing SRecord #3 3/3",
                            "Diag Appl: Exiting Flash Download mode. 3/3"}));
  Start();
  int steps = 0;
  const FlashProgress cancelAtSecond = [&steps](const std::string&, int, int) {
    return ++steps < 3;
  };
  EXPECT_EQ(DownloadFlashFile(m_port, m_sink, File("S1\nS2\nS3\n"), 2, cancelAtSecond),
            FlashOutcome::kCancelled);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"64/2", "S1"}));
  EXPECT_TRUE(m_sink.messages.empty());
  EXPECT_EQ(FlashComponentName(2), "Comm Appl");
  EXPECT_EQ(FlashComponentName(1), "Mtrx Appl");
}

TEST(OmniDiagFlashRecords, MissingFileIsToldAndNothingSent) {
  RecordingSink sink;
  DiagnosticCommPort port{sink};
  const std::string missing = "/nonexistent/omnidiag.mx";
  EXPECT_EQ(DownloadFlashFile(port, sink, missing, 0, [](const std::string&, int, int) { return true; }),
            FlashOutcome::kFailed);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "Could not open file: \n" + missing);
}

TEST(OmniDiagFlashWarning, PldAndMatrixTogetherOnCard209) {
  EXPECT_TRUE(NeedsPldWithMatrixWarning(true, 209, true, false));
  EXPECT_TRUE(NeedsPldWithMatrixWarning(true, -1, false, true));
  EXPECT_FALSE(NeedsPldWithMatrixWarning(true, 209, true, true));
  EXPECT_FALSE(NeedsPldWithMatrixWarning(true, 529, true, false));
  EXPECT_FALSE(NeedsPldWithMatrixWarning(false, 209, true, false));
}

}  // namespace
