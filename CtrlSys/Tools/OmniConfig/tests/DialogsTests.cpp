// The About box and the connection settings dialogs, offscreen, with screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QTest>

#include <filesystem>
#include <functional>

#include <arpa/inet.h>

#include <fstream>

#include "OmniConfig/App/AboutDialog.h"
#include "OmniConfig/App/OptionsSheet.h"
#include "OmniConfig/App/ConnectionSettingsDialogs.h"
#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/App/QtMessageSink.h"
#include "OmniConfig/tests/RecordingSink.h"
#include "Platform/Serial/testutils/PtyPair.h"

namespace {

using namespace lx::omniconfig;

// Drives the help boxes, the options sheet and the connection settings dialogs as real Qt widgets,
// and checks what they show and what they leave in the document. The settings dialogs and the
// About box are shown and handled directly. For a modal box a zero timer is set first, because the
// call that opens it returns only once it is closed; the timer's lambda then inspects and closes
// the box from inside that nested event loop. Messages go to a recording sink, except where the
// message box itself is checked. A screenshot that cannot be saved fails its test.
void Screenshot(QWidget& widget, const QString& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(QString(LX_SCREENSHOT_DIR) + "/" + name + ".png"));
}

TEST(AboutBox, ShowsTheProgramsOwnVersionInformation) {
  RecordingSink sink;
  MainWindow window(sink, false);
  const ProgramTexts& texts = window.Texts();
  EXPECT_EQ(texts.productName, "OmniConfig");
  EXPECT_EQ(texts.fileVersion, "4.3.0.12");  // blanks gone, commas made points
  EXPECT_EQ(texts.companyName, "Quorvex");

  AboutDialog about(texts, &window);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  EXPECT_EQ(about.windowTitle(), "About OmniConfig");
  EXPECT_EQ(about.ProductText(), "OmniConfig Version 4.3");
  EXPECT_EQ(about.LegalText(), "Copyright (C) Quorvex. All rights reserved.");
  EXPECT_EQ(about.CompanyText(), "Quorvex");
  Screenshot(about, "about-box");

  // The Help menu offers it.
  bool offered = false;
  for (QAction* menu : window.menuBar()->actions()) {
    if (menu->text() != "&Help") continue;
    for (QAction* a : menu->menu()->actions()) offered |= a->text() == "&About OmniConfig...";
  }
  EXPECT_TRUE(offered);
}

TEST(TechnicalSupportBox, TheHelpMenuShowsTheContactMadeAtStartUp) {
  RecordingSink sink;
  MainWindow window(sink, false);
  QAction* support = nullptr;
  for (QAction* menu : window.menuBar()->actions()) {
    if (menu->text() != "&Help") continue;
    for (QAction* a : menu->menu()->actions()) {
      if (a->text() == "&Obtaining Technical Support...") support = a;
    }
  }
  ASSERT_NE(support, nullptr);
  // The box is modal: look at it once it is up, then close it.
  QString contact;
  // Must be set before the trigger below, which blocks while the box is up. If another widget is
  // modal, or none, the contact stays empty and the checks after the trigger fail.
  QTimer::singleShot(0, [&] {
    auto* box = dynamic_cast<TechnicalSupportDialog*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    contact = box->Contact();
    EXPECT_EQ(box->windowTitle(), "Obtaining Technical Support");
    EXPECT_EQ(box->parentWidget(), &window);
    Screenshot(*box, "technical-support");
    box->accept();
  });
  support->trigger();
  EXPECT_TRUE(contact.startsWith("Quorvex technical support\n"));
  EXPECT_TRUE(contact.contains("the OmniConfig version shown in the About box"));
}

// Help "OmniConfig Help" opens the page installed with the tool; a page the desktop does not
// open is told with its path, in the box the operator sees.
TEST(HelpPage, OpensTheInstalledPageAndTellsOneThatCannotBeOpened) {
  // The sink that shows real boxes, since the second half of the test reads the text of the one on
  // the screen.
  QtMessageSink boxes;
  MainWindow window(boxes, false);
  QList<QUrl> asked;
  bool opens = true;
  // Stands in for the desktop: it notes the address asked for and returns `opens`. The flag is
  // captured by reference, so changing it later makes the same window meet a failure.
  window.AnswerHelpPage([&](const QUrl& url) {
    asked << url;
    return opens;
  });
  QAction* help = nullptr;
  for (QAction* menu : window.menuBar()->actions()) {
    // The help page is the first entry of the menu; value(0) gives null for an empty menu, which
    // the assertion below catches.
    if (menu->text() == "&Help") help = menu->menu()->actions().value(0);
  }
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->text(), "OmniConfig Help");
  help->trigger();
  ASSERT_EQ(asked.size(), 1);
  const std::filesystem::path page = asked[0].toLocalFile().toStdString();
  EXPECT_EQ(page.filename(), "index.html");
  EXPECT_EQ(page.parent_path().filename(), "OmniConfig Help");
  // Reading the page shows that it exists where the tool looks: a missing file gives an empty
  // text, without the title.
  std::ifstream in(page);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<title>OmniConfig Help</title>"), std::string::npos) << page;

  opens = false;
  QString told;
  QTimer::singleShot(0, [&] {
    auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    told = box->text();
    Screenshot(*box, "help-page-not-opened");
    box->accept();
  });
  help->trigger();
  EXPECT_EQ(told.toStdString(),
            "An error occured. Please browse " + page.string() + " manually from your Internet Browser!");
}

