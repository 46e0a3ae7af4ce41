// The component object on the demo site (SQLite) without a distributor: an initialisation that
// cannot serve answers a failure, so that the master restarts the application, and leaves the
// object uninitialised; the control point's setup text is read from its row.
#include <gtest/gtest.h>

#include "Database/testutils/TestSite.h"
#include "LxExternalProbelImpl.h"
#include "Utilities/Db/LxDbConn.h"

namespace {

class ProbelComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    ASSERT_TRUE(m_site) << skip;
    std::string error;
    // A Probel application on a port of the system's choice, and one of another type.
    ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(
                  *m_site->OpenOwner(),
                  {{"ControlPoint", {{20, 1, "E,127.0.0.1:0 !P8", "Probel on any port"}}},
                   {"App", {{20, "PROBEL", 20, 1, "OFFSET=1", 0, 0, 3}, {21, "OTHER", 20, 7, "", 0, 0, 3}}}},
                  &error),
              S_OK)
        << error;
    m_object = MakeComObject<CLxExternalProbelImpl>();
  }

  LxComponentHealthState Health() {
    LxComponentData data{};
    LxStatus status = sLxFailed;
    EXPECT_EQ(m_object->GetComponentData(&data, &status), S_OK);
    return data.eHealthState;
  }

  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  CLxDbConn m_data;
  ComPtr<CLxExternalProbelImpl> m_object;
};

TEST_F(ProbelComponent, AnApplicationThatCannotBeServedAnswersAFailureAndStaysUninitialised) {
  std::string setup = "unread";
  ASSERT_EQ(m_object->GetControlPointParameters(&setup), S_OK);
  EXPECT_EQ(setup, "");
  struct Case {
    const char* what;
    std::int32_t app;
  } cases[] = {{"not a Probel application", 21}, {"no distributor to bind to", 20}};
  for (const Case& c : cases) {
    m_object = MakeComObject<CLxExternalProbelImpl>();
    LxStatus status = sLxSuccess;
    EXPECT_EQ(m_object->Initialize(static_cast<ILxData*>(&m_data), c.app, &status), S_OK) << c.what;
    EXPECT_NE(status, sLxSuccess) << c.what;
    EXPECT_EQ(Health(), chsLxUninitialized) << c.what;
    m_object->Shutdown();
  }
  ASSERT_EQ(m_object->GetControlPointParameters(&setup), S_OK);
  EXPECT_EQ(setup, "E,127.0.0.1:0 !P8");
  LxStatus status = sLxSuccess;
  EXPECT_EQ(MakeComObject<CLxExternalProbelImpl>()->Initialize(nullptr, 20, &status), E_POINTER);
  EXPECT_EQ(status, sLxUnknownSWError);
}

}  // namespace
