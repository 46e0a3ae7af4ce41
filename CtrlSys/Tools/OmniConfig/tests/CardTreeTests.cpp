// The docked card tree of the window over a card list file in a folder of the test's own: the
// cards listed, an edit of the file made outside the tool followed, a selected card connected
// and read, and the card dialog's commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/tests/RecordingSink.h"
#include "Platform/Serial/testutils/PtyPair.h"
#include "Utilities/QtHandOver/testing/EventLoopWait.h"

namespace card_tree_tests {
namespace {

using namespace lx::omniconfig;
using lx::testing::EmulatorProcess;
namespace fs = std::filesystem;

fs::path NewFolder() {
  std::string pattern = (fs::temp_directory_path() / "omniconfig-tree-XXXXXX").string();
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

QStringList Labels(QTreeWidgetItem* root) {
  QStringList labels;
  for (int i = 0; i < root->childCount(); ++i) labels << root->child(i)->text(0);
  return labels;
}

class CardTree : public ::testing::Test {
 protected:
  void Write(const std::string& text) {
    std::ofstream(m_folder / "edit.tmp", std::ios::binary) << text;
    fs::rename(m_folder / "edit.tmp", m_folder / kCardListFileName);
  }
  void TearDown() override { fs::remove_all(m_folder); }
  QString Current() {
    QTreeWidgetItem* item = m_window->CardTree().Tree().currentItem();
    return item ? item->text(0) : QString("<none>");
  }
  void Open() {
    m_window = std::make_unique<MainWindow>(m_sink, false, m_folder.string());
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    ASSERT_TRUE(m_window->CardList().Watching());
  }

  // Every card on loopback: nothing but the emulator answers there.
  fs::path m_folder = NewFolder();
  EmulatorProcess m_emulator{{"--product", "96", "1", "1", "64", "1", "64", "0"}};
  RecordingSink m_sink;
  std::unique_ptr<MainWindow> m_window;
};

TEST_F(CardTree, ListsTheFilesCardsFollowsItsEditsAndConnectsTheSelectedCard) {
  Write("127.0.0.3\tZeta\r\n127.0.0.1\tEmulator\r\n127.0.0.2\tAlpha\r\n");
  Open();
  CardTreeBar& tree = m_window->CardTree();
  EXPECT_EQ(tree.Root()->text(0), "Control Cards");
  EXPECT_TRUE(tree.Root()->isExpanded());
  EXPECT_EQ(Labels(tree.Root()), (QStringList{"Alpha (127.0.0.2)", "Emulator (127.0.0.1)", "Zeta (127.0.0.3)"}));
  EXPECT_EQ(Current(), "Alpha (127.0.0.2)");  // the first card, selected at the start
  EXPECT_EQ(m_window->Configuration().AddressEdit().text(), "127.0.0.2");

  // Selecting the emulator's card points the document at it and reads it.
  m_window->Configuration().PortSpin().setValue(m_emulator.Port());
  m_sink.messages.clear();
  tree.Tree().setCurrentItem(tree.ItemOf(0x7F000001));
  EXPECT_EQ(m_window->Document().EthernetAddressText(), "127.0.0.1");
  EXPECT_EQ(m_window->Configuration().ModelText(), "LX8048");
  EXPECT_TRUE(m_sink.messages.empty());
  // The window as the operator sees it: the tree beside the views, tiled.
  m_window->resize(1280, 800);
  QTest::mouseClick(&m_window->Status().ReadButton(), Qt::LeftButton);
  m_window->findChild<QMdiArea*>()->tileSubWindows();
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(m_window->grab().save(QString(LX_SCREENSHOT_DIR) + "/main-window-views.png"));
  // The root changes nothing.
  tree.Tree().setCurrentItem(tree.Root());
  EXPECT_EQ(m_window->Document().EthernetAddressText(), "127.0.0.1");

  // Edited outside the tool: a card added (and selected), one renamed in place, one removed.
  Write("127.0.0.3\tAardvark\r\n127.0.0.1\tEmulator\r\n127.0.0.4\tNew frame\r\n");
  ASSERT_TRUE(lx::testing::EventuallyEqual(
      [&] { return Labels(tree.Root()); },
      QStringList{"Emulator (127.0.0.1)", "New frame (127.0.0.4)", "Aardvark (127.0.0.3)"}, 5000));
  EXPECT_EQ(Current(), "New frame (127.0.0.4)");
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(m_window->grab().save(QString(LX_SCREENSHOT_DIR) + "/card-tree.png"));
}

// The first card is read at the start: a card that does not answer is told over the window,
// once it is shown, not in a box of its own before it.
TEST(CardTreeStart, TheFirstCardsFailedReadIsToldOverTheShownWindow) {
  struct WindowWatchingSink : RecordingSink {
    void Show(const std::string& caption, const std::string& text, MessageIcon icon) override {
      bool shown = false;
      for (QWidget* top : QApplication::topLevelWidgets()) {
        shown |= dynamic_cast<MainWindow*>(top) != nullptr && top->isVisible();
      }
      windowShown.push_back(shown);
      RecordingSink::Show(caption, text, icon);
    }
    std::vector<bool> windowShown;
  } sink;
  const fs::path folder = NewFolder();
  std::ofstream(folder / kCardListFileName, std::ios::binary) << "127.0.0.9\tNobody\r\n";  // nothing listens there
  {
    MainWindow window(sink, false, folder.string());
    EXPECT_TRUE(sink.messages.empty());
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.messages.empty(); }, 5000));
    EXPECT_EQ(window.Document().EthernetAddressText(), "127.0.0.9");
  }
  fs::remove_all(folder);
  EXPECT_EQ(sink.windowShown, std::vector<bool>(sink.windowShown.size(), true));
}

