// Objects across processes on a private bus: activation, every type, references passed on,
// callbacks during calls, holders and servers that die, many threads at once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "BusProcessFixture.h"
#include "Interfaces/LxBusTestMarshal.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/Runtime.h"
#include "Platform/Bus/RuntimeState.h"
#include "TestObjects.h"

namespace {

using lx::bus::testing::BusProcess;
using lx::bus::testing::CTestSink;
using lx::bus::testing::SampleRecord;

// A raw proxy of a test object on a connection of its own, for calls written by hand as any
// program on the bus could send them.
struct RawProxy {
  RawProxy(ILxBusTestItf* object, const std::string& busAddress) {
    ComPtr<lx::bus::ProxyManager> manager;
    if (object->QueryInterface(lx::bus::kProxyManagerIid, manager.PutVoid()) != S_OK) return;
    connection = sdbus::createSessionBusConnectionWithAddress(busAddress);
    proxy = sdbus::createProxy(*connection, manager->Owner(), *manager->PathOf(ILxBusTestItf::kIid));
  }
  std::unique_ptr<sdbus::IConnection> connection;
  std::unique_ptr<sdbus::IProxy> proxy;
};

void ExpectBadStubData(sdbus::IProxy& proxy, sdbus::MethodCall& call, const std::string& what) {
  try {
    proxy.callMethod(call);
    ADD_FAILURE() << what << ": accepted";
  } catch (const sdbus::Error& e) {
    EXPECT_EQ(e.getName(), lx::bus::kErrorBadStubData) << what;
  }
}

TEST_F(BusProcess, CreationStartsTheLocalServerOnDemand) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  EXPECT_NE(PidOf(object.Get()), static_cast<std::int32_t>(getpid()));
  // A second creation reaches the same running server, and its object is a different one.
  ComPtr<ILxBusTestItf> other = Create();
  ASSERT_TRUE(other);
  EXPECT_EQ(PidOf(other.Get()), PidOf(object.Get()));
  ComPtr<IUnknown> a, b;
  ASSERT_EQ(object.As(a), S_OK);
  ASSERT_EQ(other.As(b), S_OK);
  EXPECT_NE(a.Get(), b.Get());
}

// A start by activation can race a start by a supervisor: an activated instance that finds its
// name served has nothing to do, says so and ends with success, leaving the other serving. Any
// other second start fails.
TEST_F(BusProcess, ASecondInstanceOfAServedProgramEndsWithSuccessOnlyWhenActivated) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  const std::string server = "'" + std::string(LX_BUS_TEST_SERVER) + "' 2>&1";
  struct Start {
    std::string command;
    int exitCode;
  };
  for (const Start& start : {Start{"DBUS_STARTER_ADDRESS=\"$LX_BUS_ADDRESS\" " + server, 0}, Start{server, 1}}) {
    FILE* second = ::popen(start.command.c_str(), "r");
    ASSERT_NE(second, nullptr);
    std::string said;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, second) != nullptr) said += chunk;
    const int status = ::pclose(second);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), start.exitCode) << start.command << ": " << said;
    EXPECT_EQ(said.find("Another instance of this program serves its name") != std::string::npos, start.exitCode == 0)
        << said;
  }
  std::int32_t pid = 0;
  EXPECT_EQ(object->GetPid(&pid), S_OK) << "the first instance serves on";
}

TEST_F(BusProcess, UnregisteredClassIsNotCreated) {
  ComPtr<ILxBusTestItf> object;
  const CLSID unknown = lx::Guid("{0BADC0DE-0000-4000-8000-000000000001}");
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_LOCAL_SERVER, ILxBusTestItf::kIid, object.PutVoid()),
            REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(object);
}

// A process creating a class it serves itself gets its own object, not a proxy through the bus.
TEST_F(BusProcess, ClassServedByTheCallerIsCreatedInItsProcess) {
  static std::atomic<IUnknown*> created{nullptr};
  auto create = [](IUnknown* outer, REFIID iid, void** ppv) -> HRESULT {
    HRESULT hr = lx::CreateComInstance<lx::bus::testing::CBusTest>(outer, iid, ppv);
    if (SUCCEEDED(hr)) created = static_cast<IUnknown*>(*ppv);
    return hr;
  };
  lx::bus::LocalServer self(kLxBusTestBClass.server, {{&kLxBusTestBClass, "LxBusTestB Class", create}});
  ASSERT_EQ(self.RegisterClassObjects(), S_OK);
  ComPtr<ILxBusTestItf> object = Create(CLSID_LxBusTestB);
  ASSERT_TRUE(object);
  EXPECT_EQ(static_cast<IUnknown*>(object.Get()), created.load());
  EXPECT_EQ(PidOf(object.Get()), static_cast<std::int32_t>(getpid()));
  self.RevokeClassObjects();
  object = Create(CLSID_LxBusTestB);
  ASSERT_TRUE(object);
  EXPECT_NE(PidOf(object.Get()), static_cast<std::int32_t>(getpid())) << "once revoked, the server program serves it";
}

