// The screenshot every window and control test saves of what the operator would see, for a
// reviewer: LX_SCREENSHOT_DIR/<name>.png.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <filesystem>
#include <string>

namespace kc5300::testing {

inline void SaveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

}  // namespace kc5300::testing
