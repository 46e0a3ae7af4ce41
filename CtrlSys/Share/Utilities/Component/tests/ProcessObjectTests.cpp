#include "Utilities/Component/LxProcessImpl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "MockComponent.h"
#include "Platform/Com/Activation.h"
#include "Platform/Sys/ComputerName.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::InvokeWithoutArgs;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;
using lx::testing::MockAgent;
using lx::testing::MockComponent;
using lx::testing::RefCount;

LxProcessData ThisProcess() {
  return LxProcessData{lx::GetComputerName(), static_cast<std::int32_t>(getpid()), psLxOk};
}

TEST(ProcessObject, RegisteringTwiceKeepsOneEntryAndOneReference) {
  CLxProcessImpl process;
  auto component = MakeComObject<NiceMock<MockComponent>>();
  const ULONG before = RefCount(component.Get());
  EXPECT_EQ(process.RegisterComponent(component.Get()), S_OK);
  EXPECT_EQ(process.RegisterComponent(component.Get()), S_OK);
  EXPECT_EQ(process.RegisterComponent(nullptr), S_OK);
  EXPECT_EQ(RefCount(component.Get()), before + 1);
  std::int32_t count = 0;
  std::vector<ComPtr<ILxComponent3Itf>> components;
  ASSERT_EQ(process.GetComponents(&count, &components), S_OK);
  EXPECT_EQ(count, 1);
  components.clear();

  EXPECT_EQ(process.UnregisterComponent(component.Get()), S_OK);
  EXPECT_EQ(process.UnregisterComponent(component.Get()), S_OK);
  EXPECT_EQ(process.UnregisterComponent(nullptr), S_OK);
  EXPECT_EQ(RefCount(component.Get()), before);
  ASSERT_EQ(process.GetComponents(&count, &components), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(components.empty());
}

TEST(ProcessObject, GetComponentsHandsOutNewReferencesInAddressOrder) {
  CLxProcessImpl process;
  std::vector<ComPtr<NiceMock<MockComponent>>> mocks;
  for (int i = 0; i < 3; ++i) mocks.push_back(MakeComObject<NiceMock<MockComponent>>());
  for (auto it = mocks.rbegin(); it != mocks.rend(); ++it) process.RegisterComponent(it->Get());
  std::vector<ILxComponent3Itf*> expected;
  for (auto& m : mocks) expected.push_back(m.Get());
  std::sort(expected.begin(), expected.end());

  std::int32_t count = -1;
  std::vector<ComPtr<ILxComponent3Itf>> components;
  ASSERT_EQ(process.GetComponents(&count, &components), S_OK);
  ASSERT_EQ(count, 3);
  std::vector<ILxComponent3Itf*> got;
  for (auto& c : components) got.push_back(c.Get());
  EXPECT_EQ(got, expected);
  for (auto& m : mocks) EXPECT_EQ(RefCount(m.Get()), 3u);  // ours, the set's, the array's

  EXPECT_EQ(process.GetComponents(nullptr, &components), E_POINTER);
  EXPECT_EQ(process.GetComponents(&count, nullptr), E_POINTER);
  for (auto& m : mocks) process.UnregisterComponent(m.Get());
}

TEST(ProcessObject, InstancesShareOneStateThatTheLastOneFrees) {
  auto component = MakeComObject<NiceMock<MockComponent>>();
  auto other = MakeComObject<NiceMock<MockComponent>>();
  EXPECT_THROW(CLxProcessImpl::StaticRegisterComponent(component.Get()), std::logic_error);
  {
    auto first = std::make_unique<CLxProcessImpl>();
    CLxProcessImpl second;
    first->RegisterComponent(component.Get());
    CLxProcessImpl::StaticRegisterComponent(other.Get());
    first.reset();  // the state stays while an instance lives
    std::int32_t count = 0;
    std::vector<ComPtr<ILxComponent3Itf>> components;
    ASSERT_EQ(second.GetComponents(&count, &components), S_OK);
    EXPECT_EQ(count, 2);
  }
  EXPECT_EQ(RefCount(component.Get()), 1u);
  EXPECT_EQ(RefCount(other.Get()), 1u);
  CLxProcessImpl fresh;
  std::int32_t count = -1;
  std::vector<ComPtr<ILxComponent3Itf>> components;
  ASSERT_EQ(fresh.GetComponents(&count, &components), S_OK);
  EXPECT_EQ(count, 0);
}

TEST(ProcessObject, AnswersOnlyIUnknownAndTheProcessInterface) {
  CLxProcessImpl process;
  struct Case {
    IID iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {IUnknown::kIid, S_OK},
      {ILxProcessItf::kIid, S_OK},
      {ILxComponent3Itf::kIid, E_NOINTERFACE},
      {ILxAgent2Itf::kIid, E_NOINTERFACE},
      {lx::Guid("{0BADC0DE-0000-4000-8000-000000000002}"), E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    void* p = &process;
    EXPECT_EQ(process.QueryInterface(c.iid, &p), c.expected) << GuidToString(c.iid);
    if (c.expected == S_OK) {
      EXPECT_NE(p, nullptr);
    } else {
      EXPECT_EQ(p, nullptr);
    }
  }
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  ComPtr<ILxProcessItf> asProcess(&process);
  asProcess->QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(&a));
  process.QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(&b));
  EXPECT_EQ(a, b);  // one identity
  EXPECT_EQ(process.QueryInterface(IUnknown::kIid, nullptr), E_POINTER);
  EXPECT_EQ(process.AddRef(), 1u);
  EXPECT_EQ(process.Release(), 1u);
}

