// The control model and the configuration object against the run command's controller on the
// demo site, through the client protocol (port 9193) as an operator client reaches it (root
// only: the controller runs in a network namespace of the test's own): a take and its
// notification, a lock by another user, the remote configuration file fetched from the
// controller, and the controller stopped and started again under the model.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "LxAppConfigInfo.h"
#include "LxControlModel.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "ModelTestSupport.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "ControllerClientFixture.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace {

using namespace std::chrono_literals;
using kc5300::testing::RecordingListener;
using kc5300::testing::StatusMessage;

constexpr std::int32_t kVideo = 1;
constexpr std::int32_t kSource = 5;       // SRC05
constexpr std::int32_t kDestination = 42; // DST10, on every level
constexpr std::int32_t kOtherUser = 2;    // OPERATOR; this workstation's user is ADMIN (1)
constexpr auto kLimit = 20s;

// Crosspoint notifications as the client protocol delivers them, on its own thread.
class CrosspointSink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& data, LxStatus* status) override {
    std::lock_guard lock(m_lock);
    m_seen.insert(m_seen.end(), data.begin(), data.end());
    m_changed.notify_all();
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }
  // Whether `source` was reported on the video level of `destination` within the limit.
  bool WaitFor(std::int32_t destination, std::int32_t source) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, kLimit, [&] {
      for (const LxDevNotifyData& d : m_seen) {
        if (d.oNotifyRequest.eCriteria == dncLxXPT && d.lDstDevID == destination && d.lDstVLID == kVideo &&
            d.lSrcDevID == source) {
          return true;
        }
      }
      return false;
    });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LxDevNotifyData> m_seen;
};

class ModelAgainstTheRunningController : public kc5300::testing::ControllerClientFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConnectToController());
    if (IsSkipped()) return;
    listener = MakeComObject<RecordingListener>();
    model = MakeComObject<CLxControlModel>();
    model->SetTakeMode(tmLxAutomatic);
    model->SetModelMode(1);
    notify = MakeComObject<kc5300::testing::HeldNotifySource>(static_cast<ILxDevNotifySource2Itf*>(client.get()));
    ASSERT_EQ(model->InitializeControlModel(db.Get(), client.get(), nullptr,
                                            static_cast<ILxDevNotifySource2Itf*>(notify.Get())), S_OK);
    model->AddListener(listener.Get());
  }

  void TearDown() override {
    model = nullptr;  // cancels its registrations at the held source first
    notify = nullptr;
    ControllerClientFixture::TearDown();
  }

  // Selects the source for the destination and takes; the take's overall status.
  LxStatus Take(std::int32_t source) {
    EXPECT_EQ(model->SetSourceDeviceID(source), S_OK);
    EXPECT_EQ(model->SetDestinationDeviceID(kDestination), S_OK);
    notify->DeliverHeld();  // what came in since the last take, on the model's thread
    listener->Clear();
    LxStatus status = sLxFailed;
    model->TakeSourceToDestination(&status);
    return status;
  }

  ComPtr<kc5300::testing::HeldNotifySource> notify;
  ComPtr<RecordingListener> listener;
  ComPtr<CLxControlModel> model;
};

