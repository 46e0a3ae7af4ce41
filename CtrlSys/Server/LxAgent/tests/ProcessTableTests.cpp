// The process table and the change dispatch in one process, over a fake machine and fake
// process objects and sinks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "Server/LxAgent/AgentProtocol.h"
#include "Server/LxAgent/MachineProcesses.h"
#include "Server/LxAgent/ProcessTable.h"
#include "Server/LxAgent/testutils/FakeMachine.h"
#include "Utilities/Core/testutils/WaitUntil.h"

namespace {

using namespace std::chrono_literals;
using lx::agent::ProcessTable;

constexpr const char* kBin = "/opt/quorvex/ardo/bin/";

using lx::agent::testing::FakeMachine;

class FakeProcessObject final : public ComObject<ILxProcessItf> {
 public:
  explicit FakeProcessObject(std::int32_t pid) : m_pid(pid) {}
  std::atomic<HRESULT> answer{S_OK};
  std::atomic<bool> hang{false};
  std::atomic<bool> asked{false};
  HRESULT GetProcessData(LxProcessData* data) override {
    asked = true;
    while (hang.load()) std::this_thread::sleep_for(5ms);
    *data = {"host", m_pid, psLxOk};
    return answer.load();
  }
  HRESULT RegisterComponent(ILxComponent3Itf*) override { return S_OK; }
  HRESULT UnregisterComponent(ILxComponent3Itf*) override { return S_OK; }
  HRESULT GetComponents(std::int32_t*, std::vector<ComPtr<ILxComponent3Itf>>*) override { return E_NOTIMPL; }

 private:
  std::int32_t m_pid;
};

class FakeSink final : public ComObject<ILxProcessNotifySinkItf> {
 public:
  std::atomic<HRESULT> answer{S_OK};
  std::atomic<bool> hang{false};
  std::atomic<bool>* released = nullptr;

  ~FakeSink() override {
    if (released) *released = true;
  }
  HRESULT NotifyProcessStateChange(std::int32_t, const std::vector<LxProcessData>& data) override {
    while (hang.load()) std::this_thread::sleep_for(5ms);
    std::lock_guard guard(m_lock);
    m_batches.push_back(data);
    m_signal.notify_all();
    return answer.load();
  }
  // Waits until the deliveries hold `count` changes in all; answers every change heard.
  std::vector<LxProcessData> Changes(std::size_t count, std::chrono::milliseconds limit = 2s) {
    std::unique_lock lock(m_lock);
    std::vector<LxProcessData> all;
    m_signal.wait_for(lock, limit, [&] {
      all.clear();
      for (const auto& batch : m_batches) all.insert(all.end(), batch.begin(), batch.end());
      return all.size() >= count;
    });
    return all;
  }
  // Waits until `count` deliveries arrived; answers them.
  std::vector<std::vector<LxProcessData>> Batches(std::size_t count, std::chrono::milliseconds limit = 2s) {
    std::unique_lock lock(m_lock);
    m_signal.wait_for(lock, limit, [&] { return m_batches.size() >= count; });
    return m_batches;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_signal;
  std::vector<std::vector<LxProcessData>> m_batches;
};

using lx::testing::WaitUntil;

class ProcessTableTest : public ::testing::Test {
 protected:
  ProcessTableTest() {
    auto machine = std::make_unique<FakeMachine>();
    m_machine = machine.get();
    lx::agent::ProcessTableSettings settings;
    settings.programFolder = kBin;
    settings.roundsPerScan = 1000;  // scans only when a test asks
    settings.rogueAfterRounds = 3;
    settings.installedVersion = "4.1.7";
    m_table = std::make_unique<ProcessTable>(settings, std::move(machine), nullptr);
  }
  void AddMachineProcess(std::int32_t pid, const std::string& image) {
    std::lock_guard guard(m_machine->lock);
    m_machine->processes[pid] = std::string(kBin) + image;
  }
  // The table lists exactly this one record.
  void ExpectOnlyRecord(std::int32_t pid, const std::string& image, LxProcessStatus state) {
    std::vector<LxAgentProcessImageData> listed;
    ASSERT_EQ(m_table->EnumerateProcesses(listed), sLxSuccess);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].lProcessID, pid);
    EXPECT_EQ(listed[0].tbsImageName, image);
    EXPECT_EQ(listed[0].eProcessStatus, state);
  }
  void RemoveMachineProcess(std::int32_t pid) {
    std::lock_guard guard(m_machine->lock);
    m_machine->processes.erase(pid);
  }

