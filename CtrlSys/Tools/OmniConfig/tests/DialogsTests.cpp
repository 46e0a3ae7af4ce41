// The About box and the connection settings dialogs, offscreen, with screenshots.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTest>

#include <filesystem>

#include "OmniConfig/App/AboutDialog.h"
#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/tests/RecordingSink.h"

namespace {

using namespace lx::omniconfig;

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

}  // namespace