TEST_F(ModelAgainstTheRunningController, TakeNotificationAndAnotherUsersLock) {
  auto sink = MakeComObject<CrosspointSink>();
  // The client does not hold its sinks: this one is cancelled before it goes, however the test
  // ends, so that a late notification never reaches it.
  struct CancelledAtTheEnd {
    CEECPProtocolClient& client;
    CrosspointSink* sink;
    ~CancelledAtTheEnd() {
      LxStatus cancelled = sLxFailed;
      client.DevCancelNotify(sink, &cancelled);
    }
  } cancel{*client, sink.Get()};
  LxStatus status = sLxFailed;
  ASSERT_EQ(client->DevRegisterNotify(sink.Get(), {{kDestination, dncLxXPT}}, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);

  EXPECT_EQ(Take(kSource), sLxSuccess);
  EXPECT_EQ(listener->messages, (std::vector<StatusMessage>{{sLxSuccess, "", cmmtLxStatusMsg}}));
  EXPECT_TRUE(sink->WaitFor(kDestination, kSource)) << "no crosspoint notification of the take";

  // Another operator locks the destination's video level: the model shows his lock, and its own
  // take of that level is refused and explained.
  CEECPProtocolClient other(kLoopback);
  std::vector<LxStatus> statuses;
  ASSERT_EQ(other.SetLockProtect(kOtherUser, {{kDestination, kVideo, lprLxLock, ddLxDestination}}, &statuses, &status),
            S_OK);
  ASSERT_EQ(status, sLxSuccess);
  std::vector<LxLPRInfo> locks;
  ASSERT_EQ(model->GetLockProtectInfo({{kDestination, kVideo, ddLxDestination}}, &locks, &status), S_OK);
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].oLPR.eState, lprLxLock);
  EXPECT_EQ(locks[0].oLPR.lUserID, kOtherUser);

  EXPECT_NE(Take(kSource + 1), sLxSuccess);
  ASSERT_FALSE(listener->messages.empty());
  EXPECT_EQ(listener->messages.front().type, cmmtLxTakeFailedMsg);
  EXPECT_NE(listener->messages.front().text.find("VIDEO Level on DST10."), std::string::npos) << listener->messages.front().text;
}

// The controller hands out the files of its panels folder over the client protocol.
TEST_F(ModelAgainstTheRunningController, TheRemoteConfigurationComesFromTheController) {
  std::filesystem::create_directories(m_site.userLocalRoot + "/panels");
  std::ofstream(m_site.userLocalRoot + "/panels/DEFAULT.300", std::ios::binary)
      << "FILE_TYPE KC5300\r\nVERSION 1.0\r\nDEFAULT_DST 42\r\nSYSTEM_SALVO_INDEX_ENTRY 1 1\r\n";
  lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword("ZovirivURUDontUseDCOM", 1);
  auto config = MakeComObject<CLxAppConfigInfo>();
  config->SetLocalDB(db.Get());
  const std::string path = "D:\\quorvex\\ardo\\userlocal\\panels\\DEFAULT.300";
  std::int32_t status = -1;
  config->SetRemoteConfigFilePath(path, &status);
  config->SetLocalConfigFilePath(m_dir + "/KC5300.cfg", &status);
  ASSERT_EQ(config->InhaleConfiguration(&status), S_OK);
  EXPECT_EQ(status, 0);
  std::int32_t device = 0;
  config->GetDefaultDstDeviceID(&device);
  EXPECT_EQ(device, kDestination);
  std::vector<SalvoInfo> salvos;
  config->GetSalvoConfiguration(&salvos, &status);
  ASSERT_EQ(salvos.size(), 1u);
  EXPECT_EQ(salvos[0].mSalvoName, "DEMO");

  // The file is still on this host's disk, but it came from the controller: without it, none.
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
  ASSERT_EQ(config->InhaleConfiguration(&status), S_OK);
  EXPECT_EQ(status, -1);
}

// The controller goes away under the model: the model's take fails and says so; once the
// controller is back and the client has reconnected, the same model takes again.
TEST_F(ModelAgainstTheRunningController, ReportsAStoppedControllerAndRecovers) {
  EXPECT_EQ(Take(kSource), sLxSuccess);
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));

  EXPECT_EQ(Take(kSource + 2), sLxFailed);
  EXPECT_EQ(listener->messages.back(),
            (StatusMessage{sLxFailed, "The switch failed.  Press 'More Info...' button.", cmmtLxStatusMsg}));

  ASSERT_NO_FATAL_FAILURE(StartUntilReady(2));
  ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(2));
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (!client->IsConnected() && std::chrono::steady_clock::now() < deadline) client->Connect();
  ASSERT_TRUE(client->IsConnected());
  EXPECT_EQ(Take(kSource + 2), sLxSuccess);
  EXPECT_EQ(listener->messages, (std::vector<StatusMessage>{{sLxSuccess, "", cmmtLxStatusMsg}}));
}

}  // namespace
