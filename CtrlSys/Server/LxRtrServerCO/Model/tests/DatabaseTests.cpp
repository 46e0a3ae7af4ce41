// A router and its levels read from the demo site's control database.
#include <gtest/gtest.h>

#include "Database/testutils/TestSite.h"
#include "Model/RtrControlPt.h"
#include "Model/RtrPhysLvlStd.h"
#include "Model/RtrPolling.h"
#include "Model/RtrPortIn.h"
#include "Model/testutils/FakeModelServices.h"
#include "Model/testutils/FakeRtrPlugin.h"
#include "Utilities/Db/LxDbConn.h"

namespace {

using rtr_testing::FakeControllerState;
using rtr_testing::FakePortChangeSink;

// Builds the SQLite demo site once, on the first call, and keeps it in a function-local static for
// the rest of the process. Use() runs on every call, not just the first, so each test selects this
// site before it opens a connection.
const lx::demo::testing::TestSite& Site() {
  static const auto site = [] {
    std::string skip;
    return lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  }();
  site->Use();
  return *site;
}

// The control point is handed the address of cpLog, so cp is declared after it: members are
// destroyed in reverse order, and cp goes first while its log still exists.
class RouterFromDatabase : public ::testing::Test {
 protected:
  // The order matters: the site is selected first, and the fake plugin is registered under the
  // Ethernet protocol's class ID before Initialize, so that the control point runs on the fake and
  // not on a real router.
  void SetUp() override {
    Site();
    rtr_testing::RegisterFakeRtrPlugin(CLSID_LxRtrProtocolLxEthernetImpl);
    cp = std::make_unique<CRtrControlPt>(2, "E,127.0.0.1", "demo", lxrpLxep, &cpLog);
    ASSERT_EQ(cp->Initialize(llmLxErrors), sLxSuccess);
  }

  CLxDbConn database;
  CLogFileManager2 cpLog;
  FakeControllerState controller;
  FakePortChangeSink sink;
  CDeviceLookup lookup;
  std::unique_ptr<CRtrControlPt> cp;
};

// Router 2 of the demo site has level IDs 2 and 3, and both must also be entered in the map shared
// by the whole server.
TEST_F(RouterFromDatabase, ReadsItsNameLevelsAndWiredDevices) {
  CRtrWithSingleLvlControl router(2, &database, &controller);
  router.SetPrimaryControlPoint(cp.get());
  std::map<std::int32_t, CRtrPhysLvl*> serverLevels;
  ASSERT_EQ(router.Initialize(&database, &sink, &lookup, &serverLevels), sLxSuccess);
  EXPECT_EQ(router.GetName(), "LXEP");
  EXPECT_EQ(router.GetPhysLvlIDs(), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(serverLevels.size(), 2u);
  // A level's number and its ID are different keys: number 2 on this router is the level with ID
  // 3.
  const CRtrPhysLvl* audio2 = router.GetPhysLvlByNumber(2);
  ASSERT_NE(audio2, nullptr);
  EXPECT_EQ(audio2->GetLevelID(), 3);
  EXPECT_EQ(audio2->GetName(), "AUDIO2");
  EXPECT_EQ(audio2->Info().outputLock, lleLxLPRInServer);
  EXPECT_GT(audio2->Info().cfgOutputEnd, 1);
  // The demo's first source device sits on input 1 of both audio levels, destination devices on
  // the outputs; a request by device finds them.
  LxDevIDAndVLID firstSource{};
  ASSERT_TRUE(audio2->GetInputPort(1)->GetDevice(firstSource));
  CDeviceLookupEntry entry;
  ASSERT_EQ(lookup.LookupSrc(firstSource, &entry), sLxSuccess);
  EXPECT_EQ(entry.lPort, 1);
  std::int32_t dstId = 0, dstVlid = 0;
  ASSERT_TRUE(audio2->GetOutputPort(1)->GetDevice(dstId, dstVlid));
  ASSERT_EQ(lookup.LookupDst({dstId, dstVlid}, &entry), sLxSuccess);
  EXPECT_EQ(entry.pLevel, audio2);
  // A second Initialize changes nothing.
  EXPECT_EQ(router.Initialize(&database, &sink, &lookup, &serverLevels), sLxSuccess);
  EXPECT_EQ(router.GetPhysLvlIDs().size(), 2u);
  router.Shutdown();
}

// Two failures that must stay distinct: router 78 has no row at all and gives an empty record set,
// while router 77 has a row but no levels and gives an invalid argument.
TEST_F(RouterFromDatabase, AnUnknownRouterOrOneWithoutLevelsIsRefused) {
  CRtrWithSingleLvlControl unknown(78, &database, &controller);
  EXPECT_EQ(unknown.Initialize(&database, &sink, &lookup, nullptr), sLxEmptyRecordSet);
  std::string error;
  // The row goes in through the owner's connection, and only into Router, so router 77 can be
  // found but has no level to control.
  ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*Site().OpenOwner(), {{"Router", {{77, "EMPTY"}}}}, &error), S_OK)
      << error;
  CRtrWithSingleLvlControl router(77, &database, &controller);
  router.SetPrimaryControlPoint(cp.get());
  EXPECT_EQ(router.Initialize(&database, &sink, &lookup, nullptr), sLxInvalidArgument);
  EXPECT_FALSE(router.State().IsInitialized());
  EXPECT_EQ(router.Initialize(nullptr, &sink, &lookup, nullptr), sLxInvalidArgument);
}

// In the demo site level 2 belongs to router 2, but the state here is that of router 1, so the row
// is found and then refused. Level 999 has no row, which is reported differently.
TEST_F(RouterFromDatabase, ALevelOfAnotherRouterIsNotMade) {
  CRtrState state(1, nullptr, nullptr, &controller, true);
  CRtrCmdQueue queue(nullptr, &state, nullptr);
  CRtrPhysLvlStd level(2, nullptr, &state, &queue);
  EXPECT_EQ(level.Initialize(&database, &sink, 1), sLxConfigError);
  CRtrPhysLvlStd missing(999, nullptr, &state, &queue);
  EXPECT_EQ(missing.Initialize(&database, &sink, 1), sLxEmptyRecordSet);
}

}  // namespace
