// The demo site on both back ends, and the query forms the system's components send, answered
// the same way by SQLite and by a real PostgreSQL server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "Database/DemoSite.h"
#include "Database/testutils/TestSite.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Db/DbSettings.h"

namespace {

using lx::db::AccessMode;
using lx::db::Backend;
using lx::db::Connection;
using lx::db::ConnectTarget;
using lx::demo::testing::ScopedEnv;
using lx::demo::testing::TestSite;

// One built demo site per back end, shared by the cases of this program.
class Sites : public ::testing::Environment {
 public:
  // The site of a back end, or nullptr with the reason to skip.
  static const TestSite* Get(Backend backend, std::string* skip) {
    *skip = s_pgSkip;
    // The skip text is copied whichever back end is asked for, so it means something only when the
    // returned pointer is null. The pointer stays owned by this class and is valid until TearDown.
    return backend == Backend::Sqlite ? s_sqlite.get() : s_pg.get();
  }

  // Google Test calls this once before the first test. An exception from a build becomes a fatal
  // failure here, and after a fatal failure in global set-up no test runs.
  void SetUp() override {
    try {
      s_sqlite = TestSite::Build(Backend::Sqlite, &s_pgSkip);
      // Reader password first, then the administrator's. The blanks and the single quotes make the
      // site's set-up and its connections carry passwords that need quoting. The write test logs
      // in with the same administrator text, so the two must change together.
      s_pg = TestSite::Build(Backend::PostgreSql, &s_pgSkip, "", {"reader secret", "admin 'secret'"});
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
  }
  // Releases the sites after the last test while the program is still fully running, instead of
  // leaving them to the destruction of static objects at exit.
  void TearDown() override {
    s_pg.reset();
    s_sqlite.reset();
  }

 private:
  static inline std::unique_ptr<TestSite> s_sqlite;
  static inline std::unique_ptr<TestSite> s_pg;
  static inline std::string s_pgSkip;
};

// The variable exists only so that the registration runs during static initialisation, before the
// tests start. Google Test takes ownership of the environment and deletes it, so nothing here may.
const auto* const kSites = ::testing::AddGlobalTestEnvironment(new Sites);

// Runs each case once per back end against the shared site. Since the site is not rebuilt between
// cases, a case must leave the rows that others count as it found them.
class OnBothBackends : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    std::string skip;
    site = Sites::Get(GetParam(), &skip);
    // A skip in SetUp keeps the test body from running, so the bodies may use `site` without
    // checking it.
    if (!site) GTEST_SKIP() << skip;
  }
  // A function that returns a value cannot use ASSERT, so a failed open is only recorded and the
  // null pointer is handed back. Callers therefore assert on the result before using it.
  std::unique_ptr<Connection> Open(const ConnectTarget& t, AccessMode mode = AccessMode::ReadOnly) {
    HRESULT hr = S_OK;
    std::string error;
    auto c = Connection::Open(t, mode, &hr, &error);
    EXPECT_EQ(hr, S_OK) << error;
    return c;
  }
  const TestSite* site = nullptr;
};

// Flattens a result to one string for comparing: commas between cells, a bar between rows, quotes
// around text only. Two rows of an integer and a text give "1,'CAM'|2,'VTR'", and the text '30'
// stays distinct from the integer 30. An empty table gives an empty string.
std::string Cells(const ResultTable& t) {
  std::string s;
  for (std::size_t r = 0; r < t.RowCount(); ++r) {
    for (std::size_t c = 0; c < t.ColumnCount(); ++c) {
      std::string v;
      const Variant& cell = t.At(c, r);
      if (cell.IsNull()) v = "NULL";
      else if (auto* i = cell.AsInteger()) v = std::to_string(*i);
      else if (auto* x = cell.AsText()) v = "'" + *x + "'";
      else v = "?";
      s += (c ? "," : (r ? "|" : "")) + v;
    }
  }
  return s;
}

