// Takes through the router server on a level of the virtual router that keeps its crosspoints on
// disk: a take or chop whose save fails is answered as failed (never as made) and the model does
// not show it, then or in a later poll; once the disk takes the records again, the next ones are
// answered as made. A request on two levels whose one save fails answers each take its own save.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Model/RtrPortIn.h"
#include "Model/RtrPortOut.h"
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

}  // namespace