TEST_F(CardTree, CardDialogAddsEditsAndDeletesWithoutAsking) {
  Open();
  CardTreeBar& tree = m_window->CardTree();
  m_window->Document().Options().autoRefreshOnNodeChange = false;  // selections read nothing
  ASSERT_EQ(tree.Root()->childCount(), 0);
  const auto fill = [](const QString& address, const QString& name) {
    QTimer::singleShot(0, [address, name] {
      auto* dialog = dynamic_cast<EditCardDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->AddressEdit().setText(address);
      dialog->NameEdit().setText(name);
      dialog->accept();
    });
  };
  fill("127.0.0.5", "Studio A");
  tree.AddCardCommand();
  EXPECT_EQ(Current(), "Studio A (127.0.0.5)");
  fill("127.0.0.5", "Studio B");
  tree.EditCardCommand(tree.ItemOf(0x7F000005));
  EXPECT_EQ(Labels(tree.Root()), (QStringList{"Studio B (127.0.0.5)"}));
  fill("127.0.0.6", "Studio B");  // a new address: the old node goes, a new one comes
  tree.EditCardCommand(tree.ItemOf(0x7F000005));
  EXPECT_EQ(Labels(tree.Root()), (QStringList{"Studio B (127.0.0.6)"}));
  fill("not.an.address", "x");
  tree.EditCardCommand(tree.ItemOf(0x7F000006));
  EXPECT_EQ(Labels(tree.Root()), (QStringList{"Studio B (127.0.0.6)"}));  // kept
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "\"not.an.address\" is not an IP address.");
  tree.RemoveCardCommand(tree.ItemOf(0x7F000006));
  EXPECT_EQ(tree.Root()->childCount(), 0);
  EXPECT_TRUE(m_sink.questions.empty());
  std::ifstream in(m_folder / kCardListFileName, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
}

TEST_F(CardTree, TheTreeIsForTheEthernetLinkOnly) {
  Open();
  ASSERT_TRUE(m_window->CardTree().isVisible());
  m_window->SetEthernetMode(false);
  EXPECT_FALSE(m_window->CardTree().isVisible());
  m_window->SetEthernetMode(true);
  EXPECT_TRUE(m_window->CardTree().isVisible());
}

// The card read over Ethernet is not the serial link's: switching to the serial line forgets
// it, in the document and in every view, before anything is read there.
TEST_F(CardTree, SwitchingToTheSerialLineForgetsTheEthernetCard) {
  Write("127.0.0.1\tEmulator\r\n");
  Open();
  m_window->Configuration().PortSpin().setValue(m_emulator.Port());
  QTest::mouseClick(&m_window->Configuration().ReadButton(), Qt::LeftButton);
  ASSERT_EQ(m_window->Configuration().ModelText(), "LX8048");
  ASSERT_GT(m_window->Configuration().Versions().rowCount(), 0);
  lx::testing::PtyPair line;  // a line on which nothing has been read
  ASSERT_TRUE(m_window->UseSerial(line.SlavePath(), 9600));
  EXPECT_EQ(m_window->Configuration().IdentityText().toStdString(), "-/-/-");
  EXPECT_EQ(m_window->Configuration().ModelText().toStdString(), "-");
  EXPECT_EQ(m_window->Configuration().Versions().rowCount(), 0);
  EXPECT_EQ(m_window->Document().ProductId(), kNoProductId);
  EXPECT_FALSE(m_window->FrameOf(&m_window->Monitors())->isVisible());
}

}  // namespace
}  // namespace card_tree_tests
