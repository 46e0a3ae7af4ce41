// The flash download view against the emulator program and a real FTP server as the card's
// "RAM0:", through its widgets, with screenshots of the view and its progress window.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/tests/FtpServerProcess.h"
#include "OmniConfig/tests/RecordingSink.h"

namespace {

using namespace lx::omniconfig;
using lx::omniconfig::testing::FtpServerProcess;
using lx::testing::EmulatorProcess;
namespace fs = std::filesystem;

void Save(QWidget& widget, const std::string& name) {
  fs::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

class FlashViewAgainstCard : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    fs::create_directories(m_ram0);
    for (const char* name : {"app0.mx", "pld1.exo"}) {
      std::ofstream image(m_root / name);
      for (int i = 0; i < 20000; ++i) image << "S31500000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEA\n";
    }
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    m_window.Configuration().AddressEdit().setText("127.0.0.1");
    m_window.Configuration().PortSpin().setValue(m_emulator.Port());
    QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
    m_window.Flash().SetFtpTarget({"", m_ftp.Port(), "", ""});
    m_window.Flash().parentWidget()->showMaximized();
  }
  void TearDown() override { fs::remove_all(m_root); }

  fs::path m_root = fs::temp_directory_path() / ("omniconfig-flash-" + std::to_string(::getpid()));
  fs::path m_ram0 = m_root / kCardImageFolder;
  FtpServerProcess m_ftp{(fs::create_directories(m_root), m_root.string())};
  EmulatorProcess m_emulator{{"--ram0", m_ram0.string(), "1", "1", "16", "1", "16", "0"}};
  RecordingSink m_sink;
  MainWindow m_window{m_sink, false, m_root.string()};
};

TEST_F(FlashViewAgainstCard, WritesEveryChosenImageWithProgressThenOffersTheReset) {
  FlashView& view = m_window.Flash();
  m_sink.answerYes = true;
  // Card type 529: APP0 to APP5, then PLD0 to PLD2.
  EXPECT_EQ(view.RowLabel(7).text(), "PLD1 File");
  view.FileEdit(0).setText(QString::fromStdString((m_root / "app0.mx").string()));
  view.FileEdit(7).setText(QString::fromStdString((m_root / "pld1.exo").string()));
  bool sawProgress = false;
  QTimer::singleShot(0, [&] {
    if (QProgressDialog* progress = view.TransferProgressWindow()) {
      sawProgress = progress->isVisible();
      Save(m_window, "flash-view-writing");
      Save(*progress, "flash-progress");
    }
  });
  QTest::mouseClick(&view.WriteButton(), Qt::LeftButton);
  EXPECT_TRUE(sawProgress);
  EXPECT_TRUE(m_emulator.WaitForLine("Writing app0.mx to APP0"));
  EXPECT_TRUE(m_emulator.WaitForLine("Writing pld1.exo to PLD1"));
  EXPECT_TRUE(fs::exists(m_ram0 / "pld1.exo"));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Flash was successfully written!");
  EXPECT_EQ(m_sink.messages[0].icon, MessageIcon::kInformation);
  // The new images start at the card's restart, which is offered once they are all written.
  ASSERT_EQ(m_sink.questions.size(), 1u);
  EXPECT_EQ(m_sink.questions[0].text,
            ResetQuestionFor("The controller must be reset after a software download.\nDo you want to reset now?",
                             "127.0.0.1"));
  EXPECT_TRUE(m_emulator.WaitForLine("Soft reset 0"));
  EXPECT_TRUE(m_window.isEnabled());
  EXPECT_EQ(view.TransferProgressWindow(), nullptr);
  Save(m_window, "flash-view");
}

