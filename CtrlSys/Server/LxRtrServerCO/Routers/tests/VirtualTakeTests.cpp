// Takes through the router server on a level of the virtual router that keeps its crosspoints on
// disk: a take or chop whose save fails is answered as failed (never as made) and the model does
// not show it, then or in a later poll; once the disk takes the records again, the next ones are
// answered as made. A request on two levels whose one save fails answers each take its own save.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "Model/PersistentLPRData.h"
#include "Model/PersistentRtrPort.h"
#include "Model/RtrPortIn.h"
#include "Model/RtrPortOut.h"
#include "Model/SavedStateFile.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Routers/testutils/VirtualTakeSite.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using namespace virtual_take;

std::int32_t ShownInput(CRtrPhysLvl& level, std::int32_t output) {
  const CRtrPortAdvIn* source = level.GetOutputPort(output)->GetSourcePort();
  return source ? source->GetPort() : -1;
}

TEST(RtrServerVirtualTakes, ATakeWhoseSaveFailsIsAnsweredFailedAndNotShown) {
  lx::testing::TempInstallRoots roots;
  Site site;
  ASSERT_TRUE(site.Start(LX_VIRTUAL_PLUGIN));
  // A folder where the level's journal goes: every append fails until it is removed.
  const std::filesystem::path journal = roots.UserLocalRoot() / "state" / ("XPT-" + std::to_string(kLevelID) + ".jnl");
  std::filesystem::create_directories(journal / "in-the-way");
  struct Case {
    const char* what;
    bool chop;
  };
  const Case cases[] = {{"a take", false}, {"a chop", true}};
  std::int32_t output = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++output;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(site.Take(9, output, c.chop), sLxFailedFileIO);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(4)) << "answered at the failed write";
    EXPECT_EQ(ShownInput(site.Level(), output), output) << "the model does not show a take that was not made";
  }
  std::filesystem::remove_all(journal);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++output;
    EXPECT_EQ(site.Take(9, output, c.chop), sLxSuccess);
    EXPECT_EQ(ShownInput(site.Level(), output), 9);
  }
  // The background polls after the disk came back (past the pause a failed write leaves before
  // the next) read the router's own memory: the failed takes were undone there too.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (std::int32_t failed = 1; failed <= 2; ++failed) {
    EXPECT_EQ(ShownInput(site.Level(), failed), failed) << "output " << failed << " in a later poll";
  }
}

// One request, one plug-in call, two levels: the first level's journal cannot be written, the
// second's can. Only the first level's take fails; the second's is made, shown and answered so.
TEST(RtrServerVirtualTakes, ATakeOnTwoLevelsAnswersEachLevelsOwnSave) {
  lx::testing::TempInstallRoots roots;
  Site site(2);
  ASSERT_TRUE(site.Start(LX_VIRTUAL_PLUGIN));
  const std::filesystem::path journal = roots.UserLocalRoot() / "state" / ("XPT-" + std::to_string(kLevelID) + ".jnl");
  std::filesystem::create_directories(journal / "in-the-way");
  EXPECT_EQ(site.TakeOnBothLevels(9, 3), (std::vector<LxStatus>{sLxFailedFileIO, sLxSuccess}));
  EXPECT_EQ(ShownInput(site.Level(kLevelID), 3), 3) << "the failed save's take is not shown";
  EXPECT_EQ(ShownInput(site.Level(kSecondLevelID), 3), 9) << "the saved take is";
  std::filesystem::remove_all(journal);
}

