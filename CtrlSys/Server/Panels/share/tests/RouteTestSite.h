// What the route tests share: the demo site's local database for a whole suite (with the preset
// mapper's tables loaded from it), the panel context the routes are built with, and
// notification records.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Database/testutils/TestSite.h"
#include "SingleLevelRoute.h"

namespace lx::panel::testing {

class RouteTestSite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string skip;
    s_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip).release();
    s_localDb = MakeComObject<CLxLocalDB>().Detach();
    ASSERT_TRUE(SUCCEEDED(s_localDb->InitializeDB()));
    ASSERT_TRUE(CPresetMapper().LoadFromDatabase(s_localDb));
  }
  // The suffixes "1" and "2", which spell the numbered devices of a demo category by name.
  static void AddDemoSuffixes() { AddRows({{"Suffix", {{1, "1"}, {2, "2"}}}}); }
  // Destination 90, whose one level (video) lies on the Ethernet router's first audio level: a
  // source of the standard level set reaches it only over one of the demo's tielines from the
  // video level.
  static constexpr std::int32_t kTielineDestination = 90;
  static void AddTielineDestination() {
    constexpr std::int32_t kLevelSet = 3, kVideoLevel = 1, kAudio1Phys = 2, kDestinationSide = 2;
    LxLocalDBDeviceType type = nullDevice;
    std::string name;
    if (SUCCEEDED(s_localDb->GetDeviceInfo(kTielineDestination, &type, &name))) return;  // added by an earlier test
    AddRows({{"LevelSet", {{kLevelSet, "OVER TIELINE"}}},
             {"LevelSetDetail", {{kLevelSet, kVideoLevel, kAudio1Phys, 1, 0}}},
             {"Device", {{kTielineDestination, "TLDST", "Destination over a tieline", kLevelSet}}},
             {"PhysConn", {{1000, "", kTielineDestination, kVideoLevel, kDestinationSide, 5}}}});
    ASSERT_TRUE(CPresetMapper::Reload(s_localDb));
  }
  // Rows added to the suite's site, which the local database then reads.
  static void AddRows(const lx::demo::testing::TableRows& rows) {
    std::string error;
    ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*s_site->OpenOwner(), rows, &error), S_OK) << error;
    ASSERT_EQ(s_localDb->NotifyDatabaseChange(), S_OK);
  }
  static void TearDownTestSuite() {
    s_localDb->Release();
    delete s_site;
  }

  LevelRouteContext Context() {
    LevelRouteContext context;
    context.localDb = s_localDb;
    context.deviceIds = &m_devices;
    context.categoryIds = &m_categories;
    context.sourceNameFilter = &m_filter;
    context.nameTable = &m_nameTable;
    return context;
  }

  static LxDevNotifyData Xpt(std::int32_t dst, std::int32_t dstLevel, std::int32_t src, std::int32_t srcLevel,
                             LxStatus status, LxLPR lpr = {lprLxRelease, 0}) {
    LxDevNotifyData record{};
    record.oNotifyRequest = {dst, dncLxXPT};
    record.lDstDevID = dst;
    record.lDstVLID = dstLevel;
    record.lSrcDevID = src;
    record.lSrcVLID = srcLevel;
    record.oLPR = lpr;
    record.eDstStatus = status;
    return record;
  }

  static LxDevNotifyData Lpr(LxDevNotifyCriteria criteria, std::int32_t device, std::int32_t level, LxLPR lpr) {
    LxDevNotifyData record{};
    record.oNotifyRequest = {device, criteria};
    record.lSrcVLID = level;
    record.lDstVLID = level;
    record.oLPR = lpr;
    return record;
  }

  static inline lx::demo::testing::TestSite* s_site = nullptr;
  static inline CLxLocalDB* s_localDb = nullptr;
  std::set<std::int32_t> m_devices;
  std::set<std::int32_t> m_categories;
  std::uint8_t m_filter = 0;
  std::uint32_t m_nameTable = DBContext::kDefaultMnemonicTable;
};

}  // namespace lx::panel::testing