TEST(ProcessObject, GetProcessDataDescribesThisProcess) {
  CLxProcessImpl process;
  LxProcessData data;
  ASSERT_EQ(process.GetProcessData(&data), S_OK);
  EXPECT_EQ(data, ThisProcess());
  EXPECT_EQ(process.GetProcessData(nullptr), E_POINTER);
}

// The agent's object comes from an activator the test answers, counting creations.
class AgentConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(lx::RegisterLocalServerClass({CLSID_LxAgentImpl, "LxAgentImpl Class", "LxAgent.LxAgentImpl.1",
                                            "LxAgent.LxAgentImpl"},
                                           "/opt/quorvex/ardo/bin/LxAgent"),
              S_OK);
    lx::SetLocalServerActivator([this](REFCLSID clsid, REFIID iid, void** ppv) {
      EXPECT_EQ(clsid, CLSID_LxAgentImpl);
      ++m_creations;
      if (!m_agent) return CO_E_SERVER_EXEC_FAILURE;
      return m_agent->QueryInterface(iid, ppv);
    });
  }
  void TearDown() override { lx::SetLocalServerActivator({}); }

  lx::testing::TempInstallRoots m_roots;
  ComPtr<MockAgent> m_agent = MakeComObject<MockAgent>();
  std::atomic<int> m_creations{0};
};

TEST_F(AgentConnection, AFailedCallMakesTheNextOneCreateTheAgentAnew) {
  CLxProcessImpl process;
  ILxProcessConnectionItf& connection = process;
  ::testing::InSequence order;
  EXPECT_CALL(*m_agent, RegisterLxProcess(&process, ThisProcess(), _)).WillOnce(Return(S_OK));
  EXPECT_CALL(*m_agent, RegisterLxProcess(_, _, _)).WillOnce(Return(RPC_S_SERVER_UNAVAILABLE));
  // The agent's status is not examined: a failing status keeps the connection.
  EXPECT_CALL(*m_agent, RegisterLxProcess(_, _, _)).WillOnce(DoAll(SetArgPointee<2>(sLxUnknownSWError), Return(S_OK)));
  EXPECT_CALL(*m_agent, RegisterLxProcess(_, _, _)).WillOnce(Return(S_OK));
  EXPECT_CALL(*m_agent, UnregisterLxProcess(&process, ThisProcess(), _)).WillOnce(Return(E_FAIL));
  EXPECT_CALL(*m_agent, UnregisterLxProcess(_, _, _)).WillOnce(Return(S_OK));

  EXPECT_EQ(connection.RegisterWithAgent(), S_OK);
  EXPECT_EQ(connection.RegisterWithAgent(), RPC_S_SERVER_UNAVAILABLE);
  EXPECT_EQ(m_creations, 1);
  EXPECT_EQ(connection.RegisterWithAgent(), S_OK);
  EXPECT_EQ(connection.RegisterWithAgent(), S_OK);
  EXPECT_EQ(m_creations, 2);
  // A failed unregistration keeps the connection for the next try; a successful one drops it.
  EXPECT_EQ(connection.UnregisterFromAgent(), E_FAIL);
  EXPECT_EQ(connection.UnregisterFromAgent(), S_OK);
  EXPECT_EQ(connection.UnregisterFromAgent(), S_FALSE);
  EXPECT_EQ(m_creations, 2);
}