// Runs `edit` on the page of the configuration options sheet that `open` shows, then OK or
// Cancel.
void WithConfigurationOptions(const std::function<void(ConfigPrefPage&)>& edit,
                              bool ok, const std::function<void()>& open) {
  // An assertion that fails inside the lambda leaves the lambda only, not this function. The flag
  // therefore tells at the end whether the sheet and its page were really found and edited.
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* sheet = dynamic_cast<OptionsSheet*>(QApplication::activeModalWidget());
    ASSERT_NE(sheet, nullptr);
    auto* page = dynamic_cast<ConfigPrefPage*>(sheet->Pages().widget(0));
    ASSERT_NE(page, nullptr);
    seen = true;
    edit(*page);
    ok ? sheet->accept() : sheet->reject();
  });
  open();
  EXPECT_TRUE(seen);
}

TEST(ConfigurationOptions, TheSerialEEUpdateOptionsBehindTheirAdvancedBox) {
  RecordingSink sink;
  MainWindow window(sink, false);
  RouterConfigDoc& doc = window.Document();
  const auto open = [&] { window.Configuration().OpenOptions(); };
  WithConfigurationOptions(
      [](ConfigPrefPage& page) {
        // isVisibleTo asks whether the box would show if the page did, so the answer comes from
        // the advanced box and not from the state of the window.
        EXPECT_FALSE(page.AdvancedSerialEEBox().isChecked());
        EXPECT_FALSE(page.DiagnosticBox().isVisibleTo(&page));
        page.AdvancedSerialEEBox().click();
        ASSERT_TRUE(page.DiagnosticBox().isVisibleTo(&page));
        EXPECT_TRUE(page.ChangesOnlyButton().isChecked());
        page.DiagnosticBox().click();
        page.WriteAllButton().click();
        Screenshot(*page.window(), "configuration-options");
      },
      true, open);
  // Both values were clicked on the page and reach the document through OK.
  EXPECT_TRUE(doc.ShowSerialEEWindow());
  EXPECT_EQ(doc.SerialEEUpdateMode(), kSerialEEWriteAll);

  // Each time hidden again; Cancel keeps what there was.
  WithConfigurationOptions(
      [](ConfigPrefPage& page) {
        EXPECT_FALSE(page.AdvancedSerialEEBox().isChecked());
        EXPECT_TRUE(page.DiagnosticBox().isChecked());  // kept, though hidden
        page.AdvancedSerialEEBox().click();
        page.ChangesOnlyButton().click();
      },
      false, open);
  // "Changes only" was clicked before Cancel, so the old mode shows that the click was dropped.
  EXPECT_EQ(doc.SerialEEUpdateMode(), kSerialEEWriteAll);

  // On the serial line the section is not offered and OK takes nothing of it.
  doc.SetEthernetMode(false);
  WithConfigurationOptions(
      [](ConfigPrefPage& page) {
        EXPECT_FALSE(page.AdvancedSerialEEBox().isVisibleTo(&page));
        // The box starts checked, so this click clears it although it is hidden. Had OK taken it
        // over, the document's flag below would be false.
        page.DiagnosticBox().click();
      },
      true, open);
  EXPECT_TRUE(doc.ShowSerialEEWindow());
}

std::string LogPath(const std::string& name) {
  const std::string folder = std::string(LX_SCREENSHOT_DIR) + "/logs";
  std::filesystem::create_directories(folder);
  // Removes the log of an earlier run, so that a first line found later was written by this one.
  std::filesystem::remove(folder + "/" + name);
  return folder + "/" + name;
}

// Gives an empty string when the file is missing or empty, which then fails the comparison at the
// caller.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Each test gets a fresh fixture, so the recorded messages start empty. The sink and the busy
// recorder are declared before the document because its constructor takes them.
class SettingsDialogs : public ::testing::Test {
 protected:
  RecordingSink m_sink;
  RecordingBusy m_busy;
  RouterConfigDoc m_doc{m_sink, m_busy, "OmniConfig"};
};

