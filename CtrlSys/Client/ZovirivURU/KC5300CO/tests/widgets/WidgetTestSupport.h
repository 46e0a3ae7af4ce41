// What the tests of the panel controls share: a control model on the demo site (see
// ModelTestSupport.h) that records what the controls ask of it, a configuration object read from
// a remote file of the test's own, a host of a button panel that answers from a table, and the
// screenshots every test saves for a reviewer.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <string>
#include <vector>

#include "ButtonTextFit.h"
#include "Screenshot.h"
#include "LxAppConfigInfo.h"
#include "LxButtonPanel.h"
#include "LxControlModel.h"
#include "ModelTestSupport.h"

namespace kc5300::testing {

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
  HRESULT ClearDestinationLevels(std::int32_t device, const std::vector<std::int32_t>& levels) override {
    std::string call = "ClearDestinationLevels " + std::to_string(device);
    for (std::int32_t level : levels) call += " " + std::to_string(level);
    calls.push_back(call);
    return CLxControlModel::ClearDestinationLevels(device, levels);
  }
  HRESULT MapLevels(std::int32_t fallback, std::int32_t sourceLevel, std::int32_t destinationLevel) override {
    calls.push_back("MapLevels " + std::to_string(fallback) + " " + std::to_string(sourceLevel) + " " +
                    std::to_string(destinationLevel));
    return CLxControlModel::MapLevels(fallback, sourceLevel, destinationLevel);
  }
  HRESULT LoadPreviousSources() override {
    calls.push_back("LoadPreviousSources");
    return CLxControlModel::LoadPreviousSources();
  }
};

// The routers as a tally control sees them: the crosspoint and the lock state of each
// (device, level), success for all; what is not scripted is unrouted and released.
class TallyRouterControl : public FakeRouterControl {
 public:
  std::map<std::pair<std::int32_t, std::int32_t>, LxDevDstXPTInfo> crosspoints;  // by destination, level
  std::map<std::pair<std::int32_t, std::int32_t>, LxLPR> locks;                 // by device, level

  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>& requests, std::vector<LxDevDstXPTInfo>* info,
                        LxStatus* overall) override {
    info->clear();
    for (const LxDevIDAndVLID& r : requests) {
      const auto found = crosspoints.find({r.lDevID, r.lVLID});
      info->push_back(found == crosspoints.end() ? LxDevDstXPTInfo{-1, -1, sLxSuccess} : found->second);
    }
    *overall = sLxSuccess;
    return S_OK;
  }
  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>& requests, std::vector<LxLPRInfo>* info,
                             LxStatus* overall) override {
    info->clear();
    for (const LxLockProtectRequest& r : requests) {
      const auto found = locks.find({r.lDevID, r.lVLID});
      info->push_back({found == locks.end() ? LxLPR{lprLxRelease, 0} : found->second, sLxSuccess});
    }
    *overall = sLxSuccess;
    return S_OK;
  }
};

// The device notification source: keeps what each sink registered, so that a test can notify.
class FakeNotifySource : public ComObject<ILxDevNotifySource2Itf> {
 public:
  ComPtr<ILxDevNotifySink2Itf> sink;
  std::set<std::pair<std::int32_t, LxDevNotifyCriteria>> registered;
  int cancels = 0;

  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* s, const std::vector<DevNotifyRequest>& requests,
                            LxStatus* status) override {
    sink = s;
    for (const DevNotifyRequest& r : requests) registered.insert({r.lDevID, r.eCriteria});
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>& requests,
                              LxStatus* status) override {
    for (const DevNotifyRequest& r : requests) registered.erase({r.lDevID, r.eCriteria});
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf*, LxStatus* status) override {
    ++cancels;
    registered.clear();
    *status = sLxSuccess;
    return S_OK;
  }
  void Notify(const std::vector<LxDevNotifyData>& records) {
    LxStatus status = sLxFailed;
    ASSERT_TRUE(sink);
    ASSERT_EQ(sink->DevNotifyEvent(records, &status), S_OK);
  }
};

// A model on the demo site with a scripted router control object, in the given model mode.
struct ModelFixture {
  ComPtr<CLxLocalDB> db = DemoLocalDB();
  ComPtr<TallyRouterControl> router = MakeComObject<TallyRouterControl>();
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

// The labels of a panel's first `count` buttons.
inline std::vector<std::string> Labels(CLxButtonPanel& panel, int count) {
  std::vector<std::string> labels;
  for (int i = 0; i < count; ++i) labels.push_back(panel.RealButton(i)->GetLabel().toStdString());
  return labels;
}

// The first `count` buttons of a panel: the label of one in use ("-" otherwise), "*" marking the
// selected and "~" the disabled ones.
inline std::vector<std::string> Shown(CLxButtonPanel& panel, int count) {
  std::vector<std::string> shown;
  for (int i = 0; i < count; ++i) {
    const CSBPButton& b = *panel.RealButton(i);
    shown.push_back(
        !b.IsInUse() ? "-" : b.GetLabel().toStdString() + (b.IsSelected() ? "*" : "") + (b.IsEnabled() ? "" : "~"));
  }
  return shown;
}

// A panel control of the given size (its default without one), shown and handed the
// configuration, the database and the model, in that order.
template <class Control>
struct ControlFixture : ModelFixture {
  Control control;
  ControlFixture(const std::string& config, std::int32_t modelMode, QSize size = {}) : ModelFixture(modelMode) {
    if (size.isValid()) control.resize(size);
    control.show();
    EXPECT_EQ(control.SetConfigObj(ConfigReading(db.Get(), config).Get()), S_OK);
    EXPECT_EQ(control.SetLocalDB(db.Get()), S_OK);
    EXPECT_EQ(control.SetControlModel(model.Get()), S_OK);
    EXPECT_TRUE(control.IsCreated());
    model->calls.clear();
  }
  CLxButtonPanel& Buttons() { return control.ButtonPanel(); }
  void Press(int real) { QTest::mouseClick(Buttons().RealButton(real), Qt::LeftButton); }
};

}  // namespace kc5300::testing