TEST_F(AgentConnection, NoAgentMeansNoRegistrationAndNoError) {
  m_agent = nullptr;
  CLxProcessImpl process;
  ILxProcessConnectionItf& connection = process;
  EXPECT_EQ(connection.RegisterWithAgent(), CO_E_SERVER_EXEC_FAILURE);
  EXPECT_EQ(connection.RegisterWithAgent(), CO_E_SERVER_EXEC_FAILURE);
  EXPECT_EQ(m_creations, 2);  // tried again each time
  EXPECT_EQ(connection.UnregisterFromAgent(), S_FALSE);
}

// While the agent hangs in a registration, the process object still answers: its components
// register, are listed (the agent itself asks for them) and unregister, and a second
// registration goes its own way.
TEST_F(AgentConnection, ARegistrationStuckInAHungAgentHoldsUpNoOtherCall) {
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  EXPECT_CALL(*m_agent, RegisterLxProcess(_, ThisProcess(), _))
      .WillOnce(DoAll(InvokeWithoutArgs([&] {
        entered.set_value();
        released.wait();
      }), Return(S_OK)))
      .WillRepeatedly(Return(S_OK));
  CLxProcessImpl process;
  ILxProcessConnectionItf& connection = process;
  auto stuck = std::async(std::launch::async, [&connection] { return connection.RegisterWithAgent(); });
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  auto component = MakeComObject<NiceMock<MockComponent>>();
  auto others = std::async(std::launch::async, [&] {
    std::int32_t count = 0;
    std::vector<ComPtr<ILxComponent3Itf>> components;
    const bool answered = process.RegisterComponent(component.Get()) == S_OK &&
                          process.GetComponents(&count, &components) == S_OK && count == 1 &&
                          process.UnregisterComponent(component.Get()) == S_OK &&
                          connection.RegisterWithAgent() == S_OK;
    return answered;
  });
  const auto waited = others.wait_for(std::chrono::seconds(2));
  release.set_value();
  EXPECT_EQ(waited, std::future_status::ready) << "the other calls waited for the hung agent";
  EXPECT_TRUE(others.get());
  EXPECT_EQ(stuck.get(), S_OK);
  EXPECT_EQ(m_creations, 1);
}

// An unregistration while a registration hangs is not held up either; the registration, which
// may reach the agent after it, is taken back once it returns, so the process does not stay
// listed after it left.
TEST_F(AgentConnection, AnUnregistrationDuringAHungRegistrationStaysTheAgentsLastWord) {
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  ::testing::InSequence order;
  EXPECT_CALL(*m_agent, RegisterLxProcess(_, ThisProcess(), _)).WillOnce(DoAll(InvokeWithoutArgs([&] {
    entered.set_value();
    released.wait();
  }), Return(S_OK)));
  EXPECT_CALL(*m_agent, UnregisterLxProcess(_, ThisProcess(), _)).Times(2).WillRepeatedly(Return(S_OK));
  CLxProcessImpl process;
  ILxProcessConnectionItf& connection = process;
  auto stuck = std::async(std::launch::async, [&connection] { return connection.RegisterWithAgent(); });
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  auto leaving = std::async(std::launch::async, [&connection] { return connection.UnregisterFromAgent(); });
  const auto waited = leaving.wait_for(std::chrono::seconds(2));
  release.set_value();
  EXPECT_EQ(waited, std::future_status::ready) << "the unregistration waited for the hung agent";
  EXPECT_EQ(leaving.get(), S_OK);
  EXPECT_EQ(stuck.get(), S_FALSE) << "the registration was not taken back";
  EXPECT_EQ(connection.UnregisterFromAgent(), S_FALSE) << "the unregistration dropped the connection";
}