TEST_P(OnBothBackends, QueriesAsTheComponentsSendThemGiveTheSameCells) {
  // Both back ends must accept these spellings as they stand: names and text matched without
  // regard to case, TOP, a quoted number against a numeric column, a number run into ORDER. In the
  // last case the doubled quotes belong to one literal, so no device matches; ending the literal
  // at the first quote would make the condition true for all 64.
  struct Case {
    const char* sql;
    const char* cells;
  } cases[] = {
      {"Exec LX_SysParamByName 'PANEL_PRESET_TIMEOUT'", "'30'"},
      {"exec LX_SysParamByName 'panel_preset_timeout'", "'30'"},
      {"Exec LX_SysParamByName 'CLEAN_SWITCH_ON_PHYSLVLS'", "NULL"},
      {"SELECT TOP 1 Host_ID FROM HOST", "1"},
      {"SELECT (SELECT TOP 1 host_id FROM Host), COUNT(*) FROM Device", "1,64"},
      {"SELECT COUNT(*) FROM Router r JOIN RouterControl c ON c.RouterControl_Router = r.Router_ID "
       "WHERE c.RouterControl_Protocol IN (5, 7)", "2"},
      {"SELECT Device_ID FROM Device WHERE Device_Mnemonic = 'src07'", "7"},
      {"SELECT Router_ID FROM Router WHERE Router_Name LIKE '%lxe%'", "2"},
      {"SELECT PhysLevel_Number FROM PhysLevel WHERE PhysLevel_ID='3'", "2"},
      {"SELECT Device_ID FROM Device WHERE Device_ID = 5ORDER BY Device_ID", "5"},
      {"select * from PhysConn where PhysConn_ID = 1", "1,'',1,1,1,1"},
      {"SELECT Salvo_Mnemonic, Path_FilePath FROM Salvo s JOIN Path p ON p.Path_ID = s.Salvo_Path",
       "'DEMO','\\quorvex\\ardo\\usersys\\live\\DEMO.sal'"},
      {"exec LX_AllSrcCategories", "1,'CAM'|2,'VTR'"},
      {"exec LX_AllDstCategories", "3,'MON'|4,'TX'"},
      {"SELECT COUNT(*) FROM Device WHERE Device_Mnemonic = 'x'' OR ''1''=''1'", "0"},
  };
  auto c = Open(site->Reader());
  ASSERT_TRUE(c);
  for (const Case& k : cases) {
    ResultTable rows;
    std::string error;
    EXPECT_EQ(c->Query(k.sql, &rows, &error), S_OK) << k.sql << ": " << error;
    EXPECT_EQ(Cells(rows), k.cells) << k.sql;
  }
}

TEST_P(OnBothBackends, ProcedureListsAndTielinePathsHaveTheirShapes) {
  auto c = Open(site->Reader());
  ASSERT_TRUE(c);
  // A valid query that finds nothing returns E_NOCURRENTRECORD with no columns either, unlike a
  // known parameter without a value, which gives one NULL cell in the test above. Text with a
  // second statement is refused whole, and a lone DELETE is denied on this read-only connection.
  struct Case {
    const char* sql;
    HRESULT hr;
    std::size_t columns, rows;
  } cases[] = {
      {"exec LX_AllSrcDevices", S_OK, 2, 32},
      {"exec LX_AllDstDevices", S_OK, 2, 32},
      {"exec LX_AllCategories", S_OK, 2, 4},
      {"EXEC LX_GetApplicableTielinePathsAndDetails 1, 1, 2, 1", S_OK, 13, 4},  // two tielines, two segments each
      {"EXEC LX_GetApplicableTielinePathsAndDetails 2, 1, 1, 1", E_NOCURRENTRECORD, 0, 0},
      {"Exec LX_SysParamByName 'NO_SUCH_PARAMETER'", E_NOCURRENTRECORD, 0, 0},
      {"Exec LX_NoSuchProcedure 1", DB_E_NOTABLE, 0, 0},
      {"SELECT Device_ID FROM Device WHERE Device_ID < 0", E_NOCURRENTRECORD, 0, 0},
      {"SELECT Nonsense FROM Device", DB_E_ERRORSINCOMMAND, 0, 0},
      {"SELECT 1; DELETE FROM Device", DB_E_ERRORSINCOMMAND, 0, 0},
      {"DELETE FROM Tieline2Reservation", DB_SEC_E_PERMISSIONDENIED, 0, 0},
  };
  for (const Case& k : cases) {
    ResultTable rows;
    std::string error;
    EXPECT_EQ(c->Query(k.sql, &rows, &error), k.hr) << k.sql << ": " << error;
    EXPECT_EQ(rows.ColumnCount(), k.columns) << k.sql;
    EXPECT_EQ(rows.RowCount(), k.rows) << k.sql;
  }
}

TEST_P(OnBothBackends, WriteConnectionRunsStatementsWithoutRecordSet) {
  ConnectTarget t = site->Reader();
  if (GetParam() == Backend::PostgreSql) {
    t.login = "LxSa";
    t.password = "admin 'secret'";
  }
  auto c = Open(t, AccessMode::ReadWrite);
  ASSERT_TRUE(c);
  ResultTable rows;
  std::string error;
  // ADO_E_OBJECTCLOSED is the expected outcome of a statement that ran but has no record set to
  // give, so on a write connection it does not mean failure.
  EXPECT_EQ(c->Query("DELETE FROM TIELINE2RESERVATION WHERE Tieline2Reservation_Tieline2 = 99", &rows, &error),
            ADO_E_OBJECTCLOSED)
      << error;
}

