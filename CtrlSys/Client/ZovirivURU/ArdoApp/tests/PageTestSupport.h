// What the page tests share: the operator's boxes recorded instead of shown (RecordedDialogs.h),
// a folder of the test's own, and the screenshots a reviewer looks at. The pages run on the demo site's local
// database object (see the control library's ModelTestSupport.h) with a configuration object
// read from lines of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "RecordedDialogs.h"
#include "WidgetTestSupport.h"

namespace ardo::testing {

using kc5300::testing::ConfigReading;
using kc5300::testing::DemoLocalDB;
using kc5300::testing::SaveScreenshot;

// A fresh folder, ending in '/', removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ardo-test.XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    path = pattern + "/";
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path); }
  std::string path;
};

inline void ShowPage(QWidget& page) {
  page.resize(page.sizeHint());
  page.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
}

}  // namespace ardo::testing
