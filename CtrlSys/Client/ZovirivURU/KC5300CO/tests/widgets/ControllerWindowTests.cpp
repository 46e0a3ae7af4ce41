// A window of panel controls in a real X display (Xvfb) against the run command's controller on
// the demo site, through the client protocol (root only: the controller runs in a network
// namespace of the test's own): the operator picks a destination and a source on the device
// panel, clicks Take, and the tally status shows the new source once the controller reports it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <chrono>

#include "ControllerClientFixture.h"
#include "LxNotifyMgrObj/LxNotifyMgr.h"
#include "LxNotifyMgrObj/LxNotifyShims.h"
#include "NewDevPanel.h"
#include "RealDisplayMain.h"
#include "TallyStatus.h"
#include "UiHandOver.h"
#include "WidgetTestSupport.h"

namespace {

using namespace std::chrono_literals;
using kc5300::testing::ConfigReading;
using kc5300::testing::SaveScreenshot;

constexpr std::int32_t kMon = 2;  // category index of the destinations DST01 to DST16
constexpr int kWaitMs = 20000;

// The host's notification source for its controls: the client protocol calls its sinks on the
// protocol's own thread, and the controls live on the user-interface thread, so every event is
// handed over to that thread.
class UiThreadNotifySource : public kc5300::testing::ForwardingNotifySource {
 public:
  UiThreadNotifySource(ILxDevNotifySource2Itf* client, lx::client::UiHandOver& handOver)
      : ForwardingNotifySource(client), m_handOver(handOver) {}

 protected:
  void Forward(const std::vector<LxDevNotifyData>& records) override {
    ComPtr<UiThreadNotifySource> self(this);
    m_handOver.Post([self, records] { self->DeliverToSink(records); });
  }

 private:
  lx::client::UiHandOver& m_handOver;
};

class ControlsAgainstTheRunningController : public kc5300::testing::ControllerClientFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConnectToController());
    if (IsSkipped()) return;
    notify = MakeComObject<UiThreadNotifySource>(static_cast<ILxDevNotifySource2Itf*>(client.get()), handOver);
    // As the operator client: the notification manager is the one sink of the hand-over and the
    // source of every control and the model, each registering what it needs.
    manager = MakeComObject<CLxNotifyMgr>();
    const ComPtr<ILxDevNotifyShim2Itf> shim = MakeComObject<CLxDllDevNotifyShim>();
    manager->SetDevNotifyShim(shim.Get());
    manager->SetNotifySource(static_cast<ILxDevNotifySource2Itf*>(notify.Get()), 1);
    model = MakeComObject<CLxControlModel>();
    model->SetTakeMode(tmLxAutomatic);
    model->SetModelMode(1);
    ASSERT_EQ(model->InitializeControlModel(db.Get(), client.get(), nullptr,
                                            static_cast<ILxDevNotifySource2Itf*>(manager.Get())),
              S_OK);
  }

  void TearDown() override {
    window.reset();
    model = nullptr;
    if (manager) {
      manager->SetNotifySource(nullptr, 1);
      manager->SetDevNotifyShim(nullptr);
    }
    manager = nullptr;
    notify = nullptr;
    ControllerClientFixture::TearDown();
  }

  lx::client::UiHandOver handOver{"controls", {}};  // built on the user-interface thread
  ComPtr<UiThreadNotifySource> notify;
  ComPtr<CLxNotifyMgr> manager;
  ComPtr<CLxControlModel> model;
  std::unique_ptr<QWidget> window;
};

TEST_F(ControlsAgainstTheRunningController, ATakeByClicking) {
  window = std::make_unique<QWidget>();
  window->setWindowTitle("LX4000 panel controls");
  auto* devices = new CNewDevPanel(window.get());
  auto* tally = new CTallyStatus(window.get());
  auto* take = new QPushButton("Take", window.get());
  tally->move(devices->width() + 8, 0);
  take->setGeometry(0, devices->height() + 8, 120, 40);
  window->resize(tally->x() + tally->width(), std::max(tally->height(), take->y() + take->height()));
  QObject::connect(take, &QPushButton::clicked, [this] {
    LxStatus status = sLxFailed;
    model->TakeSourceToDestination(&status);
  });
  const ComPtr<CLxAppConfigInfo> config = ConfigReading(db.Get(), "");
  ASSERT_EQ(devices->SetConfigObj(config.Get()), S_OK);
  ASSERT_EQ(devices->SetLocalDB(db.Get()), S_OK);
  ASSERT_EQ(devices->SetControlModel(model.Get()), S_OK);
  ASSERT_EQ(tally->SetConfigObj(config.Get()), S_OK);
  ASSERT_EQ(tally->SetLocalDB(db.Get()), S_OK);
  ASSERT_EQ(tally->SetNotifySource(static_cast<ILxDevNotifySource2Itf*>(manager.Get())), S_OK);
  ASSERT_EQ(tally->SetControlModel(model.Get()), S_OK);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  // DST10 (the tenth of MON) as destination, then SRC05 (the fifth of CAM) as source.
  model->SetDestinationCategoryIndex(kMon);
  model->SetDeviceSelectionMode(2);
  QTest::mouseClick(devices->ButtonPanel().RealButton(9), Qt::LeftButton);
  ASSERT_EQ(tally->DestinationTitle(), "Destination: DST10");
  model->SetDeviceSelectionMode(1);
  QTest::mouseClick(devices->ButtonPanel().RealButton(4), Qt::LeftButton);
  ASSERT_EQ(tally->PresetPanel().RealButton(0)->GetLabel(), "SRC05");
  QTest::mouseClick(take, Qt::LeftButton);

  EXPECT_TRUE(QTest::qWaitFor([&] { return tally->StatusPanel().RealButton(0)->GetLabel() == "SRC05"; }, kWaitMs))
      << "the tally shows " << tally->StatusPanel().RealButton(0)->GetLabel().toStdString();
  EXPECT_EQ(tally->PresetPanel().RealButton(0)->GetLabel(), "") << "the completed take's presets are cleared";
  SaveScreenshot(*window, "controls-after-take");

  std::vector<LxDevDstXPTInfo> routed;
  LxStatus status = sLxFailed;
  ASSERT_EQ(client->GetXPTForDsts({{42, 1}}, &routed, &status), S_OK);
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].lSrcDevID, 5);
}

}  // namespace

int main(int argc, char** argv) { return kc5300::testing::RunTestsInARealDisplay(argc, argv); }