TEST_P(OnBothBackends, ErrorMsgsCatalogHoldsTheStatusTexts) {
  auto c = Open(site->Reader(lx::demo::kErrorMsgsCatalog));
  ASSERT_TRUE(c);
  ResultTable rows;
  std::string error;
  ASSERT_EQ(c->Query("select ErrMsgs_ID, ErrMsgs_English, ErrMsgs_ShortEnglish from ErrMsgs where ErrMsgs_ID = 80",
                     &rows, &error),
            S_OK)
      << error;
  EXPECT_EQ(Cells(rows), "80,'Empty Record Set','Empty Record Set'");
}

TEST_P(OnBothBackends, WrongPasswordOrMissingCatalogFailsToOpen) {
  ConnectTarget missing = site->Reader();
  missing.catalog = "nosuchcatalog";
  ConnectTarget wrong = site->Reader();
  wrong.password = "wrong";
  std::vector<ConnectTarget> targets{missing};
  if (GetParam() == Backend::PostgreSql) targets.push_back(wrong);  // SQLite has no logins
  for (const ConnectTarget& t : targets) {
    HRESULT hr = S_OK;
    std::string error;
    // `hr` starts as S_OK, so finding E_FAIL afterwards shows that Open itself reported the
    // failure along with the null pointer.
    EXPECT_EQ(Connection::Open(t, AccessMode::ReadOnly, &hr, &error), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(error.find("wrong"), std::string::npos) << "the password must not appear: " << error;
  }
}

TEST(DemoSiteFolder, EitherRootVariableGivesTheWholeConfiguration) {
  const auto site = std::filesystem::temp_directory_path() / ("lxsite." + std::to_string(getpid()));
  std::filesystem::remove_all(site);
  std::string error;
  ASSERT_EQ(lx::demo::BuildDemoSite(site.string(), &error), S_OK) << error;
  const std::string install = lx::demo::SiteInstallRoot(site.string());
  // The first build left a registry and catalogs, so a second one must be refused. The checks
  // below then read the site of the first build.
  EXPECT_EQ(lx::demo::BuildDemoSite(site.string(), &error), E_FAIL);
  // It holds the SNMP agents' settings: no other account reads it.
  EXPECT_EQ(std::filesystem::status(install + "/etc/HKLM.reg").permissions(), std::filesystem::perms(0640));

  std::string salvoBytes;
  // The lines end in "\n" but the file is expected to hold "\r\n", so the last character of each
  // line is replaced by the pair.
  for (const std::string& line : lx::demo::DemoSalvoLines()) salvoBytes += line.substr(0, line.size() - 1) + "\r\n";

  // The loop tells its two rounds apart by comparing pointers, not text. The list must therefore
  // hold this very pointer, as an equal literal written again need not have the same address.
  const char* kRegistryOnly = "LX_REGISTRY_DIR";
  for (const char* variable : {kRegistryOnly, "LX_INSTALL_ROOT"}) {
    SCOPED_TRACE(variable);
    ScopedEnv env;
    // Each round gives one variable and passes no value for the other two, so both roots, the
    // controller number and the database settings have to be found from that one alone.
    env.Set("LX_REGISTRY_DIR", variable == kRegistryOnly ? std::optional(install + "/etc") : std::nullopt);
    env.Set("LX_INSTALL_ROOT", variable == kRegistryOnly ? std::nullopt : std::optional(install));
    env.Set("LX_USERLOCAL_ROOT", std::nullopt);

    EXPECT_EQ(ReadControllerNumber(), 1u);
    EXPECT_EQ(lx::InstallRoot(), install);
    EXPECT_EQ(lx::UserLocalRoot(), lx::demo::SiteUserLocalRoot(site.string()));
    const lx::DbSettings settings = lx::LoadDbSettings();
    EXPECT_EQ(settings.backend, Backend::Sqlite);
    HRESULT hr = S_OK;
    // The connection string has the SQL Server form, yet the settings choose SQLite; the catalog
    // name in it selects the control database.
    auto control = Connection::Open(
        lx::ToConnectTarget("PROVIDER=SQLOLEDB;Initial Catalog=control;User ID=LxDataRdr;Password=", settings),
        AccessMode::ReadOnly, &hr, &error);
    ASSERT_TRUE(control) << error;
    ResultTable rows;
    ASSERT_EQ(control->Query("SELECT Path_FilePath FROM Salvo JOIN Path ON Path_ID = Salvo_Path "
                             "WHERE Salvo_Mnemonic = 'DEMO'", &rows, &error), S_OK) << error;
    // The salvo's path in the database leads to its file in the site.
    const auto file = lx::ToLinuxPath(*rows.At(0, 0).AsText());
    ASSERT_TRUE(file);
    std::ifstream in(*file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), salvoBytes) << *file;
  }
  std::filesystem::remove_all(site);
}

INSTANTIATE_TEST_SUITE_P(Db, OnBothBackends, ::testing::Values(Backend::Sqlite, Backend::PostgreSql),
                         [](const auto& info) { return info.param == Backend::Sqlite ? "Sqlite" : "PostgreSql"; });

}  // namespace