// While a program's activation is held, a creation request reaches it as long as it runs, and
// once it has ended no request starts it again: a late call to a component a controller's stop
// has ended must fail rather than start a copy nobody would end. Released, it starts as before.
TEST_F(BusProcess, AHeldProgramIsReachedWhileItRunsAndNeverStartedAgain) {
  const std::string program = kLxBusTestBClass.server;
  ComPtr<ILxBusTestItf> first = Create(CLSID_LxBusTestB);
  ASSERT_TRUE(first);
  const std::int32_t pid = PidOf(first.Get());
  struct Hold {
    explicit Hold(const std::vector<std::string>& programs) : held(lx::bus::HoldActivation(programs)) {}
    ~Hold() { lx::bus::ReleaseActivation(); }
    const bool held;
  } hold({"LxSomeOtherProgram", program});
  ASSERT_TRUE(hold.held);
  EXPECT_TRUE(lx::bus::IsActivationHeld(program));
  EXPECT_FALSE(lx::bus::IsActivationHeld(kLxBusTestClass.server));
  ComPtr<ILxBusTestItf> second = Create(CLSID_LxBusTestB);
  ASSERT_TRUE(second) << "a held program that runs takes creation requests";
  EXPECT_EQ(PidOf(second.Get()), pid);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  ASSERT_TRUE(Eventually([&] { return lx::bus::IsProgramServing(program) == std::optional<bool>(false); }));
  for (int call = 0; call < 3; ++call) {
    ComPtr<ILxBusTestItf> late;
    EXPECT_EQ(CoCreateInstance(CLSID_LxBusTestB, nullptr, CLSCTX_LOCAL_SERVER, ILxBusTestItf::kIid, late.PutVoid()),
              CO_E_SERVER_EXEC_FAILURE);
    EXPECT_FALSE(late);
  }
  EXPECT_EQ(lx::bus::IsProgramServing(program), std::optional<bool>(false)) << "a late creation started the program";
  lx::bus::ReleaseActivation();
  EXPECT_FALSE(lx::bus::IsActivationHeld(program));
  ComPtr<ILxBusTestItf> third = Create(CLSID_LxBusTestB);
  ASSERT_TRUE(third) << "released, the program is started again on demand";
  EXPECT_NE(PidOf(third.Get()), pid);
}

// A creation request that read the list of held programs just before a hold was made may still
// be starting its program once the hold is in place: the hold waits until it is through, and the
// copy it started then serves, for whoever made the hold to reach and shut down. A request
// after the hold starts nothing and is not waited for.
TEST_F(BusProcess, AHoldWaitsForAStartAlreadyUnderWay) {
  const std::string program = kLxBusTestBClass.server;
  if (ComPtr<ILxBusTestItf> running = Create(CLSID_LxBusTestB)) {
    ASSERT_EQ(kill(PidOf(running.Get()), SIGKILL), 0);
  }
  ASSERT_TRUE(Eventually([&] { return lx::bus::IsProgramServing(program) == std::optional<bool>(false); }));
  const std::filesystem::path gate = lx::bus::testing::StartGate(program);
  const std::filesystem::path reached = gate.string() + ".reached";
  std::ofstream(gate).put('\n');
  std::atomic<std::int32_t> startedPid{0};
  std::thread client([&] {
    if (ComPtr<ILxBusTestItf> object = Create(CLSID_LxBusTestB)) startedPid = PidOf(object.Get());
  });
  struct Cleanup {
    std::thread& client;
    const std::filesystem::path& gate;
    ~Cleanup() {
      std::filesystem::remove(gate);
      if (client.joinable()) client.join();
      lx::bus::ReleaseActivation();
      std::filesystem::remove(gate.string() + ".reached");
    }
  } cleanup{client, gate};
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(reached); })) << "the program was not started";
  ASSERT_TRUE(lx::bus::HoldActivation({program}));
  EXPECT_FALSE(lx::bus::AwaitStartsUnderWay(std::chrono::milliseconds(300))) << "the start under way was not waited for";
  ComPtr<ILxBusTestItf> late;
  EXPECT_EQ(CoCreateInstance(CLSID_LxBusTestB, nullptr, CLSCTX_LOCAL_SERVER, ILxBusTestItf::kIid, late.PutVoid()),
            CO_E_SERVER_EXEC_FAILURE)
      << "a request after the hold reached a program that does not serve yet";
  std::filesystem::remove(gate);
  EXPECT_TRUE(lx::bus::AwaitStartsUnderWay(std::chrono::seconds(10)));
  // The client asks its object's process ID across the bus only after the request's answer.
  client.join();
  EXPECT_NE(startedPid.load(), 0) << "the start under way failed";
  EXPECT_EQ(lx::bus::IsProgramServing(program), std::optional<bool>(true));
  ComPtr<ILxBusTestItf> reachable = Create(CLSID_LxBusTestB);
  ASSERT_TRUE(reachable) << "the copy started before the hold cannot be reached during it";
  EXPECT_EQ(PidOf(reachable.Get()), startedPid.load());
  EXPECT_TRUE(lx::bus::AwaitStartsUnderWay(std::chrono::milliseconds(0))) << "a request to a running copy is still waited for";
}

