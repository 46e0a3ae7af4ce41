// What the tests of the panel controls share: a control model on the demo site (see
// ModelTestSupport.h) that records what the controls ask of it, a configuration object read from
// a remote file of the test's own, a host of a button panel that answers from a table, and the
// screenshots every test saves for a reviewer.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LxAppConfigInfo.h"
#include "LxButtonPanel.h"
#include "LxControlModel.h"
#include "ModelTestSupport.h"

namespace kc5300::testing {

inline void SaveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

// The control model, recording the calls by which the controls change it.
class RecordingModel : public CLxControlModel {
 public:
  std::vector<std::string> calls;

  HRESULT SetTakeFlags(std::int32_t flag) override {
    calls.push_back("SetTakeFlags " + std::to_string(flag));
    return CLxControlModel::SetTakeFlags(flag);
  }
  HRESULT SetSourceDeviceID(std::int32_t device) override {
    calls.push_back("SetSourceDeviceID " + std::to_string(device));
    return CLxControlModel::SetSourceDeviceID(device);
  }
  HRESULT SetDestinationDeviceID(std::int32_t device) override {
    calls.push_back("SetDestinationDeviceID " + std::to_string(device));
    return CLxControlModel::SetDestinationDeviceID(device);
  }
  HRESULT ClearAllTakes() override {
    calls.push_back("ClearAllTakes");
    return CLxControlModel::ClearAllTakes();
  }
  HRESULT ClearLevelMap() override {
    calls.push_back("ClearLevelMap");
    return CLxControlModel::ClearLevelMap();
  }
  HRESULT LoadFreeSources() override {
    calls.push_back("LoadFreeSources");
    return CLxControlModel::LoadFreeSources();
  }
  HRESULT LoadPreviousSources() override {
    calls.push_back("LoadPreviousSources");
    return CLxControlModel::LoadPreviousSources();
  }
};

// A model on the demo site with a scripted router control object, in the given model mode.
struct ModelFixture {
  ComPtr<CLxLocalDB> db = DemoLocalDB();
  ComPtr<FakeRouterControl> router = MakeComObject<FakeRouterControl>();
  ComPtr<RecordingModel> model = MakeComObject<RecordingModel>();

  explicit ModelFixture(std::int32_t modelMode = 1) {
    model->SetModelMode(modelMode);
    EXPECT_EQ(model->InitializeControlModel(db.Get(), router.Get(), nullptr, nullptr), S_OK);
  }
};

// A configuration object that has read `lines` as its remote file (after the file's header).
inline ComPtr<CLxAppConfigInfo> ConfigReading(ILxLocalDB6Itf* db, const std::string& lines) {
  const std::filesystem::path remote =
      std::filesystem::temp_directory_path() / ("kc5300-widgets-" + std::to_string(::getpid()) + ".300");
  std::ofstream(remote, std::ios::binary) << "FILE_TYPE KC5300\nVERSION 1.0\n" << lines;
  auto config = MakeComObject<CLxAppConfigInfo>();
  config->SetWarningPresenter([](const std::string& caption, const std::string& text) {
    ADD_FAILURE() << caption << ": " << text;
  });
  config->SetLocalDB(db);
  std::int32_t status = -1;
  config->SetRemoteConfigFilePath(remote.string(), &status);
  EXPECT_EQ(config->InhaleConfiguration(&status), S_OK);
  EXPECT_EQ(status, 0);
  std::filesystem::remove(remote);
  return config;
}

}  // namespace kc5300::testing
