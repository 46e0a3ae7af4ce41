// The About box names the program with its version; the support box shows its contacts read-only.
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <filesystem>

#include "AboutDialogs.h"

namespace {

using namespace lx::statusdeck;

// The folder is made first because save does not create it. grab renders the widget without it
// being shown.
void Screenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

TEST(AboutDialogs, AboutNamesTheProductAndVersionAndSupportIsReadOnlyLines) {
  // The version is passed in, so the expected line can be written out whole.
  AboutDialog about(kProductName, "4.2.0.17");
  EXPECT_EQ(about.windowTitle(), "About StatusDeck Application");
  EXPECT_EQ(about.VersionLine(), "StatusDeck Application 4.2.0.17");
  Screenshot(about, "about");

  SupportDialog support;
  const QString contacts = support.Contacts();
  EXPECT_FALSE(contacts.isEmpty());
  EXPECT_TRUE(contacts.endsWith("\n\n")) << "an empty line after the last group";
  // findChild gives null when there is no such child, so the box must hold a QPlainTextEdit for
  // this line to run.
  EXPECT_TRUE(support.findChild<QPlainTextEdit*>()->isReadOnly());
  Screenshot(support, "support");
}

}  // namespace
