// The commands that end in a reset against two cards on one port, one per loopback address,
// while a card added to the card list is chosen as they run: the card that was written is the
// one reset, whatever the list did meanwhile. The boxes run the event loop as the real ones do
// and are answered Yes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/App/PartitionsDialog.h"
#include "OmniConfig/tests/FtpServerProcess.h"
#include "OmniConfig/tests/RecordingSink.h"

namespace reset_target_tests {
namespace {

using namespace lx::omniconfig;
using lx::omniconfig::testing::FtpServerProcess;
using lx::testing::EmulatorProcess;
namespace fs = std::filesystem;

// Each box lets the window's events in until `settled` holds (or a second has passed) and a
// moment longer, as a modal box does while the operator reads it, then answers Yes.
struct EventLoopSink : RecordingSink {
  void Show(const std::string& caption, const std::string& text, MessageIcon icon) override {
    Linger();
    RecordingSink::Show(caption, text, icon);
  }
  bool Ask(const std::string& caption, const std::string& text, MessageIcon icon) override {
    Linger();
    return RecordingSink::Ask(caption, text, icon);
  }
  void Linger() {
    if (auto first = std::exchange(onFirstBox, nullptr)) first();
    static_cast<void>(QTest::qWaitFor([this] { return settled && settled(); }, 1000));
    QTest::qWait(50);  // and what that queued, as the operator reads the box
  }
  std::function<void()> onFirstBox;
  std::function<bool()> settled;
};

fs::path NewFolder() {
  const fs::path folder = fs::temp_directory_path() / ("omniconfig-reset-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder;
}

class ResetTarget;

// A command that ends in the reset question; true when card A took it.
struct ResetCommand {
  const char* name;
  std::function<bool(ResetTarget&)> run;
};
void PrintTo(const ResetCommand& command, std::ostream* out) { *out << command.name; }

class ResetTarget : public ::testing::TestWithParam<ResetCommand> {
 public:
  void SetUp() override {
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    fs::create_directories(m_root / kCardImageFolder);
    std::ofstream image(m_root / "app0.mx");
    for (int i = 0; i < 2000; ++i) image << "S31500000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEA\n";
    image.close();
    std::ofstream(m_root / kCardListFileName, std::ios::binary) << "127.0.0.1\tCard A\r\n";
    m_window = std::make_unique<MainWindow>(m_sink, false, m_root.string());
    m_window->Document().Options().autoRefreshOnNodeChange = false;
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    ASSERT_TRUE(m_window->CardList().Watching());
    m_window->Configuration().PortSpin().setValue(m_a.Port());
    ASSERT_TRUE(m_window->Configuration().ApplyAddress());
    ASSERT_EQ(m_window->Document().EthernetAddressText(), "127.0.0.1");
    QTest::mouseClick(&m_window->Configuration().ReadButton(), Qt::LeftButton);
    m_window->Flash().SetFtpTarget({"", m_ftp.Port(), "", ""});
    m_sink.messages.clear();
    m_sink.answerYes = true;
    // The boxes stay up until the tree shows card B (and with it, chose it).
    m_sink.settled = [this] { return m_window->CardTree().ItemOf(0x7F000002) != nullptr; };
  }
  void TearDown() override {
    m_window.reset();
    fs::remove_all(m_root);
  }
  // Card B added to the list outside the tool, as an editor or another program would.
  void AddCardB() {
    std::ofstream(m_root / kCardListFileName, std::ios::app | std::ios::binary) << "127.0.0.2\tCard B\r\n";
  }

  fs::path m_root = NewFolder();
  FtpServerProcess m_ftp{m_root.string()};
  EmulatorProcess m_a{{"--address", "127.0.0.1", "--ram0", (m_root / kCardImageFolder).string(), "--product", "64",
                       "1", "1", "64", "1", "64", "0"}};
  EmulatorProcess m_b{{"--address", "127.0.0.2", "--product", "64", "1", "1", "64", "1", "64", "0"},
                      m_a.Port()};
  EventLoopSink m_sink;
  std::unique_ptr<MainWindow> m_window;
};

TEST_P(ResetTarget, TheCardWrittenIsTheCardResetWhateverIsChosenMeanwhile) {
  ASSERT_TRUE(GetParam().run(*this)) << (m_sink.messages.empty() ? "" : m_sink.messages.back().text);
  ASSERT_FALSE(m_sink.questions.empty());
  // The question names the card it resets, not the one the tree shows by then.
  EXPECT_NE(m_sink.questions.back().text.find("reset now?\n\nCard: 127.0.0.1"), std::string::npos)
      << m_sink.questions.back().text;
  EXPECT_TRUE(m_a.WaitForLine("Soft reset 0"));
  EXPECT_EQ(m_b.CountLines("Soft reset", 0, std::chrono::milliseconds(300)), 0u);
  // The choice is taken once the command has ended.
  EXPECT_TRUE(QTest::qWaitFor([&] { return m_window->Document().EthernetAddressText() == "127.0.0.2"; }, 3000));
}

// Card B appears while the images go up (the choice waits for the command) or once the
// success box is up (the box's event loop delivers it).
INSTANTIATE_TEST_SUITE_P(
    Commands, ResetTarget,
    ::testing::Values(
        ResetCommand{"WriteFlash",
                     [](ResetTarget& t) {
                       FlashView& view = t.m_window->Flash();
                       view.parentWidget()->showMaximized();
                       view.FileEdit(0).setText(QString::fromStdString((t.m_root / "app0.mx").string()));
                       QTimer::singleShot(0, [&t] { t.AddCardB(); });
                       QTest::mouseClick(&view.WriteButton(), Qt::LeftButton);
                       return t.m_a.WaitForLine("Writing app0.mx to APP0");
                     }},
        ResetCommand{"PartitionsWrite",
                     [](ResetTarget& t) {
                       PartitionsDialog dialog(t.m_window->Document(), t.m_window.get());
                       dialog.show();
                       if (!dialog.Read()) return false;
                       t.m_sink.onFirstBox = [&t] { t.AddCardB(); };
                       if (!dialog.Write() || !t.m_a.WaitForLine("Serial EE update 0")) return false;
                       // Once card B is the document's, the dialog showing card A's levels
                       // closes: a Write from it would send them to B.
                       EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 3000));
                       EXPECT_EQ(t.m_window->Document().EthernetAddressText(), "127.0.0.2");
                       return true;
                     }}),
    [](const ::testing::TestParamInfo<ResetCommand>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reset_target_tests