// A full state disk: neither the lock/protect states, the server's own crosspoints nor the
// level's journal can be written. Every change the server saves answers what it then holds, at
// once: a lock, protect or release is in force and answered with the failed save (44), logged; a
// take, whether the router saves it or the server (onto a virtual output), is answered so and not
// made, and no subscriber hears of it as made. Once the disk takes the files again, a lock is
// answered as made.
TEST(RtrServerVirtualTakes, EverySavingChangeOnAFullDiskAnswersTheFailedSaveAndWhatItHolds) {
  lx::testing::TempInstallRoots roots;
  CPersistentRtrPort::SetFileEnabled(true);
  Site site(1, kVirtualPorts);
  ASSERT_TRUE(site.Start(LX_VIRTUAL_PLUGIN));
  const std::filesystem::path logPath = roots.UserLocalRoot() / "RtrServer.log";
  site.Server().Log().OpenLog(CModuleVersionInfo(), "RTRTEST", logPath.string(), llmLxErrors);
  rtr_saved_state::SetLog(&site.Server().Log());
  constexpr std::int32_t kLockedFirst = 3, kProtectedFirst = 4;
  ASSERT_EQ(site.SetLPR(kLockedFirst, lprLxLock), sLxSuccess);
  ASSERT_EQ(site.SetLPR(kProtectedFirst, lprLxProtect), sLxSuccess);
  const std::filesystem::path state = roots.UserLocalRoot() / "state";
  const std::filesystem::path blocked[] = {state / CPersistentLPRData::kFileName, state / CPersistentRtrPort::kFileName,
                                           state / ("XPT-" + std::to_string(kLevelID) + ".jnl")};
  for (const auto& path : blocked) {
    std::filesystem::remove(path);
    std::filesystem::create_directories(path / "in-the-way");
  }
  struct Case {
    const char* what;
    std::int32_t output;
    std::function<LxStatus(Site&, std::int32_t)> change;
    std::function<bool(Site&, std::int32_t)> holds;  // what the server holds after it
  };
  const auto lpr = [](LxLockProtRel operation) {
    return [=](Site& s, std::int32_t output) { return s.SetLPR(output, operation); };
  };
  const auto held = [](LxLockProtRel state) {
    return [=](Site& s, std::int32_t output) { return s.HeldLPR(output) == state; };
  };
  const auto notMade = [](std::int32_t shown) {
    return [=](Site& s, std::int32_t output) {
      const std::vector<LxRtrNotifyData3> told = s.Changes().RouterRecords();
      return ShownInput(s.Level(), output) == shown &&
             std::none_of(told.begin(), told.end(), [output](const LxRtrNotifyData3& record) {
               return record.lOutput == output && record.lInput == 9 && record.ePortStatus == sLxSuccess;
             });
    };
  };
  const std::int32_t untakenVirtual = ShownInput(site.Level(), kPorts + 1);
  const Case cases[] = {
      {"a lock", 1, lpr(lprLxLock), held(lprLxLock)},
      {"a protect", 2, lpr(lprLxProtect), held(lprLxProtect)},
      {"a release of a lock", kLockedFirst, lpr(lprLxRelease), held(lprLxRelease)},
      {"a forced release of a protect", kProtectedFirst, lpr(lprLxForceRel), held(lprLxRelease)},
      {"a take", 6, [](Site& s, std::int32_t output) { return s.Take(9, output); }, notMade(6)},
      {"a take onto a virtual output", kPorts + 1, [](Site& s, std::int32_t output) { return s.Take(9, output); },
       notMade(untakenVirtual)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(c.change(site, c.output), sLxFailedFileIO);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2)) << "answered at the failed write";
    EXPECT_TRUE(c.holds(site, c.output)) << "the answer tells what the server holds";
  }
  site.Server().Log().FlushLogFile();
  std::ifstream in(logPath);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Failed to write and replace"), std::string::npos) << log;
  EXPECT_NE(log.find("A lock/protect change is in force but not saved"), std::string::npos) << log;
  for (const auto& path : blocked) std::filesystem::remove_all(path);
  EXPECT_EQ(site.SetLPR(7, lprLxLock), sLxSuccess) << "saved again once the disk takes the file";
  EXPECT_EQ(site.Take(9, kPorts + 1), sLxSuccess) << "a virtual output taken once the disk takes its record";
  EXPECT_EQ(ShownInput(site.Level(), kPorts + 1), 9);
  rtr_saved_state::SetLog(nullptr);
  site.Server().Log().CloseLogFile(true);
  CPersistentRtrPort::SetFileEnabled(false);
}

}  // namespace
