// What the window tests share: screenshots into the build's folder, list rows, widgets by
// object name, the texts a sink was shown, and the emulator's serial side.
#pragma once

#include <QListWidget>
#include <QWidget>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniDiag/tests/DiagRecordingSink.h"

namespace lx::omnidiag {

inline void Screenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(
      QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

inline QStringList Rows(QListWidget& list) {
  QStringList rows;
  for (int i = 0; i < list.count(); ++i) rows << list.item(i)->text();
  return rows;
}

template <typename Widget>
Widget& Child(QWidget& view, const char* name) {
  auto* widget = view.findChild<Widget*>(name);
  if (!widget) throw std::runtime_error(std::string("no widget ") + name);
  return *widget;
}

inline std::vector<std::string> Texts(const RecordingSink& sink) {
  std::vector<std::string> texts;
  for (const auto& message : sink.messages) texts.push_back(message.text);
  return texts;
}

inline std::string SerialPath(const lx::testing::EmulatorProcess& emulator) {
  emulator.WaitForLine("Serial on ");
  for (const std::string& line : emulator.Lines()) {
    if (line.rfind("Serial on ", 0) == 0) return line.substr(10);
  }
  return {};
}

}  // namespace lx::omnidiag