TEST_F(AgentConnection, WrapperRegistersAtOnceAndUnregistersAtTheEnd) {
  std::promise<void> registered;
  EXPECT_CALL(*m_agent, RegisterLxProcess(_, ThisProcess(), _))
      .WillOnce(DoAll(InvokeWithoutArgs([&registered] { registered.set_value(); }), Return(S_OK)))
      .WillRepeatedly(Return(S_OK));
  EXPECT_CALL(*m_agent, UnregisterLxProcess(_, ThisProcess(), _)).WillOnce(Return(S_OK));
  auto wrapper = std::make_unique<CLxProcessWrapper>();
  EXPECT_EQ(registered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  wrapper.reset();
  ::testing::Mock::VerifyAndClearExpectations(m_agent.Get());
}

TEST_F(AgentConnection, WrapperLeavesAStuckCallToFinishAndUnregisterOnItsOwn) {
  std::promise<void> entered, release, unregistered;
  std::shared_future<void> released = release.get_future().share();
  EXPECT_CALL(*m_agent, RegisterLxProcess(_, _, _)).WillOnce(DoAll(InvokeWithoutArgs([&] {
    entered.set_value();
    released.wait();  // stuck until the test lets it go
  }), Return(S_OK)));
  EXPECT_CALL(*m_agent, UnregisterLxProcess(_, ThisProcess(), _))
      .WillOnce(DoAll(InvokeWithoutArgs([&unregistered] { unregistered.set_value(); }), Return(S_OK)));
  auto wrapper = std::make_unique<CLxProcessWrapper>();
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  wrapper.reset();  // gives up waiting while the call is still stuck
  auto done = unregistered.get_future();
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The process object outlived its wrapper for the unregistration and is gone now.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);  // its thread lets go
  while (RefCount(m_agent.Get()) > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(RefCount(m_agent.Get()), 1u);
}

// A server's end: Stop leaves the thread in its stuck call, the bus's stop then ends that call,
// and AwaitEnd waits for the thread. What the process object lists goes with the wrapper, on this
// thread, not later on the keep-alive thread, when the program's statics may be going.
TEST_F(AgentConnection, AwaitEndOutlastsAThreadLeftInItsCallSoThatTheComponentsGoWithTheWrapper) {
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  EXPECT_CALL(*m_agent, RegisterLxProcess(_, _, _)).WillOnce(DoAll(InvokeWithoutArgs([&] {
    entered.set_value();
    released.wait();
  }), Return(RPC_E_DISCONNECTED)));
  EXPECT_CALL(*m_agent, UnregisterLxProcess(_, _, _)).Times(0);  // the failed call dropped the agent
  auto component = MakeComObject<NiceMock<MockComponent>>();
  const ULONG ownReference = RefCount(component.Get());
  // The wrapper's object shares the state of this one, and lists what it registered.
  auto sharingItsState = std::make_unique<CLxProcessImpl>();
  ASSERT_EQ(sharingItsState->RegisterComponent(component.Get()), S_OK);
  auto wrapper = std::make_unique<CLxProcessWrapper>();
  sharingItsState.reset();
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  wrapper->Stop();  // gives up waiting while the call is still stuck
  std::thread busStop([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    release.set_value();
  });
  wrapper->AwaitEnd();
  EXPECT_EQ(RefCount(m_agent.Get()), 1u) << "AwaitEnd returned before the thread's call had ended";
  wrapper.reset();
  EXPECT_EQ(RefCount(component.Get()), ownReference) << "the keep-alive thread still holds the component";
  busStop.join();
}

}  // namespace
