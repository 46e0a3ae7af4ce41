// The download of S-record files against a scripted card on a pseudo-terminal: what goes out
// for files of every shape, the messages of refusals, progress and cancelling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "OmniDiag/Core/FlashDownload.h"
#include "OmniDiag/tests/DiagRecordingSink.h"
#include "Utilities/Comm/testutils/FakeLxspRouter.h"
#include "Utilities/Comm/testutils/SRecordText.h"

namespace {

using namespace lx::omnidiag;
using lx::testing::FakeLxspRouter;
using lx::testing::SRecordLine;
using Bytes = std::vector<std::uint8_t>;

// A header, two data records and the end record.
const std::string kHead = SRecordLine(0, 0, 2, {'L', 'X'});
const std::string kData1 = SRecordLine(1, 0x100, 2, {1, 2, 3, 4});
const std::string kData2 = SRecordLine(1, 0x104, 2, {5, 6, 7, 8});
const std::string kEnd = SRecordLine(9, 0, 2, {});
const std::string kBadChecksum = kData1.substr(0, kData1.size() - 2) + "00";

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
      {"one line", kHead + "\n", 0, FlashOutcome::kDone, {"64/16", kHead, "66/16"}, {}},
      // The end record is often the line without a newline: it goes like the others.
      {"one line without its newline", kHead, 0, FlashOutcome::kDone, {"64/16", kHead, "66/16"},
       {}},
      {"CR LF, a blank line, the last without a newline",
       kHead + "\r\n\r\n" + kData1 + "\r\n" + kEnd, 0, FlashOutcome::kDone,
       {"64/16", kHead, kData1, kEnd, "66/16"}, {}},
      {"four lines", kHead + "\n" + kData1 + "\n" + kData2 + "\n" + kEnd + "\n", 0,
       FlashOutcome::kDone, {"64/16", kHead, kData1, kData2, kEnd, "66/16"}, {}},
      {"an empty file", "", 0, FlashOutcome::kFailed, {"64/16"}, {"Problem writing first Srecord"}},
      {"flash mode refused", kHead + "\n", 64, FlashOutcome::kFailed, {"64/16"},
       {"Error Message Received: \"Cannot Execute Command\"", "PLD0: Problem entering Flash Write mode"}},
      {"a line too long for a record", kHead + "\n" + std::string(200, 'A') + "\n", 0,
       FlashOutcome::kFailed, {}, {": longer than 199 characters."}},
      {"a record with a wrong checksum", kHead + "\n" + kBadChecksum + "\n" + kEnd + "\n", 0,
       FlashOutcome::kFailed, {}, {": checksum does not match."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_sink.messages.clear();
    Start(c.refused);
    const std::string path = File(c.text);
    EXPECT_EQ(DownloadFlashFile(m_port, m_sink, path, 16, m_record), c.outcome);
    EXPECT_EQ(Sent(), c.sent);
    std::vector<std::string> texts = c.texts;
    // A refused file is named with its faulty line.
    if (c.sent.empty()) texts = {"Line 2 of " + path + texts.front()};
    EXPECT_EQ(Texts(), texts);
  }
}

TEST_F(OmniDiagFlash, ProgressAndCancel) {
  Start();
  const std::string three = kHead + "\n" + kData1 + "\n" + kEnd + "\n";
  EXPECT_EQ(DownloadFlashFile(m_port, m_sink, File(three), 0, m_record), FlashOutcome::kDone);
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
  EXPECT_EQ(DownloadFlashFile(m_port, m_sink, File(three), 2, cancelAtSecond),
            FlashOutcome::kCancelled);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"64/2", kHead}));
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