// A card chosen in the card list while the images go keeps the write on the card it started
// with; the choice is taken once the write has ended.
TEST_F(FlashViewAgainstCard, ACardChosenDuringTheWriteWaitsForIt) {
  FlashView& view = m_window.Flash();
  m_window.Document().Options().autoRefreshOnNodeChange = false;
  view.FileEdit(0).setText(QString::fromStdString((m_root / "app0.mx").string()));
  view.FileEdit(7).setText(QString::fromStdString((m_root / "pld1.exo").string()));
  const std::string started = m_window.Document().EthernetAddressText();
  std::set<std::string> during;
  QTimer sample;
  QObject::connect(&sample, &QTimer::timeout, [&] {
    during.insert(m_window.Document().EthernetAddressText());
  });
  sample.start(1);
  QTimer::singleShot(0, [&] { m_window.CardList().AddCard("127.0.0.2", "Other card"); });
  QTest::mouseClick(&view.WriteButton(), Qt::LeftButton);
  sample.stop();
  EXPECT_EQ(during, std::set<std::string>{started});
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Flash was successfully written!");
  EXPECT_TRUE(QTest::qWaitFor([&] { return m_window.Document().EthernetAddressText() == "127.0.0.2"; }, 3000));
  EXPECT_EQ(m_window.Configuration().AddressEdit().text(), "127.0.0.2");
}

TEST_F(FlashViewAgainstCard, CancelStopsTheTransferAndWritesNothing) {
  FlashView& view = m_window.Flash();
  view.FileEdit(0).setText(QString::fromStdString((m_root / "app0.mx").string()));
  view.FileEdit(1).setText(QString::fromStdString((m_root / "pld1.exo").string()));
  QTimer::singleShot(0, [&] {
    if (QProgressDialog* progress = view.TransferProgressWindow()) progress->cancel();
  });
  QTest::mouseClick(&view.WriteButton(), Qt::LeftButton);
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Transfer cancelled.");
  EXPECT_TRUE(m_sink.questions.empty());
  EXPECT_EQ(m_emulator.CountLines("Recv'd File To Flash", 0u, std::chrono::milliseconds(100)), 0u);
  EXPECT_TRUE(m_window.isEnabled());
  EXPECT_EQ(view.StatusText(), "");
}

TEST_F(FlashViewAgainstCard, NoFileChosenSendsNothing) {
  QTest::mouseClick(&m_window.Flash().WriteButton(), Qt::LeftButton);
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Unable to write flash.\nPlease Select a File to write first.");
}

// With no card chosen the address is unset (all ones, the broadcast address), or 0, which
// reaches this host: nothing goes anywhere, and the one message says why.
TEST_F(FlashViewAgainstCard, NoCardChosenSendsNothing) {
  for (const std::uint32_t address : {CEnetConnection::kNoAddress, htonl(INADDR_ANY)}) {
    SCOPED_TRACE(address);
    m_sink.messages.clear();
    ASSERT_TRUE(m_window.Document().SetEthernetAddress(address, m_emulator.Port()));
    m_window.Flash().FileEdit(0).setText(QString::fromStdString((m_root / "app0.mx").string()));
    QTest::mouseClick(&m_window.Flash().WriteButton(), Qt::LeftButton);
    ASSERT_EQ(m_sink.messages.size(), 1u);
    EXPECT_EQ(m_sink.messages[0].text,
              "Unable to write flash.\nNo card is chosen: choose the card in the card tree or enter its "
              "address first.");
    EXPECT_TRUE(m_sink.questions.empty());
    EXPECT_FALSE(fs::exists(m_ram0 / "app0.mx"));
  }
}

TEST_F(FlashViewAgainstCard, ConfigurationFileKeepsTheChosenFiles) {
  FlashView& view = m_window.Flash();
  view.FileEdit(0).setText("/fw/app0.mx");
  view.FileEdit(8).setText("/fw/pld2.exo");
  const QString path = QString::fromStdString((m_root / "set.flashcfg").string());
  ASSERT_TRUE(view.SaveConfig(path));
  view.FileEdit(0).clear();
  view.FileEdit(8).clear();
  ASSERT_TRUE(view.ReadConfig(path));
  EXPECT_EQ(view.FileEdit(0).text(), "/fw/app0.mx");
  EXPECT_EQ(view.FileEdit(8).text(), "/fw/pld2.exo");
}

}  // namespace
