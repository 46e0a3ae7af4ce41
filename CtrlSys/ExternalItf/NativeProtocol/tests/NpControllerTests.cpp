// One application's link to the controller, against a controller's client-protocol port played
// by the test on the demo site's database: the link registers its destinations once the
// controller is active and carries protects out there; a full status poll stops at the first
// destination the controller leaves unanswered instead of waiting for each of the others.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "ExternalItf/NativeProtocol/NpController.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"

namespace lx::np {
namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;

class NpControllerLink : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    m_site = demo::testing::TestSite::Build(db::Backend::Sqlite, &skip);
    ASSERT_TRUE(m_site) << skip;
    m_server.SetHandler(AckingRegistration([this](FakeEECPServer& s, const CEECPBuffer& req) { Answer(s, req); }));
    // The demo site's native-protocol application, on this controller, which is active.
    m_link = std::make_unique<NpController>(NpApplication{1, 3, 0}, [](LxLocalLogMode, const std::string&) {},
                                            m_server.Port(), [] { return true; });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!m_link->Initialised() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(m_link->Initialised());
    ASSERT_TRUE(m_link->Tables());
    ASSERT_FALSE(m_link->Tables()->destinations.empty());
  }
  void TearDown() override { m_link.reset(); }

  void Answer(FakeEECPServer& s, const CEECPBuffer& req) {
    switch (req.Code()) {
      case kDevRegister: {
        DevRegisterReply reply;
        reply.items.assign(Decode<DevRegisterRequest>(req).items.size(), 0);
        s.Reply(req, reply);
        return;
      }
      case kSetDevLPR: {
        SetDevLPRReply reply;
        reply.items.assign(Decode<SetDevLPRRequest>(req).items.size(), m_lprCode.load());
        s.Reply(req, reply);
        return;
      }
      case kDeviceSimpleStatus: {
        if (!m_answerStatus) return;
        DevXPTStatusReply reply;
        for (const SimpleStatusItem& item : Decode<DeviceSimpleStatusRequest>(req).items) {
          reply.items.push_back({item.device, 1, 5, 1, 0});
        }
        s.Reply(req, reply);
        return;
      }
      default:
        s.ErrorReply(req, 2);
    }
  }

  std::unique_ptr<demo::testing::TestSite> m_site;
  FakeEECPServer m_server;
  std::atomic<Word32> m_lprCode{0};
  std::atomic<bool> m_answerStatus{true};
  std::unique_ptr<NpController> m_link;
};

TEST_F(NpControllerLink, RegistersItsDestinationsAndTellsWhatTheControllerDidWithAProtect) {
  std::size_t registered = 0;
  for (const CEECPBuffer& frame : m_server.Received(kDevRegister)) registered += Decode<DevRegisterRequest>(frame).items.size();
  const auto tables = m_link->Tables();
  EXPECT_EQ(registered, tables->destinations.size());
  const std::int32_t destination = tables->destinations.front().id;
  EXPECT_EQ(m_link->SetProtect(destination, {1, 2}, true), kResultProtectDone);
  m_lprCode = 13;  // protected by someone else
  EXPECT_EQ(m_link->SetProtect(destination, {1}, false), sLxDstProtected);
}

TEST_F(NpControllerLink, AFullStatusPollStopsAtTheFirstDestinationLeftUnanswered) {
  const auto tables = m_link->Tables();
  m_answerStatus = false;
  m_link->ClearFullStatusFlag();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(m_link->RefreshAllIfDue(), kResultFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 12s);
  EXPECT_EQ(m_server.Received(kDeviceSimpleStatus).size(), 1u);
  // Still due: the next poll, answered, covers every destination.
  m_answerStatus = true;
  EXPECT_EQ(m_link->RefreshAllIfDue(), kResultDone);
  EXPECT_EQ(m_server.Received(kDeviceSimpleStatus).size(), 1u + tables->destinations.size());
  EXPECT_EQ(m_link->Status(false).size(), tables->destinations.size());
}

}  // namespace
}  // namespace lx::np