TEST_F(BusProcess, EveryTypeRoundTrips) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);

  LxBusTestRecord in = SampleRecord(1), out;
  ASSERT_EQ(object->EchoRecord(in, &out), S_OK);
  EXPECT_EQ(out, in);

  std::vector<LxBusTestRecord> many = {SampleRecord(2), SampleRecord(3)}, manyOut;
  ASSERT_EQ(object->EchoRecords(many, &manyOut), S_OK);
  EXPECT_EQ(manyOut, many);

  // Lists of fixed-size records travel packed: every field's extremes, and the empty list.
  const LxSystemTime time{-32768, 12, 6, 31, 23, 59, 59, 32767};
  const std::vector<LxBusTestFixed> fixed = {
      {-128, 255, -32768, 65535, INT32_MIN, UINT32_MAX, INT64_MIN, UINT64_MAX, true, -0.0, sLxRetry, time},
      {127, 0, 32767, 0, INT32_MAX, 0, INT64_MAX, 1, false, 1e308, static_cast<LxStatus>(-7), {}}};
  for (const auto& list : {fixed, std::vector<LxBusTestFixed>{}}) {
    std::vector<LxBusTestFixed> back = {LxBusTestFixed{}};
    ASSERT_EQ(object->EchoFixed(list, &back), S_OK);
    EXPECT_EQ(back, list);
    if (!list.empty()) {
      EXPECT_TRUE(std::signbit(back[0].dReal));
    }
  }

  const Variant variants[] = {Variant(), Variant::Null(), Variant(std::int64_t{-5}), Variant(2.5), Variant(false),
                              Variant("x"), Variant(VariantDate{45000.5})};
  for (const Variant& v : variants) {
    Variant back;
    ASSERT_EQ(object->EchoVariant(v, &back), S_OK);
    EXPECT_EQ(back, v) << static_cast<int>(v.GetType());
  }

  ResultTable table(2, 3);
  table.SetColumnName(0, "ID");
  table.SetColumnName(1, "Name");
  for (std::size_t r = 0; r < 3; ++r) {
    table.At(0, r) = Variant(static_cast<std::int32_t>(r));
    table.At(1, r) = r == 1 ? Variant::Null() : Variant("row" + std::to_string(r));
  }
  ResultTable tableOut;
  ASSERT_EQ(object->EchoTable(table, &tableOut), S_OK);
  EXPECT_EQ(tableOut, table);
}

TEST_F(BusProcess, InOutValuesComeBackChanged) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  std::int32_t value = 41;
  std::string text = "hi";
  std::vector<LxLPRInfo> info = {LxLPRInfo{}};
  ASSERT_EQ(object->Bump(&value, &text, &info), S_OK);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(text, "hi!");
  ASSERT_EQ(info.size(), 2u);
  EXPECT_EQ(info[1], (LxLPRInfo{{lprLxProtect, 1}, sLxRetry}));
}

TEST_F(BusProcess, FailuresOutputsAndNullPointersCrossAsTheyAre) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  // A failure HRESULT comes back unchanged, with the outputs the callee wrote before failing.
  std::int32_t written = 0;
  EXPECT_EQ(object->FailWith(E_ACCESSDENIED, &written), E_ACCESSDENIED);
  EXPECT_EQ(written, 7);
  EXPECT_EQ(object->FailWith(S_FALSE, nullptr), S_FALSE);
  // The callee sees the caller's null out-pointers.
  std::int32_t a = 0;
  std::string b;
  EXPECT_EQ(object->CheckNulls(&a, nullptr), E_POINTER);
  EXPECT_EQ(object->CheckNulls(nullptr, &b), E_POINTER);
  EXPECT_EQ(object->CheckNulls(&a, &b), S_OK);
  EXPECT_EQ(b, "b");
  // An exception escaping the server's method is the server's fault, not the end of it.
  EXPECT_EQ(object->Throw(), RPC_E_SERVERFAULT);
  EXPECT_EQ(object->CheckNulls(&a, &b), S_OK);
}

