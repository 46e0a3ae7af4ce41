// The virtual router plug-in loaded by CLSID from LxRtrProtocolVirtualCO.so.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "LxRtrProtocolVirtualCO/CrosspointJournal.h"
#include "LxRtrProtocolVirtualCO/RtrProtocolVirt.h"
#include "Platform/Com/Activation.h"
#include "VirtualTestEnvironment.h"

namespace {

using virtual_test::Level;

// A folder where the level's journal goes: every append fails until it is removed.
void BlockJournal(std::int32_t levelID) {
  virtual_test::RemoveXptFile(levelID);
  std::filesystem::create_directories(virtual_test::JournalFile(levelID) / "in-the-way");
}

class VirtualRouter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    virtual_test::Roots();
    ASSERT_EQ(lx::RegisterPluginLibrary(LX_VIRTUAL_PLUGIN), S_OK);
  }

  void SetUp() override { Create(); }

  void Create() {
    m_protocol = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolVirtualImpl, nullptr, CLSCTX_INPROC_SERVER,
                               ILxRtrProtocol4Itf::kIid, m_protocol.PutVoid()),
              S_OK);
    ASSERT_EQ(m_protocol.As(m_ex), S_OK);
    ASSERT_EQ(m_protocol.As(m_virtual), S_OK);
    LxStatus status = sLxUnknownSWError;
    ASSERT_EQ(m_protocol->Initialize("", "CPt_50", llmLxDebug, 50, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }

  // Destroys the object (which saves its persistent levels) and makes a new one.
  void Restart() {
    m_ex = nullptr;
    m_virtual = nullptr;
    Create();
  }

  std::pair<LxStatus, std::vector<LxStatus>> Takes(const std::vector<LxShareRtrXPT>& takes) {
    std::vector<LxStatus> statuses(takes.size(), sLxSuccess);
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_ex->SetOutputXPTs(takes, &statuses, &status), S_OK);
    return {status, statuses};
  }

  LxOutputXPT Read(std::int32_t level, std::int32_t output, LxStatus expected = sLxSuccess) {
    std::vector<LxOutputXPT> xpts;
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_protocol->GetOutputXPTs(level, output, 1, &xpts, &status), S_OK);
    EXPECT_EQ(status, expected);
    return xpts.at(0);
  }

  std::string Log() {
    m_protocol->Shutdown();
    return lx::testing::TempInstallRoots::ReadFile(virtual_test::LogsDir() / "Routers" / "CPt_50.log");
  }

  ComPtr<ILxRtrProtocol4Itf> m_protocol;
  ComPtr<ILxRtrProtocolEx3Itf> m_ex;
  ComPtr<ILxRtrProtocolVirtualItf> m_virtual;
};

