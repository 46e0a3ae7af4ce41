// The warnings of the configuration object and the control model as the operator sees them: a
// modal warning box with its caption and an OK button, on the offscreen platform; each box is
// saved as a screenshot and closed as the operator would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "LxAppConfigInfo.h"
#include "LxControlModel.h"

namespace {

namespace fs = std::filesystem;

struct SeenBox {
  std::string caption;
  std::string text;
  bool warningIcon = false;
};

// Runs `show` and closes every warning box it raises with OK, recording what it showed.
std::vector<SeenBox> CloseBoxesOf(const std::function<void()>& show, const std::string& screenshotName) {
  std::vector<SeenBox> seen;
  QTimer closer;
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    seen.push_back({box->windowTitle().toStdString(), box->text().toStdString(), box->icon() == QMessageBox::Warning});
    fs::create_directories(LX_SCREENSHOT_DIR);
    box->grab().save(QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + screenshotName + "-" +
                                            std::to_string(seen.size()) + ".png"));
    box->button(QMessageBox::Ok)->click();
  });
  closer.start();
  show();
  return seen;
}

TEST(WarningBox, BadConfigurationLinesAreShownOneBoxEach) {
  const fs::path remote = fs::temp_directory_path() / ("kc5300-box-" + std::to_string(::getpid()) + ".300");
  std::ofstream(remote) << "VERSION 1.0\nFILE_TYPE KC5301\n";
  auto config = MakeComObject<CLxAppConfigInfo>();
  std::int32_t status = -1;
  config->SetRemoteConfigFilePath(remote.string(), &status);
  const std::vector<SeenBox> seen =
      CloseBoxesOf([&] { ASSERT_EQ(config->InhaleConfiguration(&status), S_OK); }, "remote-config-error");
  fs::remove(remote);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].caption, "Remote Config File Error");
  EXPECT_EQ(seen[0].text, "Found tag VERSION, expected FILE_TYPE");
  EXPECT_EQ(seen[1].text, "Invalid File Type");
  EXPECT_TRUE(seen[0].warningIcon);
}

TEST(WarningBox, AModelWithoutRouterControlSaysSo) {
  auto model = MakeComObject<CLxControlModel>();
  const std::vector<SeenBox> seen = CloseBoxesOf(
      [&] { ASSERT_EQ(model->InitializeControlModel(nullptr, nullptr, nullptr, nullptr), S_OK); }, "control-model-error");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].caption, "Control Model Error");
  EXPECT_EQ(seen[0].text, "Cannot establish connection with Router Control");
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