  FakeMachine* m_machine;
  std::unique_ptr<ProcessTable> m_table;
};

TEST(SystemPrograms, OnlyTheSystemsProgramFolderAndImagePrefixesMatch) {
  const lx::agent::SystemPrograms programs(kBin);
  const std::pair<const char*, bool> cases[] = {
      {"/opt/quorvex/ardo/bin/LxRtrServerCO", true},  {"/opt/quorvex/ardo/bin/lxrtfoo", true},
      {"/opt/quorvex/ardo/bin/LXDB", true},           {"/opt/quorvex/ardo/bin/LxAgent", false},
      {"/opt/quorvex/ardo/bin/LXD", false},           {"/opt/quorvex/ardo/bin/sub/LxRtrServerCO", false},
      {"/tmp/LxRtrServerCO", false},                  {"/opt/quorvex/ardo/binx/LxRtrServerCO", false},
      {"opt/quorvex/ardo/bin/LxRtrServerCO", false},  {"/opt/quorvex/ardo/bin/../bin2/LxRtrServerCO", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(programs.IsSystemProgram(path), expected) << path;
}

TEST_F(ProcessTableTest, ScansTakeTheSystemsProcessesAndAFailedListingChangesNothing) {
  AddMachineProcess(10, "LxRtrServerCO");
  AddMachineProcess(11, "bash");
  m_table->ScanProcesses();
  EXPECT_EQ(m_table->InstalledVersion(), "4.1.7");  // kept with the local host
  ExpectOnlyRecord(10, "LxRtrServerCO", psLxPending);
  std::vector<LxAgentProcessImageData> listed;

  auto sink = MakeComObject<FakeSink>();
  m_table->RegisterForAllProcessChanges(sink.Get());
  m_machine->listable = false;
  m_table->ScanProcesses();
  ASSERT_EQ(m_table->EnumerateProcesses(listed), sLxSuccess);
  EXPECT_EQ(listed.size(), 1u);

  // A vanished process is removed with a gone notice; a new one is announced pending.
  m_machine->listable = true;
  RemoveMachineProcess(10);
  AddMachineProcess(12, "LXDB");
  m_table->ScanProcesses();
  ASSERT_EQ(m_table->EnumerateProcesses(listed), sLxSuccess);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].lProcessID, 12);
  std::vector<std::pair<std::int32_t, LxProcessStatus>> heard;
  for (const LxProcessData& d : sink->Changes(2)) heard.emplace_back(d.lProcessID, d.eProcessStatus);
  EXPECT_EQ(heard, (std::vector<std::pair<std::int32_t, LxProcessStatus>>{{12, psLxPending}, {10, psLxGone}}));
}