TEST_F(VirtualRouter, TakesReadsAndChopOnACrosspointLevel) {
  virtual_test::RemoveXptFile(301);
  ASSERT_EQ(m_virtual->AddLvl(Level(301, 1, 1, 8, 8)), S_OK);
  LxStatus status = sLxUnknownSWError;
  EXPECT_EQ(m_protocol->SetOutputXPT(tmLxAutomatic, 9, 1, 6, 2, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(Read(1, 2).lInput, 6);

  EXPECT_EQ(m_ex->SetOutputChop(9, 1, 3, 4, 2, 500, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(Read(1, 2).eOutputStatus, sLxSrcChop);
  EXPECT_EQ(m_ex->SetOutputChop(9, 1, 3, 4, -2, 500, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidDst);
  EXPECT_EQ(m_ex->SetOutputChop(9, 4, 3, 4, 2, 500, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidLevel);

  std::vector<LxOutputXPT> block;
  EXPECT_EQ(m_protocol->GetOutputXPTs(2, 1, 4, &block, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidLevel);
  std::int32_t blockSize = 0;
  EXPECT_EQ(m_protocol->GetBackgroundStatusBlockSize(&blockSize, &status), S_OK);
  EXPECT_EQ(blockSize, 64);
}

TEST_F(VirtualRouter, ABatchGivesEachTakeItsStatus) {
  virtual_test::RemoveXptFile(302);
  m_virtual->AddLvl(Level(302, 1, 1, 8, 8));
  struct Case {
    const char* what;
    std::vector<LxShareRtrXPT> takes;
    LxStatus status;
    std::vector<LxStatus> statuses;
  };
  const Case cases[] = {
      {"one take names a level that does not exist", {{1, 0, 5, 1}, {7, 0, 5, 2}, {1, 0, 5, 3}}, sLxPartialSuccess,
       {sLxSuccess, sLxInvalidLevel, sLxSuccess}},
      {"65537 is not input 1 (all 32 bits are compared)", {{1, 0, 1, 4}, {1, 0, 65537, 4}}, sLxPartialSuccess,
       {sLxSuccess, sLxInvalidSrc}},
      {"the input the output already has", {{1, 0, 5, 1}}, sLxSuccess, {sLxSuccess}},
      {"input 0 is not applied and leaves its status", {{1, 0, 0, 1}}, sLxFailed, {sLxSuccess}},
      {"an output beyond the level", {{1, 0, 1, 9}}, sLxFailed, {sLxInvalidSrc}},
      {"no take", {}, sLxFailed, {}},
  };
  for (const Case& c : cases) {
    const auto [status, statuses] = Takes(c.takes);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(statuses, c.statuses) << c.what;
  }
  EXPECT_EQ(Read(1, 4).lInput, 1);
  const std::string log = Log();
  EXPECT_NE(log.find("Only partial success in RtrProtocolVirt::SetOutputXPTs: lCount = 3"), std::string::npos);
  EXPECT_NE(log.find("RtrProtocolVirt::SetOutputXPTs: poLvl not valid, 7"), std::string::npos);
  // A line for each take that changes an output, none for the one that finds its input there.
  EXPECT_NE(log.find("Current Input = 1 for destination:1 and new input = 5\t"), std::string::npos);
  EXPECT_NE(log.find("Current Input = 4 for destination:4 and new input = 1\t"), std::string::npos);
  EXPECT_EQ(log.find("for destination:1 and new input = 5", log.find("new input = 5") + 1), std::string::npos);
}

TEST_F(VirtualRouter, CrosspointsSurviveARestartThroughTheirFile) {
  virtual_test::RemoveXptFile(303);
  m_virtual->AddLvl(Level(303, 1, 1, 4, 3));
  EXPECT_EQ(Takes({{1, 0, 4, 1}, {1, 0, 4, 3}}).first, sLxSuccess);
  EXPECT_EQ(virtual_test::JournalOf(303), (std::vector<lx::virtualrtr::JournalRecord>{{1, 4}, {3, 4}})) << "saved after the change";

  Restart();
  EXPECT_EQ(virtual_test::ReadXptFile(303), "1\t4\r\n2\t2\r\n3\t4\r\n") << "written whole at the stop";
  EXPECT_FALSE(std::filesystem::exists(virtual_test::JournalFile(303)));
  m_virtual->AddLvl(Level(303, 1, 1, 4, 3));
  EXPECT_EQ(Read(1, 1).lInput, 4);
  EXPECT_EQ(Read(1, 2).lInput, 2);
  EXPECT_EQ(Read(1, 3).lInput, 4);
  EXPECT_NE(Log().find("Initialized crosspoints from file 303"), std::string::npos);
}

// A level that has no crosspoint file yet (a new site) is no failure; a file that is there and
// cannot be read, or holds no whole line, is an error.
TEST_F(VirtualRouter, AMissingCrosspointFileIsANewLevelAnUnreadableOneAnError) {
  const struct {
    const char* what;
    std::function<void(std::int32_t)> make;
    bool failed;
  } cases[] = {
      {"missing", [](std::int32_t) {}, false},
      {"empty", [](std::int32_t id) { virtual_test::WriteXptFile(id, ""); }, true},
      {"cut short", [](std::int32_t id) { virtual_test::WriteXptFile(id, "1\t4"); }, true},
      {"a folder", [](std::int32_t id) { std::filesystem::create_directories(virtual_test::XptFile(id) / "x"); }, true},
  };
  std::int32_t id = 320;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++id;
    virtual_test::RemoveXptFile(id);
    std::filesystem::remove_all(virtual_test::XptFile(id));
    c.make(id);
    Restart();
    m_virtual->AddLvl(Level(id, 1, 1, 4, 4));
    EXPECT_EQ(Read(1, 2).lInput, 2) << "the defaults";
    const std::string log = Log();
    const std::string failed = "Errors       \tFailed to initialize crosspoints from file " + std::to_string(id);
    EXPECT_EQ(log.find(failed) != std::string::npos, c.failed) << log;
    const std::string fresh = "No crosspoint file for level " + std::to_string(id) + " yet";
    EXPECT_EQ(log.find(fresh) != std::string::npos, !c.failed) << log;
    std::filesystem::remove_all(virtual_test::XptFile(id));
  }
}

TEST_F(VirtualRouter, ASecondLevelWithTheSameNumberAndALevelItCannotHoldAreRefused) {
  virtual_test::RemoveXptFile(304);
  m_virtual->AddLvl(Level(304, 1, 1, 4, 4));
  m_virtual->AddLvl(Level(305, 1, 2, 4, 4));
  LxPhysLvlInfo3 negative = Level(306, 2, 1, 4, 4);
  negative.lOutputStart = -5;
  EXPECT_EQ(m_virtual->AddLvl(negative), S_OK);
  LxPhysLvlInfo3 huge = Level(307, 3, 1, 4, 4);
  huge.lOutputEnd = 0x7FFFFFFF;
  EXPECT_EQ(m_virtual->AddLvl(huge), S_OK);

  LxPhysLvlInfoFromRtr info;
  LxStatus status = sLxUnknownSWError;
  EXPECT_EQ(m_ex->GetPhysLvlInfoFromRtr(1, &info, &status), S_OK);
  EXPECT_EQ(info.lRtrType, 99) << "the first level stays";
  for (const std::int32_t level : {2, 3}) {
    EXPECT_EQ(m_ex->GetPhysLvlInfoFromRtr(level, &info, &status), S_OK);
    EXPECT_EQ(status, sLxInvalidLevel) << level;
  }
  EXPECT_NE(Log().find("Attempt to add level # 1 which already exists in this virtual control point."),
            std::string::npos);
}

TEST_F(VirtualRouter, MachineControlTakesReturnTheChangedPorts) {
  m_virtual->AddLvl(Level(308, 4, 2, 10, 10));
  std::int32_t count = 0;
  std::vector<LxOutputXPT> ports;
  LxStatus status = sLxUnknownSWError;
  // Flag 0: the output is the controlling port.
  EXPECT_EQ(m_ex->SetMCXPTAndReturnChanges(tmLxAutomatic, 1, 4, 7, 5, 0, &count, &ports, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ports, (std::vector<LxOutputXPT>{{7, sLxMCPortSlavePointToPoint}, {5, sLxMCPortMasterPointToPoint}}));
  EXPECT_EQ(m_ex->SetMCXPTAndReturnChanges(tmLxAutomatic, 1, 4, 70, 5, 0, &count, &ports, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidDst);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(m_ex->SetMCXPTAndReturnChanges(tmLxAutomatic, 1, 9, 7, 5, 0, &count, &ports, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidLevel);
}

TEST_F(VirtualRouter, LockAndProtectAreKeptByTheRouterServerNotByTheLevels) {
  virtual_test::RemoveXptFile(309);
  m_virtual->AddLvl(Level(309, 1, 1, 4, 4));
  std::vector<LxStatus> statuses;
  LxStatus status = sLxUnknownSWError;
  EXPECT_EQ(m_ex->SetOutputLPRs({{1, 2, {1, 9}}, {5, 2, {1, 9}}}, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxInvalidLevel}));
  LxBoolean supported = lxbTrue;
  EXPECT_EQ(m_ex->SupportsSetOutputLock(&supported), S_OK);
  EXPECT_EQ(supported, lxbFalse);
  std::vector<LxOutputXPTAndLPR> entries;
  EXPECT_EQ(m_ex->GetOutputXPTsAndLPRs(1, 1, 2, &entries, &status), S_OK);
  EXPECT_EQ(status, sLxFeatureNotSupported);
}

TEST_F(VirtualRouter, CallsFromSeveralThreadsAtOnceKeepEveryTake) {
  virtual_test::RemoveXptFile(310);
  m_virtual->AddLvl(Level(310, 1, 0, 16, 16));
  ComPtr<ILxComponent3Itf> component;
  ASSERT_EQ(m_protocol.As(component), S_OK);
  std::vector<std::thread> threads;
  for (std::int32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::int32_t n = 0; n < 200; ++n) {
        LxStatus status = sLxUnknownSWError;
        m_protocol->SetOutputXPT(tmLxAutomatic, 1, 1, n % 16 + 1, t * 4 + n % 4 + 1, &status);
        EXPECT_EQ(status, sLxSuccess);
        std::vector<LxOutputXPT> block;
        m_protocol->GetOutputXPTs(1, 1, 16, &block, &status);
        std::int32_t errors = 0;
        LxComponentHealthState health = chsLxMissing;
        m_protocol->GetProtocolHealth(&errors, &health, &status);
        std::string initString;
        m_protocol->GetInitString(&initString, &status);
        LxComponentData data;
        component->GetComponentData(&data, &status);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The last take of each thread on each of its outputs stands.
  for (std::int32_t output = 1; output <= 16; ++output) {
    EXPECT_EQ(Read(1, output).lInput, (196 + (output - 1) % 4) % 16 + 1) << output;
  }
}

// A take, a batch and a chop whose save fails are answered failed, each as soon as the write
// failed, and leave no trace: the output reads its input before the take, then and once the
// journal can be written again, when the same calls are answered made.
TEST_F(VirtualRouter, ACallWhoseSaveFailsIsAnsweredFailedAtTheFailedWriteAndLeavesNoTrace) {
  virtual_test::RemoveXptFile(312);
  m_virtual->AddLvl(Level(312, 1, 1, 8, 8));
  const auto takeOne = [&](std::int32_t input, std::int32_t output) {
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_protocol->SetOutputXPT(tmLxAutomatic, 1, 1, input, output, &status), S_OK);
    return std::vector<LxStatus>{status};
  };
  // The call's status first, then the takes'.
  const auto takeBatch = [&](std::int32_t input, std::int32_t output) {
    const auto [overall, statuses] = Takes({{1, 0, static_cast<std::uint32_t>(input), static_cast<std::uint32_t>(output)},
                                            {1, 0, static_cast<std::uint32_t>(input), 99}});
    return std::vector<LxStatus>{overall, statuses[0], statuses[1]};
  };
  const auto chop = [&](std::int32_t input, std::int32_t output) {
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_ex->SetOutputChop(1, 1, 1, input, output, 10, &status), S_OK);
    return std::vector<LxStatus>{status};
  };
  struct Case {
    const char* what;
    std::function<std::vector<LxStatus>(std::int32_t, std::int32_t)> call;
    std::vector<LxStatus> failed, made;  // statuses while the journal cannot be written, and after
  };
  const Case cases[] = {
      {"a take", takeOne, {sLxFailedFileIO}, {sLxSuccess}},
      {"a batch, one take beyond the level", takeBatch, {sLxFailed, sLxFailedFileIO, sLxInvalidSrc},
       {sLxSuccess, sLxSuccess, sLxInvalidSrc}},
      {"a chop", chop, {sLxFailedFileIO}, {sLxSuccess}},
  };
  std::filesystem::create_directories(virtual_test::JournalFile(312) / "in-the-way");
  std::int32_t output = 0;
  for (const Case& c : cases) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(c.call(5, ++output), c.failed) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(4)) << c.what << ": not the whole wait";
    EXPECT_EQ(Read(1, output).lInput, output) << c.what << ": the input before the take";
  }
  const std::int32_t lastFailed = output;
  std::filesystem::remove_all(virtual_test::JournalFile(312));
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(6, ++output), c.made) << c.what;
    EXPECT_EQ(virtual_test::JournalOf(312).back(), (lx::virtualrtr::JournalRecord{output, 6})) << c.what;
  }
  for (std::int32_t failed = 1; failed <= lastFailed; ++failed) {
    EXPECT_EQ(Read(1, failed).lInput, failed) << "output " << failed << " once the journal is written again";
  }
  for (const lx::virtualrtr::JournalRecord& record : virtual_test::JournalOf(312)) {
    EXPECT_NE(record.input, 5) << "a failed take's record, output " << record.output;
  }
}

// The device's threads read the install roots from the environment from its start on: the roots
// are set before any device is made, never while its threads run.
class VirtualRouterSaves : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { virtual_test::Roots(); }
};

// Takes of two threads whose saves failed: each thread's call is answered failed, whichever waits
// first, and its take undone; the disk back, a later call is answered by its own save alone and
// the failed takes show neither in a read nor in the journal.
TEST_F(VirtualRouterSaves, AFailedSaveFailsEachCallWhoseTakeItHeldAndNoLaterCall) {
  RtrProtocolVirt device;
  BlockJournal(311);
  device.AddLvl(Level(311, 1, 1, 4, 3));
  std::mutex pluginLock;  // the plug-in's lock, held for the take, not for its wait
  const auto takeAndWait = [&](LxShareRtrXPT take) {
    std::vector<LxStatus> statuses(1, sLxUnknownSWError);
    {
      std::lock_guard guard(pluginLock);
      EXPECT_EQ(device.SetOutputXPTs({&take, 1}, statuses), sLxSuccess);
    }
    return device.WaitForTakesSaved();
  };
  bool firstSaved = true;
  bool secondSaved = true;
  std::thread first([&] { firstSaved = takeAndWait({1, 0, 3, 1}); });
  std::thread second([&] { secondSaved = takeAndWait({1, 0, 4, 2}); });
  first.join();
  second.join();
  EXPECT_FALSE(firstSaved);
  EXPECT_FALSE(secondSaved);
  std::filesystem::remove_all(virtual_test::JournalFile(311));
  bool laterSaved = false;
  std::thread later([&] { laterSaved = takeAndWait({1, 0, 2, 3}); });
  later.join();
  EXPECT_TRUE(laterSaved);
  std::vector<LxOutputXPT> xpts(3);
  ASSERT_EQ(device.GetOutputXPTs(1, 1, xpts), sLxSuccess);
  EXPECT_EQ(xpts[0].lInput, 1);
  EXPECT_EQ(xpts[1].lInput, 2);
  EXPECT_EQ(xpts[2].lInput, 2);
  EXPECT_EQ(virtual_test::JournalOf(311), (std::vector<lx::virtualrtr::JournalRecord>{{3, 2}}));
}

// Calls whose saves are waited for apart (the router server's pipeline of takes): a failed write
// fails the call whose records it held, though the disk is back before that call is waited for,
// and not a call handed over after it began; the records it held are not written later.
TEST_F(VirtualRouterSaves, AFailedWriteFailsTheCallsItHeldAndNotTheOnesHandedOverAfterIt) {
  RtrProtocolVirt device;
  BlockJournal(313);
  device.AddLvl(Level(313, 1, 1, 4, 3));
  std::vector<LxStatus> statuses(1, sLxUnknownSWError);
  const LxShareRtrXPT held{1, 0, 3, 1};
  const LxShareRtrXPT failing{1, 0, 2, 3};
  const LxShareRtrXPT after{1, 0, 4, 2};
  std::int32_t heldCall = 0;
  std::int32_t afterCall = 0;
  ASSERT_EQ(device.SetOutputXPTsUnsaved({&held, 1}, statuses, heldCall), sLxSuccess);
  ASSERT_EQ(device.SetOutputXPTs({&failing, 1}, statuses), sLxSuccess);
  EXPECT_FALSE(device.WaitForTakesSaved()) << "the write of both records failed";
  ASSERT_EQ(device.SetOutputXPTsUnsaved({&after, 1}, statuses, afterCall), sLxSuccess);
  EXPECT_NE(heldCall, afterCall);
  std::filesystem::remove_all(virtual_test::JournalFile(313));
  EXPECT_TRUE(device.WaitCallSaved(afterCall, std::chrono::seconds(5))) << "handed over after the failed write";
  EXPECT_FALSE(device.WaitCallSaved(heldCall, std::chrono::seconds(5))) << "held by the failed write";
  EXPECT_FALSE(device.WaitCallSaved(heldCall, std::chrono::seconds(5))) << "a call is waited for once";
  EXPECT_EQ(virtual_test::JournalOf(313), (std::vector<lx::virtualrtr::JournalRecord>{{2, 4}}));
  std::vector<LxOutputXPT> xpts(3);
  ASSERT_EQ(device.GetOutputXPTs(1, 1, xpts), sLxSuccess);
  EXPECT_EQ(xpts[0].lInput, 1) << "the held take undone";
  EXPECT_EQ(xpts[2].lInput, 3) << "the failing take undone";
  EXPECT_EQ(xpts[1].lInput, 4);
}

// A take of the input an earlier take's save is still writing changes nothing in memory, yet it
// waits for a save of its own: when the write fails and the earlier take is undone, it is answered
// failed too, never as made while the output shows the input from before.
TEST_F(VirtualRouterSaves, ATakeOfTheInputWhoseSaveIsUnderWayIsNotAnsweredMadeWhenThatSaveFails) {
  RtrProtocolVirt device;
  BlockJournal(314);
  device.AddLvl(Level(314, 1, 1, 4, 2));
  std::vector<LxStatus> statuses(1, sLxUnknownSWError);
  const LxShareRtrXPT take{1, 0, 3, 1};
  std::int32_t firstCall = 0;
  std::int32_t sameCall = 0;
  ASSERT_EQ(device.SetOutputXPTsUnsaved({&take, 1}, statuses, firstCall), sLxSuccess);
  ASSERT_EQ(device.SetOutputXPTsUnsaved({&take, 1}, statuses, sameCall), sLxSuccess);
  EXPECT_FALSE(device.WaitCallSaved(firstCall, std::chrono::seconds(5)));
  EXPECT_FALSE(device.WaitCallSaved(sameCall, std::chrono::seconds(5)));
  std::vector<LxOutputXPT> xpts(1);
  ASSERT_EQ(device.GetOutputXPTs(1, 1, xpts), sLxSuccess);
  EXPECT_EQ(xpts[0].lInput, 1);
  std::filesystem::remove_all(virtual_test::JournalFile(314));
}

// A call whose wait for its save runs out (the disk slow to take the records before it) is
// answered failed and given up: its record, not yet written, is withdrawn, so that neither a later
// append writes it nor a read shows it, and the router's saved state is what its caller was told.
TEST_F(VirtualRouterSaves, ACallWhoseSaveWaitRanOutIsNeitherWrittenLaterNorShown) {
  RtrProtocolVirt device;
  BlockJournal(315);
  device.AddLvl(Level(315, 1, 1, 4, 2));
  std::vector<LxStatus> statuses(1, sLxUnknownSWError);
  const LxShareRtrXPT refused{1, 0, 3, 1};
  const LxShareRtrXPT late{1, 0, 4, 2};
  const LxShareRtrXPT next{1, 0, 4, 1};
  std::int32_t call = 0;
  ASSERT_EQ(device.SetOutputXPTsUnsaved({&refused, 1}, statuses, call), sLxSuccess);
  EXPECT_FALSE(device.WaitCallSaved(call, std::chrono::seconds(5))) << "the write failed; the next waits a pause";
  std::filesystem::remove_all(virtual_test::JournalFile(315));
  ASSERT_EQ(device.SetOutputXPTsUnsaved({&late, 1}, statuses, call), sLxSuccess);
  EXPECT_FALSE(device.WaitCallSaved(call, std::chrono::milliseconds(0))) << "its record still waits for the disk";
  ASSERT_EQ(device.SetOutputXPTsUnsaved({&next, 1}, statuses, call), sLxSuccess);
  EXPECT_TRUE(device.WaitCallSaved(call, std::chrono::seconds(5)));
  EXPECT_TRUE(device.WaitForTakesSaved());
  EXPECT_EQ(virtual_test::JournalOf(315), (std::vector<lx::virtualrtr::JournalRecord>{{1, 4}}));
  std::vector<LxOutputXPT> xpts(2);
  ASSERT_EQ(device.GetOutputXPTs(1, 1, xpts), sLxSuccess);
  EXPECT_EQ(xpts[0].lInput, 4);
  EXPECT_EQ(xpts[1].lInput, 2) << "the take given up";
  std::filesystem::remove_all(virtual_test::JournalFile(315));
}

}  // namespace