TEST_F(SettingsDialogs, SerialLineReopenedAtTheChosenRateWithItsTrafficLog) {
  lx::testing::PtyPair line;
  ASSERT_TRUE(m_doc.OpenSerial(line.SlavePath(), 9600));
  const std::string log = LogPath("serial.log");
  int asked = 0;
  // Takes the place of the file chooser: it counts the questions and answers with the log path.
  SerialSettingsDialog dialog(m_doc, line.SlavePath(), 9600, [&](QWidget*) {
    ++asked;
    return QString::fromStdString(log);
  });
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // "none", COM1 to COM16, and the open line, which is no COM port.
  ASSERT_EQ(dialog.PortList().count(), 18);
  EXPECT_EQ(dialog.PortList().itemText(1), "COM1");
  EXPECT_EQ(dialog.PortList().currentText().toStdString(), line.SlavePath());
  EXPECT_EQ(dialog.BaudList().currentText(), "9600");
  EXPECT_FALSE(dialog.LogCheck().isChecked());

  dialog.BaudList().setCurrentText("38400");
  QTest::mouseClick(&dialog.LogCheck(), Qt::LeftButton);
  // Already 1 before OK: the file is asked for when the box is clicked.
  EXPECT_EQ(asked, 1);
  Screenshot(dialog, "serial-settings");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Baud(), 38400u);
  // The dialog and the open connection must agree: OK moved the line from 9600 to 38400.
  EXPECT_EQ(m_doc.SerialConnection().GetBaud(), 38400u);
  EXPECT_TRUE(m_doc.IsSerialOpen());
  EXPECT_TRUE(m_doc.SerialConnection().IsLogging());
  // rfind from position 0 tests for a prefix; the rest of the line is left unchecked.
  EXPECT_EQ(FirstLine(log).rfind("Log file started: ", 0), 0u);
  EXPECT_TRUE(m_sink.messages.empty());

  // "none" closes the line and an unchecked box ends the log.
  SerialSettingsDialog again(m_doc, line.SlavePath(), 38400, [&](QWidget*) { return QString(); });
  EXPECT_TRUE(again.LogCheck().isChecked());
  // Index 0 is "none", as COM1 is at index 1.
  again.PortList().setCurrentIndex(0);
  again.LogCheck().setChecked(false);
  again.accept();
  EXPECT_FALSE(m_doc.IsSerialOpen());
  EXPECT_EQ(again.Device(), "");
  EXPECT_FALSE(m_doc.SerialConnection().IsLogging());
}

TEST_F(SettingsDialogs, APortThatDoesNotOpenKeepsTheDialogOpen) {
  // COM16 stands for /dev/ttyS15, one number lower. Where that device exists the port might open,
  // and the failure could not be tested.
  if (std::filesystem::exists("/dev/ttyS15")) GTEST_SKIP() << "this machine has a COM16";
  SerialSettingsDialog dialog(m_doc, "", 9600, [](QWidget*) { return QString(); });
  EXPECT_EQ(dialog.PortList().currentText(), "none");
  dialog.show();
  dialog.PortList().setCurrentText("COM16");
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Could not open COM port.");
  EXPECT_EQ(dialog.PortList().currentText(), "none");  // the line as it is
}

TEST_F(SettingsDialogs, TheCardsAddressAndALogFileThatCannotBeMade) {
  // The document keeps the address in network byte order, hence htonl: 0x7F000001 is 127.0.0.1. It
  // is set before the dialog is made, which shows it in its edit field.
  m_doc.SetEthernetAddress(htonl(0x7F000001), 5194);
  // The folder of this path does not exist, so the log cannot be started.
  EthernetSettingsDialog dialog(m_doc, [](QWidget*) { return QString("/nonexistent/folder/x.log"); });
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.AddressEdit().text(), "127.0.0.1");
  dialog.AddressEdit().setText("10.1.2.3");
  QTest::mouseClick(&dialog.LogCheck(), Qt::LeftButton);
  Screenshot(dialog, "ethernet-settings");
  dialog.accept();
  // The address is the card's now; the log could not start, so the dialog stays.
  EXPECT_EQ(m_doc.EthernetAddress(), htonl(0x0A010203));
  EXPECT_EQ(m_doc.EthernetPort(), 5194);
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Could not open file.");
  EXPECT_FALSE(dialog.LogCheck().isChecked());
  EXPECT_TRUE(dialog.isVisible());

  dialog.AddressEdit().setText("10.1.2");
  dialog.accept();
  EXPECT_EQ(m_sink.messages.back().text, "The IP address is not valid.");
  EXPECT_EQ(m_doc.EthernetAddress(), htonl(0x0A010203));
  // The failed log left its box unchecked, so this OK has only the address to apply and the dialog
  // can close.
  dialog.AddressEdit().setText("10.9.9.9");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(m_doc.EthernetAddress(), htonl(0x0A090909));
}

}  // namespace