TEST_F(BusProcess, ProxiesKeepIdentityAndAskTheRemoteForInterfaces) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  ComPtr<ILxBusTestItf> self;
  ASSERT_EQ(object->GetSelf(self.Put()), S_OK);
  // One proxy per remote object: the same identity and the same interface pointer.
  EXPECT_EQ(self.Get(), object.Get());
  ComPtr<ILxBusTestSinkItf> notASink;
  EXPECT_EQ(object.As(notASink), E_NOINTERFACE);

  // A sink living in the server: its derived interface is asked for remotely, and its base's
  // methods work through it.
  std::int32_t count = 0;
  std::vector<ComPtr<ILxBusTestSinkItf>> sinks;
  ASSERT_EQ(object->GetSinks(&count, &sinks), S_OK);
  ASSERT_EQ(sinks.size(), 2u);
  EXPECT_NE(sinks[0].Get(), sinks[1].Get());
  ComPtr<ILxBusTestDerivedItf> derived;
  ASSERT_EQ(sinks[0].As(derived), S_OK);
  std::string name;
  ASSERT_EQ(derived->GetName(&name), S_OK);
  EXPECT_EQ(name, "sink");
  std::int32_t pid = 0;
  ASSERT_EQ(derived->Notify(0, &pid), S_OK);
  EXPECT_EQ(pid, PidOf(object.Get()));
}

TEST_F(BusProcess, LocalObjectsAreCalledBackFromTheServer) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  ComPtr<CTestSink> sink = MakeComObject<CTestSink>();
  ASSERT_EQ(object->Store(sink->GetUnknown()), S_OK);
  std::int32_t pid = 0;
  ASSERT_EQ(object->CallStored(&pid), S_OK);
  EXPECT_EQ(pid, static_cast<std::int32_t>(getpid()));
  // Arrays of interface pointers go out too; a sink the server calls answers from here.
  std::int32_t sum = 0;
  std::vector<ComPtr<ILxBusTestSinkItf>> mine = {ComPtr<ILxBusTestSinkItf>(sink.Get()), nullptr,
                                                 MakeComObject<CTestSink>()};
  ASSERT_EQ(object->CountSinks(mine, &sum), S_OK);
  EXPECT_EQ(sum, 2);
  ASSERT_EQ(object->DropStored(), S_OK);
  EXPECT_TRUE(Eventually([&] { return lx::bus::RemoteHoldCount(sink->GetUnknown()) == 0; }));
}

TEST_F(BusProcess, SinkIsCalledBackWhileItsCallerWaitsInsideTheServer) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  ComPtr<CTestSink> sink = MakeComObject<CTestSink>();
  sink->SetServer(object.Get());
  // Test -> server -> sink here -> server -> sink here ...: five nested calls in each direction.
  std::int32_t result = 0;
  ASSERT_EQ(object->CallSink(sink.Get(), 5, &result), S_OK);
  EXPECT_EQ(result, 5 + 4 + 3 + 2 + 1 + static_cast<std::int32_t>(getpid()));
  sink->SetServer(nullptr);
}

// A sink whose call at depth 0 waits until a call at depth 1 opens it: a call that stays on the
// thread that read it without any bus call of its own, as a method blocked on a lock would.
class CGateSink : public CTestSink {
 public:
  HRESULT Notify(std::int32_t lDepth, std::int32_t* plResult) override {
    std::unique_lock lock(m_mutex);
    if (lDepth == 1) {
      m_open = true;
      m_changed.notify_all();
    } else {
      m_waiting = true;
      if (!m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; })) return E_FAIL;
    }
    lock.unlock();
    return CTestSink::Notify(0, plResult);
  }

  bool Waiting() {
    std::lock_guard lock(m_mutex);
    return m_waiting;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
  bool m_waiting = false;
};

TEST_F(BusProcess, ACallHeldOnTheThreadThatReadItStopsNoOtherCall) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  ComPtr<CGateSink> gate = MakeComObject<CGateSink>();
  HRESULT held = E_FAIL;
  std::int32_t pid = 0;
  std::thread caller([&] { held = object->CallSink(gate.Get(), 0, &pid); });
  // The call that opens the gate, and the reply to this thread, are read while the held call
  // keeps the thread that read it.
  EXPECT_TRUE(Eventually([&] { return gate->Waiting(); }));
  std::int32_t openerPid = 0;
  EXPECT_EQ(object->CallSink(gate.Get(), 1, &openerPid), S_OK);
  caller.join();
  EXPECT_EQ(held, S_OK);
  EXPECT_EQ(pid, static_cast<std::int32_t>(getpid()));
}