TEST_F(ProcessTableTest, APollPassReachesEachSinkInOneBatchAndSilentProcessesTurnRogue) {
  AddMachineProcess(20, "LxDistributorCO");
  AddMachineProcess(21, "LxCPServer");
  AddMachineProcess(22, "LxExItf");
  auto first = MakeComObject<FakeProcessObject>(20);
  auto second = MakeComObject<FakeProcessObject>(21);
  auto sink = MakeComObject<FakeSink>();
  ASSERT_EQ(m_table->RegisterLxProcess(first.Get(), {"", 20, psLxOk}), sLxSuccess);
  ASSERT_EQ(m_table->RegisterLxProcess(second.Get(), {"", 21, psLxOk}), sLxSuccess);
  m_table->ScanProcesses();  // 22 is found but never registers
  m_table->RegisterForAllProcessChanges(sink.Get());

  first->answer = RPC_S_SERVER_UNAVAILABLE;
  second->answer = RPC_S_SERVER_UNAVAILABLE;
  m_table->PollRound();
  auto batches = sink->Batches(1);
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].size(), 2u);
  EXPECT_EQ(batches[0][0].lProcessID, 20);
  EXPECT_EQ(batches[0][0].eProcessStatus, psLxGone);
  EXPECT_EQ(batches[0][0].tbsHostName, "LOCAL");
  EXPECT_EQ(batches[0][1].lProcessID, 21);
  ComPtr<ILxProcessItf> object;
  EXPECT_EQ(m_table->GetProcessItf(20, object), sLxRetry);
  EXPECT_EQ(m_table->GetProcessItf(22, object), sLxRetry);

  for (int round = 0; round < 3; ++round) m_table->PollRound();
  batches = sink->Batches(2);
  ASSERT_EQ(batches.size(), 2u);
  bool rogue22 = false;
  for (const LxProcessData& d : batches[1]) rogue22 |= d.lProcessID == 22 && d.eProcessStatus == psLxRogue;
  EXPECT_TRUE(rogue22);
}

TEST_F(ProcessTableTest, AFailingSinkIsDroppedReleasedAndNotRegisteredForLaterProcesses) {
  std::atomic<bool> released{false};
  ComPtr<FakeSink> failing(new FakeSink);
  failing->released = &released;
  failing->answer = E_FAIL;
  m_table->RegisterForAllProcessChanges(failing.Get());
  AddMachineProcess(30, "LxMasterCO");
  m_table->ScanProcesses();
  ASSERT_EQ(failing->Batches(1).size(), 1u);

  AddMachineProcess(31, "LxDistributorCO");
  m_table->ScanProcesses();
  EXPECT_EQ(failing->Batches(2, 300ms).size(), 1u);  // nothing more for a dead sink
  FakeSink* const raw = failing.Get();
  failing = nullptr;
  WaitUntil([&] { return released.load(); });
  EXPECT_TRUE(released) << raw;  // the agent keeps no reference on a dead sink
}

TEST_F(ProcessTableTest, AHungSinkDoesNotHoldUpTheOthers) {
  auto hung = MakeComObject<FakeSink>();
  auto healthy = MakeComObject<FakeSink>();
  hung->hang = true;
  m_table->RegisterForAllProcessChanges(hung.Get());
  m_table->RegisterForAllProcessChanges(healthy.Get());
  AddMachineProcess(40, "LxRtrServerCO");
  m_table->ScanProcesses();
  EXPECT_EQ(healthy->Batches(1).size(), 1u);
  hung->hang = false;
  EXPECT_EQ(hung->Batches(1).size(), 1u);
}

TEST_F(ProcessTableTest, AHungProcessHoldsUpNoOtherChange) {
  AddMachineProcess(45, "LxRtrServerCO");
  auto hung = MakeComObject<FakeProcessObject>(45);
  ASSERT_EQ(m_table->RegisterLxProcess(hung.Get(), {"", 45, psLxOk}), sLxSuccess);
  auto sink = MakeComObject<FakeSink>();
  m_table->RegisterForAllProcessChanges(sink.Get());
  hung->hang = true;
  std::thread poll([&] { m_table->PollRound(); });
  WaitUntil([&] { return hung->asked.load(); });
  ASSERT_TRUE(hung->asked);
  // While the poll waits on the hung process, a new process is announced at once.
  AddMachineProcess(46, "LXDB");
  m_table->ScanProcesses();
  const std::vector<LxProcessData> heard = sink->Changes(1);
  hung->hang = false;
  poll.join();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].lProcessID, 46);
}

