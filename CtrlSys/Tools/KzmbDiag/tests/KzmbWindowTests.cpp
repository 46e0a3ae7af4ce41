// The module tool's windows against a scripted module, on Qt's offscreen platform (or in a
// real X display when built for it), with screenshots in the build's screenshot folder.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "KzmbDiag/App/KzmbMainWindow.h"
#include "KzmbDiag/tests/RecordingSink.h"
#include "KzmbDiag/tests/SRecordText.h"
#include "KzmbDiag/tests/ScriptedModule.h"
#include "Platform/Registry/testutils/TempRegistry.h"

namespace {

using namespace lx::kzmbdiag;
using lx::kzmbdiag::testing::RecordingSink;
using lx::kzmbdiag::testing::ScriptedModule;

template <typename W>
W& Child(QWidget& parent, const char* name) {
  W* child = parent.findChild<W*>(name);
  if (child == nullptr) throw std::runtime_error(std::string("no child ") + name);
  return *child;
}

void Screenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(
      QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

void Raise(QWidget& view) {
  auto* frame = qobject_cast<QMdiSubWindow*>(view.parentWidget());
  ASSERT_NE(frame, nullptr);
  frame->showNormal();
  frame->mdiArea()->setActiveSubWindow(frame);
}

void Type(QWidget& view, const char* name, const QString& text) {
  QLineEdit& edit = Child<QLineEdit>(view, name);
  edit.clear();
  QTest::keyClicks(&edit, text);
}

TEST(KzmbWindow, ReadsTheModuleAndItsMemoryAndWritesFlash) {
  lx::testing::TempRegistry registry;
  ScriptedModule module;
  module.software = {{1, 0, true, "MAIN", "B", "", {2, 1, 0, 3}},
                     {2, 0, false, "LOGIC", "", "", {1, 0, 0, 0}}};
  module.ports = {{0, 1, {10, 0, 0, 7}, {255, 255, 0, 0}}};
  for (std::uint32_t i = 0; i < 40; ++i) module.memory[0x100 + i] = static_cast<std::uint8_t>(i);
  RecordingSink sink;
  KzmbMainWindow window(sink);
  window.resize(900, 700);
  EXPECT_EQ(window.ConnectionText(), "None: ");
  ASSERT_TRUE(window.Connect(3, module.Path()));
  EXPECT_EQ(window.ConnectionText(), "COM3: 115200");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  ConfigurationView& config = window.Configuration();
  QTest::mouseClick(&Child<QPushButton>(config, "readAll"), Qt::LeftButton);
  QListWidget& versions = Child<QListWidget>(config, "versions");
  ASSERT_EQ(versions.count(), 2);
  EXPECT_EQ(versions.item(0)->text(), "*    APP0::2.1.0.3, MAIN, Rev:B");
  EXPECT_EQ(Child<QLineEdit>(config, "address").text(), "10.0.0.7");
  EXPECT_EQ(Child<QLineEdit>(config, "mask").text(), "255.255.0.0");
  Screenshot(window, "configuration");

  MemoryView& memory = window.Memory();
  Raise(memory);
  Type(memory, "start", "100");
  Type(memory, "wordCount", "10");
  memory.ReadRange();
  QTableWidget& grid = Child<QTableWidget>(memory, "grid");
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.columnCount(), 4);
  ASSERT_NE(grid.item(2, 1), nullptr);
  EXPECT_EQ(grid.item(2, 1)->text(), "24252627");
  Screenshot(window, "memory");
  // Saved and loaded again, the grid is the same and the word count follows the file.
  const std::string file = (std::filesystem::path(::testing::TempDir()) / "memory.txt").string();
  memory.SaveFile(file);
  Type(memory, "wordCount", "1");
  memory.LoadFile(file);
  EXPECT_EQ(Child<QLineEdit>(memory, "wordCount").text(), "10");
  EXPECT_EQ(grid.item(2, 1)->text(), "24252627");

  FlashView& flash = window.Flash();
  Raise(flash);
  const std::string image = (std::filesystem::path(::testing::TempDir()) / "app.mx").string();
  {
    std::ofstream out(image, std::ios::binary);
    for (std::uint32_t i = 0; i < 3; ++i) {
      out << lx::kzmbdiag::testing::SRecordLine(1, 16 * i, 2, {1, 2}) << "\r\n";
    }
  }
  flash.SetFile(0, QString::fromStdString(image));
  std::vector<std::string> statuses;
  bool shot = false;
  flash.onProgress = [&](const std::string& status, int position, int) {
    statuses.push_back(status);
    if (position == 2 && !shot) {
      shot = true;
      Screenshot(window, "flash-download");
    }
  };
  EXPECT_EQ(flash.WriteFlash(), FlashOutcome::kDone);
  EXPECT_EQ(statuses.back(), "APP0: Exiting Flash Download mode.");
  EXPECT_TRUE(shot);
  EXPECT_EQ(sink.messages, std::vector<std::string>{"KzmbDiag: Flash was successfully written!"});

  EXPECT_TRUE(window.Connect(0, ""));
  EXPECT_EQ(window.ConnectionText(), "None: ");
}

}  // namespace