// A sink that records the order of its calls and how many ran at once; a call waits while the
// gate is shut.
class COrderedSink : public ComObject<ILxBusTestOrderedSinkItf> {
 public:
  HRESULT Deliver(std::int32_t lSequence, LxStatus* peStatus) override {
    std::unique_lock lock(m_mutex);
    m_most = std::max(m_most, ++m_running);
    m_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
    m_seen.push_back(lSequence);
    --m_running;
    if (peStatus != nullptr) *peStatus = sLxSuccess;
    return S_OK;
  }
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  bool WaitUntilRunning() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_running > 0; });
  }
  std::vector<std::int32_t> Seen() {
    std::lock_guard lock(m_mutex);
    return m_seen;
  }
  int Most() {
    std::lock_guard lock(m_mutex);
    return m_most;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
  int m_running = 0;
  int m_most = 0;
  std::vector<std::int32_t> m_seen;
};

// The server sends a sink's calls without waiting for their answers; they run here one at a
// time in the order sent, although many workers read them, and each answer reaches the sender.
TEST_F(BusProcess, ASinksCallsSentWithoutWaitingRunOneAtATimeInOrder) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  ComPtr<COrderedSink> sink = MakeComObject<COrderedSink>();
  constexpr std::int32_t kCalls = 64;
  // Returns while the first call still waits on the gate: nothing waited for an answer.
  ASSERT_EQ(object->PostToSink(sink.Get(), kCalls), S_OK);
  ASSERT_TRUE(sink->WaitUntilRunning());
  EXPECT_TRUE(sink->Seen().empty());
  // Time for the calls behind it to arrive: were they run as they came, they would run now.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sink->Open();
  std::int32_t succeeded = 0;
  ASSERT_EQ(object->WaitForPosted(&succeeded), S_OK);
  EXPECT_EQ(succeeded, kCalls);
  std::vector<std::int32_t> expected(kCalls);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(sink->Seen(), expected);
  EXPECT_EQ(sink->Most(), 1);
}

// The references a call lets go of go back when it ends, one message to each owner: every hold
// comes back, and a release counts only against its sender's holds.
TEST_F(BusProcess, ReleasesGoBackTogetherAndCountOnlyForTheirSender) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  ComPtr<CTestSink> stored = MakeComObject<CTestSink>();
  ComPtr<CTestSink> passed = MakeComObject<CTestSink>();
  ASSERT_EQ(object->Store(stored->GetUnknown()), S_OK);
  std::int32_t sum = 0;
  ASSERT_EQ(object->CountSinks({ComPtr<ILxBusTestSinkItf>(stored.Get()), ComPtr<ILxBusTestSinkItf>(stored.Get()),
                                ComPtr<ILxBusTestSinkItf>(passed.Get())},
                               &sum),
            S_OK);
  EXPECT_EQ(sum, 3);
  // The server's one proxy of the stored sink keeps the holds of both references it received.
  EXPECT_TRUE(Eventually([&] { return lx::bus::RemoteHoldCount(passed->GetUnknown()) == 0; }));
  EXPECT_EQ(lx::bus::RemoteHoldCount(stored->GetUnknown()), 3u);

  // A process that holds one reference to each gives back more than it holds of the stored one.
  RawProxy raw(object.Get(), s_bus->Address());
  ASSERT_TRUE(raw.connection);
  auto runtime = lx::bus::Runtime::Get();
  const std::string holder = raw.connection->getUniqueName();
  auto idOf = [&](CTestSink* sink) {
    const lx::bus::ObjectRef ref = runtime->Marshal(sink->GetUnknown(), ILxBusTestSinkItf::kIid, holder);
    return *lx::bus::IdFromPath(ref.path);
  };
  const std::uint64_t storedId = idOf(stored.Get());
  const std::uint64_t passedId = idOf(passed.Get());
  ASSERT_EQ(lx::bus::RemoteHoldCount(stored->GetUnknown()), 4u);
  auto exporter = sdbus::createProxy(*raw.connection, runtime->UniqueName(), lx::bus::kManagerPath);
  auto release = exporter->createMethodCall(lx::bus::kManagerInterface, "Release");
  release << std::vector<sdbus::Struct<std::uint64_t, std::uint32_t>>{{storedId, 3}, {passedId, 1}};
  release.dontExpectReply();
  exporter->callMethod(release);
  EXPECT_TRUE(Eventually([&] { return lx::bus::RemoteHoldCount(passed->GetUnknown()) == 0; }));
  EXPECT_EQ(lx::bus::RemoteHoldCount(stored->GetUnknown()), 3u);  // the server's holds are its own
  ASSERT_EQ(object->DropStored(), S_OK);
  EXPECT_TRUE(Eventually([&] { return lx::bus::RemoteHoldCount(stored->GetUnknown()) == 0; }));
}