// Another site's controller on this host runs the same program files: its processes are neither
// listed, registered nor killed.
TEST_F(ProcessTableTest, ScansKillsAndRegistrationsTakeOnlyThisInstallsSystemPrograms) {
  AddMachineProcess(50, "LxRtrServerCO");
  AddMachineProcess(52, "LxDistributorCO");
  {
    std::lock_guard guard(m_machine->lock);
    m_machine->processes[51] = "/usr/bin/LxRtrServerCO";  // right name, wrong folder
    m_machine->otherInstall.insert(52);
  }
  for (const std::int32_t pid : {51, 52}) {
    auto object = MakeComObject<FakeProcessObject>(pid);
    ASSERT_EQ(m_table->RegisterLxProcess(object.Get(), {"", pid, psLxOk}), sLxSuccess);
  }
  std::vector<LxAgentProcessImageData> listed;
  EXPECT_EQ(m_table->EnumerateProcesses(listed), sLxFailed);
  m_table->ScanProcesses();
  ExpectOnlyRecord(50, "LxRtrServerCO", psLxPending);

  for (const std::int32_t pid : {51, 52, 99, 50}) m_table->KillProcess(pid);
  EXPECT_EQ(m_machine->killed, std::vector<std::int32_t>{50});
}

TEST_F(ProcessTableTest, ReservedIdsShutTheHostDownAndStragglersAreOnlyTheSystemsProcesses) {
  m_table->KillProcess(lx::agent::kRestartHostId);
  m_table->KillProcess(lx::agent::kPowerOffHostId);
  EXPECT_EQ(m_machine->shutdowns, (std::vector{lx::HostShutdown::kRestart, lx::HostShutdown::kPowerOff}));
  EXPECT_TRUE(m_machine->killed.empty());

  AddMachineProcess(60, "LxRtrServerCO");
  AddMachineProcess(61, "LXDB");
  m_table->ScanProcesses();
  {
    std::lock_guard guard(m_machine->lock);
    m_machine->processes[61] = "/usr/bin/other";  // the ID was taken by a program not ours
  }
  m_table->TerminateStragglers();
  EXPECT_EQ(m_machine->killed, std::vector<std::int32_t>{60});
  EXPECT_EQ(m_machine->shutdowns.size(), 2u) << "a straggler record never takes the host down";
}

struct NoServices final : lx::IServiceControl {
  bool IsServiceRunning(const std::string&) override { return false; }
  lx::ServiceControlResult StartService(const std::string&) override { return lx::ServiceControlResult::Failed("x"); }
  lx::ServiceControlResult StopService(const std::string&) override { return lx::ServiceControlResult::Failed("x"); }
  lx::ServiceControlResult RestartService(const std::string&) override { return lx::ServiceControlResult::Failed("x"); }
};

TEST_F(ProcessTableTest, PeersAnnouncementsChangeNoRecordOfThisHost) {
  AddMachineProcess(10, "LxRtrServerCO");
  m_table->ScanProcesses();
  auto sink = MakeComObject<FakeSink>();
  m_table->RegisterForAllProcessChanges(sink.Get());
  NoServices services;
  lx::agent::AgentProtocol protocol({}, *m_table, services, nullptr);
  // From this host itself, the most trusted sender: a rogue state and a new name for a
  // component, a record for a process that does not exist and one under a reserved ID.
  protocol.HandleDatagram("<LXAP_PING><HOST_NAME>10.0.0.2</HOST_NAME><INSTALLED_VER>1</INSTALLED_VER>"
                          "<LX4000_PROCESS><PID>10</PID><STATUS>2</STATUS></LX4000_PROCESS>"
                          "<LX4000_PROCESS><PID>70</PID><STATUS>1</STATUS></LX4000_PROCESS>"
                          "<LX4000_PROCESS><PID>-2</PID><STATUS>1</STATUS></LX4000_PROCESS></LXAP_PING>"
                          "<LXAP_IMAGEDATA><HOST_NAME>10.0.0.2</HOST_NAME><PID>10</PID><NAME>LXDB</NAME>"
                          "</LXAP_IMAGEDATA>",
                          {0x7F000001, 6556});
  ExpectOnlyRecord(10, "LxRtrServerCO", psLxPending);
  // The first change the sink hears is the next one of the machine.
  AddMachineProcess(12, "LXDB");
  m_table->ScanProcesses();
  const std::vector<LxProcessData> heard = sink->Changes(1);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard[0].lProcessID, 12);
}

}  // namespace
