// The options sheets through their widgets: what each page shows, how its boxes depend on each
// other, and what OK and Cancel leave in the document and the connections view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/tests/RecordingSink.h"

namespace options_sheet_tests {
namespace {

using namespace lx::omniconfig;

// Runs `step` on the sheet that `open` shows modally, then OK (or Cancel).
void WithSheet(const std::function<void(OptionsSheet&)>& step, bool ok, const std::function<void()>& open) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* sheet = dynamic_cast<OptionsSheet*>(QApplication::activeModalWidget());
    ASSERT_NE(sheet, nullptr);
    seen = true;
    step(*sheet);
    ok ? sheet->accept() : sheet->reject();
  });
  open();
  EXPECT_TRUE(seen);
}

template <class Page>
Page& PageAt(OptionsSheet& sheet, int index) {
  auto* page = dynamic_cast<Page*>(sheet.Pages().widget(index));
  EXPECT_NE(page, nullptr);
  return *page;
}

class OptionsSheets : public ::testing::Test {
 protected:
  // The switches the sheet keeps in the user's settings go back for the windows of later tests.
  void TearDown() override {
    QSettings settings("QUORVEX", "OMNICONFIG");
    settings.remove("SETUP/ViewSWDescription");
    settings.remove("SETUP/UseDefConn");
  }
  RecordingSink m_sink;
  MainWindow m_window{m_sink, false};
};

TEST_F(OptionsSheets, SerialEESettingsShowOnlyWhenAskedForAndOnlyOverEthernet) {
  m_window.show();
  const bool described = m_window.Configuration().ShowsDescription();
  WithSheet(
      [](OptionsSheet& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Configuration Options");
        auto& page = PageAt<ConfigPrefPage>(sheet, 0);
        EXPECT_TRUE(page.SerialEEHeading().isVisibleTo(&page));
        EXPECT_FALSE(page.AdvancedSerialEEBox().isChecked());
        EXPECT_FALSE(page.WriteAllButton().isVisibleTo(&page));
        EXPECT_FALSE(page.AdvancedEthernetBox().isVisibleTo(&page));  // not offered
        (page.AdvancedSerialEEBox()).click();
        ASSERT_TRUE(page.WriteAllButton().isVisibleTo(&page));
        EXPECT_TRUE(page.ChangesOnlyButton().isChecked());
        (page.WriteAllButton()).click();
        (page.DiagnosticBox()).click();
        (page.AutoRefreshBox()).click();
        (page.ViewDescriptionBox()).click();
        std::filesystem::create_directories(LX_SCREENSHOT_DIR);
        EXPECT_TRUE(sheet.grab().save(QString(LX_SCREENSHOT_DIR) + "/configuration-options.png"));
        // Hidden again, the values stay.
        (page.AdvancedSerialEEBox()).click();
        EXPECT_FALSE(page.WriteAllButton().isVisibleTo(&page));
        EXPECT_EQ(page.Settings().serialEEUpdateMode, 1u);
      },
      true, [&] { m_window.ShowConfigurationOptions(); });
  const DocumentOptions& options = m_window.Document().Options();
  EXPECT_EQ(options.serialEEUpdateMode, 1u);
  EXPECT_TRUE(options.diagnosticScreen);
  // The serial EEPROM updates run with what the sheet stored.
  EXPECT_EQ(m_window.Document().SerialEEUpdateMode(), 1u);
  EXPECT_TRUE(m_window.Document().ShowSerialEEWindow());
  EXPECT_FALSE(options.autoRefreshOnNodeChange);
  EXPECT_EQ(m_window.Configuration().ShowsDescription(), !described);
  EXPECT_EQ(m_window.Configuration().Versions().columnCount(), described ? 4 : 5);

  // Over the serial line the section and the advanced Ethernet settings are not there and OK
  // leaves their values; Cancel leaves all.
  m_window.Document().SetEthernetMode(false);
  m_window.Document().SetNewEthernetParameters(true);
  m_window.Document().Options().showAdvancedEthernet = true;
  WithSheet(
      [](OptionsSheet& sheet) {
        auto& page = PageAt<ConfigPrefPage>(sheet, 0);
        EXPECT_FALSE(page.SerialEEHeading().isVisibleTo(&page));
        EXPECT_FALSE(page.AdvancedSerialEEBox().isVisibleTo(&page));
        EXPECT_FALSE(page.AdvancedEthernetBox().isVisibleTo(&page));
        EXPECT_FALSE(page.AdvancedEthernetBox().isChecked());
      },
      true, [&] { m_window.ShowConfigurationOptions(); });
  EXPECT_EQ(options.serialEEUpdateMode, 1u);
  EXPECT_TRUE(options.diagnosticScreen);
  EXPECT_TRUE(options.showAdvancedEthernet);
  WithSheet([](OptionsSheet& sheet) { (PageAt<ConfigPrefPage>(sheet, 0).AutoRefreshBox()).click(); },
            false, [&] { m_window.ShowConfigurationOptions(); });
  EXPECT_FALSE(options.autoRefreshOnNodeChange);
}