TEST_F(BusProcess, ReferencePassedThroughAThirdProcessIsCalledByTheOwner) {
  ComPtr<ILxBusTestItf> first = Create(CLSID_LxBusTest);
  ComPtr<ILxBusTestItf> second = Create(CLSID_LxBusTestB);
  ASSERT_TRUE(first && second);
  const std::int32_t firstPid = PidOf(first.Get());
  ASSERT_NE(firstPid, PidOf(second.Get()));
  // A sink owned by the first server, held here as a proxy, handed on to the second server.
  std::int32_t count = 0;
  std::vector<ComPtr<ILxBusTestSinkItf>> sinks;
  ASSERT_EQ(first->GetSinks(&count, &sinks), S_OK);
  ASSERT_EQ(second->Store(sinks[0].Get()), S_OK);
  sinks.clear();  // the second server's hold alone keeps it alive now
  std::int32_t pid = 0;
  ASSERT_EQ(second->CallStored(&pid), S_OK);
  EXPECT_EQ(pid, firstPid);
}

TEST_F(BusProcess, HolderKilledReleasesTheExportedObject) {
  ComPtr<ILxBusTestItf> holder = Create();
  ASSERT_TRUE(holder);
  auto destroyed = std::make_shared<std::atomic<bool>>(false);
  {
    ComPtr<CTestSink> sink = MakeComObject<CTestSink>(destroyed);
    ASSERT_EQ(holder->Store(sink->GetUnknown()), S_OK);
    EXPECT_EQ(lx::bus::RemoteHoldCount(sink->GetUnknown()), 1u);
  }
  EXPECT_FALSE(destroyed->load());  // the remote holder keeps it
  ASSERT_EQ(kill(PidOf(holder.Get()), SIGKILL), 0);
  EXPECT_TRUE(Eventually([&] { return destroyed->load(); }));
}

TEST_F(BusProcess, CallsOnAVanishedServerFailWithTheRpcResult) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  const std::int32_t pid = PidOf(object.Get());
  // One call is inside the server when it dies, the next comes after.
  HRESULT during = S_OK;
  std::thread caller([&] { during = object->Sleep(30000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  caller.join();
  EXPECT_EQ(during, RPC_S_SERVER_UNAVAILABLE);
  std::int32_t ignored = 0;
  EXPECT_EQ(object->GetPid(&ignored), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(BusProcess, DisconnectedObjectAnswersDisconnected) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  ComPtr<CTestSink> sink = MakeComObject<CTestSink>();
  ASSERT_EQ(object->Store(sink->GetUnknown()), S_OK);
  ASSERT_EQ(CoDisconnectObject(sink->GetUnknown(), 0), S_OK);
  EXPECT_EQ(lx::bus::RemoteHoldCount(sink->GetUnknown()), 0u);
  std::int32_t pid = 0;
  EXPECT_EQ(object->CallStored(&pid), RPC_E_DISCONNECTED);
}

// A sink that lingers in Release when a bus thread lets go of it, as a slow destructor would.
class CSlowReleaseSink : public CTestSink {
 public:
  ULONG Release() override {
    if (std::this_thread::get_id() != m_creator) {
      entered = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      left = true;
    }
    return CTestSink::Release();
  }

  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};

 private:
  const std::thread::id m_creator = std::this_thread::get_id();
};

TEST_F(BusProcess, DisconnectReturnsOnlyWhenTheBusHasLetGoOfTheObject) {
  // An object that counts no references of its own may be destroyed as soon as Disconnect
  // returns, so a release still under way on a bus thread has to end first.
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  ComPtr<CSlowReleaseSink> sink = MakeComObject<CSlowReleaseSink>();
  ASSERT_EQ(object->Store(sink->GetUnknown()), S_OK);
  ASSERT_EQ(object->DropStored(), S_OK);
  ASSERT_TRUE(Eventually([&] { return sink->entered.load(); }));
  ASSERT_EQ(CoDisconnectObject(sink->GetUnknown(), 0), S_OK);
  EXPECT_TRUE(sink->left.load());
}

// A sink that lingers in a call from the bus, as a slow method would.
class CSlowNotifySink : public CTestSink {
 public:
  explicit CSlowNotifySink(int milliseconds = 300) : m_milliseconds(milliseconds) {}

  HRESULT Notify(std::int32_t lDepth, std::int32_t* plResult) override {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(m_milliseconds));
    left = true;
    return CTestSink::Notify(lDepth, plResult);
  }

  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};

 private:
  const int m_milliseconds;
};

