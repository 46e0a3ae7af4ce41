// The manager with the client-protocol client as its upstream, against the fake controller
// port: one registration on the wire for many local sinks, and the controller's notifications
// fanned out to them, also while other threads register.
#include <gtest/gtest.h>

#include <thread>

#include "NotifyFakes.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"

using namespace lx::eecp;
using namespace lx::notifymgr::testing;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// Answers registrations; a "mnemonics changed" note from the client makes it push one
// crosspoint change of device 100 and one of device 300.
void ServeNotifications(FakeEECPServer& s, const CEECPBuffer& req) {
  if (req.Code() == kDevRegister) {
    s.Reply(req, DevRegisterReply{{}, {0}});
  } else if (req.Code() == kNotifyMnemonicChange) {
    s.Push(DevStatusChangeMessage{{}, {{0, 100, 1, 200, 1, 0, 0}, {0, 300, 1, 201, 1, 0, 0}}});
    s.Reply(req, DevRegisterReply{{}, {0}});
  }
}

class NotifyMgrOverEECP : public ::testing::Test {
 protected:
  void SetUp() override {
    server.SetHandler(AckingRegistration(ServeNotifications));
    client = std::make_unique<CEECPProtocolClient>(kLoopback, server.Port());
    mgr->SetNotifySource(static_cast<ILxDevNotifySource2Itf*>(client.get()), 0);
  }
  void TearDown() override {
    mgr->SetNotifySource(nullptr, 0);
    client.reset();
  }

  FakeEECPServer server;
  std::unique_ptr<CEECPProtocolClient> client;
  ComPtr<CLxNotifyMgr> mgr = ManagerWithShims();
};

TEST_F(NotifyMgrOverEECP, ManySinksShareOneRegistrationAndEachGetsEveryNotificationOnce) {
  std::vector<ComPtr<RecordingDevSink>> sinks;
  for (int i = 0; i < 20; ++i) {
    sinks.push_back(MakeComObject<RecordingDevSink>());
    LxStatus status = sLxFailed;
    ASSERT_EQ(mgr->DevRegisterNotify(sinks.back().Get(), {{100, dncLxXPT}}, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
  }
  EXPECT_EQ(server.Received(kDevRegister).size(), 1u);

  client->NotifyMnemonicChange();
  for (auto& sink : sinks) {
    ASSERT_TRUE(sink->WaitForBatches(1));
    ASSERT_EQ(sink->Batches()[0].size(), 1u) << "device 300 is nobody's";
    EXPECT_EQ(sink->Batches()[0][0].lSrcDevID, 200);
  }

  LxStatus status;
  for (std::size_t i = 1; i < sinks.size(); ++i) mgr->DevUnregisterNotify(sinks[i].Get(), {{100, dncLxXPT}}, &status);
  EXPECT_EQ(server.Received(kDevRegister).size(), 1u);
  mgr->DevUnregisterNotify(sinks[0].Get(), {{100, dncLxXPT}}, &status);
  EXPECT_EQ(server.Received(kDevRegister).size(), 2u) << "the last sink's unregistration goes on the wire";
}

// The client delivers from its poll thread while holding its own I/O lock; registering from
// another thread meanwhile goes on the wire through that lock. Neither may wait for the other.
TEST_F(NotifyMgrOverEECP, RegisteringWhileNotificationsArriveDoesNotDeadlock) {
  ComPtr<RecordingDevSink> listener = MakeComObject<RecordingDevSink>();
  LxStatus status = sLxFailed;
  mgr->DevRegisterNotify(listener.Get(), {{100, dncLxXPT}}, &status);
  ASSERT_EQ(status, sLxSuccess);
  std::atomic<bool> stop{false};
  std::thread registering([&] {
    ComPtr<RecordingDevSink> sink = MakeComObject<RecordingDevSink>();
    for (std::int32_t device = 1000; !stop; ++device) {
      LxStatus st;
      mgr->DevRegisterNotify(sink.Get(), {{device, dncLxXPT}}, &st);
      mgr->DevUnregisterNotify(sink.Get(), {{device, dncLxXPT}}, &st);
    }
  });
  for (std::size_t round = 1; round <= 3; ++round) {
    client->NotifyMnemonicChange();
    ASSERT_TRUE(listener->WaitForBatches(round));
  }
  stop = true;
  registering.join();
}

// A controller that refuses a registration: its subscriber hears that it failed, of either kind.
TEST_F(NotifyMgrOverEECP, ARegistrationTheControllerRefusesIsAFailure) {
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) { s.ErrorReply(req, 2); }));
  ComPtr<RecordingDevSink> devSink = MakeComObject<RecordingDevSink>();
  ComPtr<RecordingRtrSink> rtrSink = MakeComObject<RecordingRtrSink>();
  LxStatus dev = sLxSuccess, rtr = sLxSuccess;
  ASSERT_EQ(mgr->DevRegisterNotify(devSink.Get(), {{100, dncLxXPT}}, &dev), S_OK);
  ASSERT_EQ(mgr->RtrPortRegisterNotify(rtrSink.Get(), {{3, 5, rncLxOutputXPT}}, &rtr), S_OK);
  EXPECT_NE(dev, sLxSuccess);
  EXPECT_NE(rtr, sLxSuccess);
  EXPECT_EQ(server.Received(kRtrRegisterEx).size(), 1u) << "the request reached the controller";
}

}  // namespace