TEST_F(OptionsSheets, ConnectionPagesKeepTheirBoxesConsistent) {
  m_window.show();
  WithSheet(
      [](OptionsSheet& sheet) {
        // No router read: neither a machine-control nor a combined router.
        ASSERT_EQ(sheet.Pages().count(), 3);
        EXPECT_EQ(sheet.Pages().tabText(1), "Salvo");
        auto& prefs = PageAt<ConnPrefPage>(sheet, 0);
        (prefs.Box(false, true)).click();  // input decrement
        (prefs.Box(true, true)).click();   // output decrement
        (prefs.Box(false, false)).click(); // input increment
        EXPECT_FALSE(prefs.Box(false, true).isChecked());
        EXPECT_TRUE(prefs.Box(true, true).isChecked());  // the other side untouched
        auto& salvo = PageAt<SalvoPage>(sheet, 1);
        (salvo.SendAllReadsBox()).click();
        EXPECT_TRUE(salvo.ShowWindowBox().isChecked());
        (salvo.ShowWindowBox()).click();
        EXPECT_TRUE(salvo.ShowWindowBox().isChecked());  // cannot go while reads are sent
        auto& other = PageAt<ConnOtherPage>(sheet, 2);
        EXPECT_FALSE(other.FollowBox().isVisibleTo(&other));
      },
      true, [&] { m_window.ShowConnectionOptions(); });
  ConnectionsView& view = m_window.Connections();
  EXPECT_TRUE(view.SendReadsToSalvoAction().isChecked());
  EXPECT_TRUE(view.ShowSalvoAction().isChecked());
  // The window's command opens the view's own sheet: the view steps its numbers as chosen.
  const ConnPrefSettings& prefs = view.Options().prefs;
  EXPECT_TRUE(prefs.inputIncrement && !prefs.inputDecrement && prefs.outputDecrement);
  int optionsItems = 0;
  for (const QAction* action : view.actions()) optionsItems += action->text() == "Options..." ? 1 : 0;
  EXPECT_EQ(optionsItems, 1);
}

TEST(OptionsPages, RecordsOpenAsGiven) {
  ConnPrefPage prefs({false, true, true, false, true});
  EXPECT_TRUE(prefs.Box(false, false).isChecked());  // both set: increment only
  EXPECT_FALSE(prefs.Settings().inputDecrement);
  EXPECT_TRUE(prefs.Box(true, true).isChecked());
  MachineControlPage formats(7);  // no such format: none checked
  for (std::uint32_t f = 0; f < 4; ++f) EXPECT_FALSE(formats.Button(f).isChecked());
  (formats.Button(2)).click();
  EXPECT_EQ(formats.Settings(), 2u);
  SalvoPage salvo({true, false});
  EXPECT_TRUE(salvo.Settings().showSalvoWindow);
  ConnOtherPage other({false, true, false});
  (other.TakeButtonsBox()).click();
  EXPECT_TRUE(other.Settings().followMode);  // hidden, and passed through
  EXPECT_TRUE(other.Settings().showTakeButtons);
}

}  // namespace
}  // namespace options_sheet_tests