TEST_F(BusProcess, DisconnectReturnsOnlyWhenTheCallsInTheObjectHaveEnded) {
  // Likewise for a call under way in the object on a bus thread: it still uses the object.
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  ComPtr<CSlowNotifySink> sink = MakeComObject<CSlowNotifySink>();
  ASSERT_EQ(object->Store(sink->GetUnknown()), S_OK);
  std::int32_t pid = 0;
  HRESULT during = E_FAIL;
  std::thread caller([&] { during = object->CallStored(&pid); });
  const bool entered = Eventually([&] { return sink->entered.load(); });
  EXPECT_EQ(CoDisconnectObject(sink->GetUnknown(), 0), S_OK);
  const bool leftFirst = sink->left.load();
  caller.join();
  ASSERT_TRUE(entered);
  EXPECT_TRUE(leftFirst);
  EXPECT_EQ(during, S_OK) << "the call under way is answered";
  EXPECT_EQ(object->CallStored(&pid), RPC_E_DISCONNECTED);
}

// A sink that disconnects itself inside a call from the bus and answers that call.
class CSelfDisconnectingSink : public CTestSink {
 public:
  HRESULT Notify(std::int32_t lDepth, std::int32_t* plResult) override {
    disconnected = CoDisconnectObject(GetUnknown(), 0);
    return CTestSink::Notify(lDepth, plResult);
  }
  std::atomic<HRESULT> disconnected{E_FAIL};
};

TEST_F(BusProcess, AnObjectDisconnectingItselfInItsOwnCallStillAnswersIt) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  ComPtr<CSelfDisconnectingSink> sink = MakeComObject<CSelfDisconnectingSink>();
  ASSERT_EQ(object->Store(sink->GetUnknown()), S_OK);
  std::int32_t result = 0;
  EXPECT_EQ(object->CallStored(&result), S_OK) << "the call under way is answered";
  EXPECT_EQ(sink->disconnected.load(), S_OK);
  EXPECT_EQ(object->CallStored(&result), RPC_E_DISCONNECTED);
  EXPECT_EQ(lx::bus::RemoteHoldCount(sink->GetUnknown()), 0u);
}

TEST_F(BusProcess, HolderKilledDuringACallIntoTheObjectLetsTheCallFinishFirst) {
  // The server holds the sink while it calls it; it dies in the middle. Its holds go with it,
  // but the call running in the sink still answers through the sink's export (a sanitizer
  // build reports the export freed under the reply).
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  const std::int32_t pid = PidOf(object.Get());
  ComPtr<CSlowNotifySink> sink = MakeComObject<CSlowNotifySink>(1000);
  std::int32_t result = 0;
  HRESULT during = S_OK;
  std::thread caller([&] { during = object->CallSink(sink.Get(), 0, &result); });
  const bool entered = Eventually([&] { return sink->entered.load(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  caller.join();
  ASSERT_TRUE(entered);
  EXPECT_EQ(during, RPC_S_SERVER_UNAVAILABLE);
  EXPECT_TRUE(Eventually([&] { return sink->left.load() && lx::bus::RemoteHoldCount(sink->GetUnknown()) == 0; }));
}

TEST_F(BusProcess, ThirtyTwoThreadsCallAtOnce) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  constexpr int kThreads = 32;
  constexpr int kCalls = 50;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        LxBusTestRecord in = SampleRecord(t * kCalls + i), out;
        if (object->EchoRecord(in, &out) == S_OK && out == in) ++good;
      }
      // Calls that are all inside the server at the same moment.
      if (object->Sleep(200) == S_OK) ++good;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), kThreads * (kCalls + 1));
}

// Calls written by hand, as any program on the bus could send them: data that contradicts itself
// is refused with an error reply, and the server goes on serving.
TEST_F(BusProcess, MalformedCallsAreRefusedAndTheServerStaysUp) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  RawProxy raw(object.Get(), s_bus->Address());
  ASSERT_TRUE(raw.proxy);
  struct Case {
    const char* what;
    std::uint64_t columns, rows;
    std::size_t names, cells;
    std::uint8_t kind;
  } cases[] = {
      {"fewer cells than columns x rows", 2, 5, 2, 1, 2},
      {"more names than columns", 1, 1, 2, 1, 2},
      {"columns x rows wrapping to the cell count", 1ull << 16, 1ull << 48, 1ull << 16, 0, 2},
      {"unknown Variant kind", 1, 1, 1, 1, 99},
  };
  for (const Case& c : cases) {
    auto call = raw.proxy->createMethodCall(lx::bus::DbusInterfaceName("ILxBusTestItf"), "EchoTable");
    call << std::uint64_t{0};
    call.openStruct("ttasa(yxds)");
    call << c.columns << c.rows << std::vector<std::string>(c.names);
    call.openContainer("(yxds)");
    for (std::size_t i = 0; i < c.cells; ++i) {
      call.openStruct("yxds");
      call << c.kind << std::int64_t{1} << 0.0 << std::string();
      call.closeStruct();
    }
    call.closeContainer();
    call.closeStruct();
    ExpectBadStubData(*raw.proxy, call, c.what);
  }
  // A call whose arguments do not match the method's signature at all.
  auto wrong = raw.proxy->createMethodCall(lx::bus::DbusInterfaceName("ILxBusTestItf"), "GetPid");
  wrong << std::string("unexpected");
  EXPECT_THROW(raw.proxy->callMethod(wrong), sdbus::Error);
  EXPECT_GT(PidOf(object.Get()), 0);
}

// A packed list from the bus is refused whole unless its header matches the receiver's layout
// and its bytes hold exactly the elements it counts.
TEST_F(BusProcess, MalformedPackedListsAreRefused) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  RawProxy raw(object.Get(), s_bus->Address());
  ASSERT_TRUE(raw.proxy);
  using Layout = lx::bus::PackedLayout<LxBusTestFixed>;
  const auto packed = [](std::uint32_t fingerprint, std::uint32_t size, std::uint32_t count, std::size_t elements) {
    std::vector<std::uint8_t> bytes(lx::bus::kPackedHeaderBytes + elements * Layout::kSize);
    lx::bus::WritePackedHeader(bytes.data(), fingerprint, size, count);
    return bytes;
  };
  std::vector<std::uint8_t> badBool = packed(Layout::kFingerprint, Layout::kSize, 1, 1);
  badBool[lx::bus::kPackedHeaderBytes + 30] = 2;  // bFlag, after 30 bytes of numbers
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"shorter than the header", {1, 2, 3}},
      {"another layout", packed(Layout::kFingerprint ^ 1, Layout::kSize, 1, 1)},
      {"another element size", packed(Layout::kFingerprint, Layout::kSize + 1, 1, 1)},
      {"more elements counted than sent", packed(Layout::kFingerprint, Layout::kSize, 2, 1)},
      {"a count wrapping the byte count", packed(Layout::kFingerprint, Layout::kSize, 0xFFFFFFFFu, 1)},
      {"bytes after the last element", [&] {
         auto b = packed(Layout::kFingerprint, Layout::kSize, 1, 1);
         b.push_back(0);
         return b;
       }()},
      {"a bool of neither 0 nor 1", badBool},
  };
  for (const auto& c : cases) {
    auto call = raw.proxy->createMethodCall(lx::bus::DbusInterfaceName("ILxBusTestItf"), "EchoFixed");
    call << std::uint64_t{0} << c.bytes;
    ExpectBadStubData(*raw.proxy, call, c.what);
  }
  EXPECT_GT(PidOf(object.Get()), 0);
}

// Object numbers restart in every process, so a reference naming a well-known bus name could
// point at another process's object of the same number: only unique names are accepted.
TEST_F(BusProcess, ReferenceNamingAWellKnownBusNameIsRefused) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  RawProxy raw(object.Get(), s_bus->Address());
  ASSERT_TRUE(raw.proxy);
  auto call = raw.proxy->createMethodCall(lx::bus::DbusInterfaceName("ILxBusTestItf"), "CallSink");
  call << std::uint64_t{0};
  call.openStruct("sos");
  call << lx::bus::BusNameForProgram(kLxBusTestClass.server) << sdbus::ObjectPath("/lx/o1/ILxBusTestSinkItf")
       << GuidToString(ILxBusTestSinkItf::kIid);
  call.closeStruct();
  call << std::int32_t{0};
  ExpectBadStubData(*raw.proxy, call, "a well-known bus name");
  EXPECT_GT(PidOf(object.Get()), 0);
}

TEST_F(BusProcess, IntrospectionShowsTheExportedInterface) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  ComPtr<lx::bus::ProxyManager> manager;
  ASSERT_EQ(object->QueryInterface(lx::bus::kProxyManagerIid, manager.PutVoid()), S_OK);
  auto path = manager->PathOf(ILxBusTestItf::kIid);
  ASSERT_TRUE(path);
  const std::string command = "busctl --address='" + s_bus->Address() + "' introspect " + manager->Owner() +
                              " " + *path + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  pclose(pipe);
  EXPECT_NE(output.find(lx::bus::DbusInterfaceName("ILxBusTestItf")), std::string::npos) << output;
  EXPECT_NE(output.find(".EchoRecord"), std::string::npos) << output;
  EXPECT_NE(output.find(".GetPid"), std::string::npos) << output;
}

}  // namespace
