// The host choice, the connection's catalogs and the typed readers, the readers on SQLite and on
// a real PostgreSQL server with the same demo configuration.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Database/DemoSite.h"
#include "Platform/Com/Unknown.h"
#include "Platform/Db/testutils/PgTestServer.h"
#include "Utilities/Db/DbSettings.h"
#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Db/LxDbUtils.h"

namespace {

TEST(DbHostChoice, PicksTheFirstAnsweringHost) {
  struct Case {
    std::uint32_t controller;
    const char *priIp, *priName, *secIp, *secName;
    std::vector<std::string> answering;
    std::string suffix;
    std::vector<std::string> pinged;
  } cases[] = {
      {3, "10.0.0.1", "", "", "", {"10.0.0.1"}, ";Server=127.0.0.1", {}},
      {0, "10.0.0.1", "pri", "10.0.0.2", "", {"10.0.0.1"}, ";Server=10.0.0.1", {"10.0.0.1"}},
      {0, "", "pri", "", "", {"pri"}, ";Server=pri", {"pri"}},
      {0, "10.0.0.1", "", "", "sec", {"sec"}, ";Server=sec", {"10.0.0.1", "sec"}},
      {0, "10.0.0.1", "", "10.0.0.2", "", {}, "", {"10.0.0.1", "10.0.0.2"}},
      {0, "", "", "", "", {"x"}, "", {}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> pinged;
    DbHostChoiceInputs in{k.controller, k.priIp, k.priName, k.secIp, k.secName,
                          [&](const std::string& host, std::uint32_t timeout) {
                            EXPECT_EQ(timeout, 2500u);
                            pinged.push_back(host);
                            return std::find(k.answering.begin(), k.answering.end(), host) != k.answering.end();
                          }};
    EXPECT_EQ(ChooseDbServerSuffix(in), k.suffix) << k.priIp << "/" << k.priName << "/" << k.secName;
    EXPECT_EQ(pinged, k.pinged);
  }
}

TEST(DbHostChoice, UnresolvableOrEmptyHostIsUnreachable) {
  EXPECT_FALSE(CLxDbConn::IsHostReachable("", 100));
  EXPECT_FALSE(CLxDbConn::IsHostReachable("no-such-host.invalid", 100));
}

TEST(DbSettings, ConnectStringNamesCatalogLoginAndServer) {
  lx::DbSettings s;
  s.backend = lx::db::Backend::PostgreSql;
  s.port = 5499;
  s.readerPassword = "r";
  auto t = lx::ToConnectTarget("PROVIDER=SQLOLEDB;Initial Catalog=ErrorMsgs;user id=LxDataRdr;Password=;Server=db2", s);
  EXPECT_EQ(t.catalog, "ErrorMsgs");
  EXPECT_EQ(t.login, "LxDataRdr");
  EXPECT_EQ(t.password, "r");
  EXPECT_EQ(t.server, "db2");
  EXPECT_EQ(t.port, 5499);
}

// A data object on one open catalog connection, as the database server offers one.
class DirectData : public ComObject<ILxData> {
 public:
  explicit DirectData(std::unique_ptr<lx::db::Connection> c) : m_c(std::move(c)) {}
  HRESULT GetDatabaseTable(std::int32_t, std::vector<std::int32_t>*, std::vector<std::string>*, std::int32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT ReturnErr(LxStatus) override { return E_NOTIMPL; }
  HRESULT ReInitializeDB(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT ReturnUserErr(LxStatus) override { return E_NOTIMPL; }
  HRESULT DoGenericSQL(const std::string&, const std::string& sql, ResultTable* rows) override {
    std::string error;
    return m_c->Query(sql, rows, &error);
  }

 private:
  std::unique_ptr<lx::db::Connection> m_c;
};

// An object that answers IUnknown only.
struct NotData : ComObject<IUnknown> {};

std::filesystem::path SiteDir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("lxutildb." + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    std::string error;
    EXPECT_EQ(lx::demo::BuildSqliteSite(d.string(), &error), S_OK) << error;
    setenv("LX_REGISTRY_DIR", d.c_str(), 1);  // an empty registry: no controller number, no hosts
    lx::DbSettings s;
    s.sqliteDir = d.string();
    lx::SetDbSettings(s);
    return d;
  }();
  return dir;
}

class Readers : public ::testing::TestWithParam<lx::db::Backend> {
 protected:
  void SetUp() override {
    lx::db::ConnectTarget t;
    std::string error;
    if (GetParam() == lx::db::Backend::Sqlite) {
      t = {lx::db::Backend::Sqlite, "control", "", "", "", 0, SiteDir().string(), ""};
    } else {
      std::string skip;
      m_pg = lx::db::test::PgTestServer::Start(&skip, &error);
      if (!m_pg) {
        ASSERT_FALSE(skip.empty()) << error;
        GTEST_SKIP() << skip;
      }
      ASSERT_EQ(lx::demo::BuildPostgreSqlSite(m_pg->Superuser("postgres"), {"rdr", "sa"}, &error), S_OK) << error;
      t = {lx::db::Backend::PostgreSql, "control", "LxDataRdr", "rdr", "127.0.0.1", m_pg->Port(), "", ""};
    }
    HRESULT hr = S_OK;
    auto c = lx::db::Connection::Open(t, lx::db::AccessMode::ReadOnly, &hr, &error);
    ASSERT_TRUE(c) << error;
    data = MakeComObject<DirectData>(std::move(c));
  }
  std::unique_ptr<lx::db::test::PgTestServer> m_pg;
  ComPtr<DirectData> data;
};

TEST_P(Readers, TypedReadersAnswerByShape) {
  IUnknown* d = data->GetUnknown();
  struct Case {
    const char* sql;
    LxStatus status;
    std::string text;
  } strings[] = {
      {"Exec LX_SysParamByName 'PANEL_PRESET_TIMEOUT'", sLxSuccess, "30"},
      {"Exec LX_SysParamByName 'FAILOVER_SALVO_1_TO_2'", sLxSuccess, "kept"},  // empty value
      {"Exec LX_SysParamByName 'NO_SUCH'", sLxEmptyRecordSet, "kept"},
      {"SELECT SysParam_Name, SysParam_Value FROM SysParam", sLxConnectControlDB, "kept"},  // shape
      {"SELECT Nonsense FROM SysParam", sLxUnknownCOMError, "kept"},
  };
  for (const Case& k : strings) {
    std::string text = "kept";
    EXPECT_EQ(CLxDbUtils::ReadString(d, k.sql, &text), k.status) << k.sql;
    EXPECT_EQ(text, k.text) << k.sql;
  }

  LxIdNameList names;
  EXPECT_EQ(CLxDbUtils::ReadIdNameList(d, "exec LX_AllCategories", &names), sLxSuccess);
  EXPECT_EQ(names, (LxIdNameList{{1, "CAM"}, {2, "VTR"}, {3, "MON"}, {4, "TX"}}));
  LxIdNameList none;
  EXPECT_EQ(CLxDbUtils::ReadIdNameList(d, "SELECT Router_ID, Router_Name, Router_ID FROM Router", &none),
            sLxConnectControlDB);
  EXPECT_TRUE(none.empty());

  LxIntTable table;
  EXPECT_EQ(CLxDbUtils::ReadIntTable(d, "SELECT LevelSetDetail_LevelSet, LevelSetDetail_VirtualLevel "
                                        "FROM LevelSetDetail ORDER BY 1, 2", 2, &table), sLxSuccess);
  EXPECT_EQ(table, (LxIntTable{{1, 1}, {1, 2}, {1, 3}, {2, 1}}));
  LxIntTable wide;
  EXPECT_EQ(CLxDbUtils::ReadIntTable(d, "SELECT Router_ID, Router_ID FROM Router", 3, &wide), sLxConnectControlDB);
  EXPECT_TRUE(wide.empty());

  std::int32_t count = -1, mode = -1;
  EXPECT_EQ(CLxDbUtils::CountRows(d, "Device", "WHERE Device_Mnemonic LIKE 'src%'", &count), sLxSuccess);
  EXPECT_EQ(count, 31);
  EXPECT_EQ(CLxDbUtils::CountRows(d, "Device; DROP TABLE Host", "", &count), sLxInvalidArgument);
  EXPECT_EQ(CLxDbUtils::GetHostLocalLogMode(d, &mode), sLxSuccess);
  EXPECT_EQ(mode, 3);
  LxIntList ids;
  EXPECT_EQ(CLxDbUtils::GetHostID(d, "x' OR '1'='1", &ids), sLxEmptyRecordSet);
  EXPECT_TRUE(ids.empty());
}

INSTANTIATE_TEST_SUITE_P(Db, Readers, ::testing::Values(lx::db::Backend::Sqlite, lx::db::Backend::PostgreSql),
                         [](const auto& info) { return info.param == lx::db::Backend::Sqlite ? "Sqlite" : "PostgreSql"; });

TEST(Readers, TargetThatIsNotADataObjectGives36) {
  auto o = MakeComObject<NotData>();
  std::string text;
  EXPECT_EQ(CLxDbUtils::ReadString(o.Get(), "SELECT 1", &text), sLxUnknownCOMError);
  ResultTable rows;
  EXPECT_EQ(CLxDbUtils::ReadFromDatabase(nullptr, "", "SELECT 1", &rows), sLxInvalidArgument);
}

TEST(Readers, SplitStringKeepsNonEmptyParts) {
  std::vector<std::string> parts{"before"};
  CLxDbUtils::SplitString("a,,b,", ',', &parts);
  EXPECT_EQ(parts, (std::vector<std::string>{"before", "a", "b"}));
}

TEST(LxDbConn, TemporaryAndSharedConnectionsReachTheNamedCatalog) {
  SiteDir();
  std::string value = "kept";
  EXPECT_EQ(CLxDbUtils::GetSysParam("SALVO_BTN_DEBOUNCE", &value), sLxSuccess);
  EXPECT_EQ(value, "250");
  EXPECT_EQ(CLxDbUtils::GetSysParam("it's", &value), sLxEmptyRecordSet);
  EXPECT_EQ(value, "250");

  CLxDbConn conn;
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(conn.QueryInterface(lx::Guid("{00000000-0000-0000-0000-000000000001}"), &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);

  const char* errSql = "select ErrMsgs_ShortEnglish from ErrMsgs where ErrMsgs_ID = 80";
  CLxDbConn::OpenSharedConnection();
  ResultTable rows;
  EXPECT_EQ(conn.DoGenericSQL(CLxDbConn::GetErrorMsgsConnectString(), errSql, &rows), S_OK);
  EXPECT_EQ(conn.DoGenericSQL("", "SELECT COUNT(*) FROM Device", &rows), S_OK);
  // The shared connection writes.
  EXPECT_EQ(conn.DoGenericSQL("", "DELETE FROM Tieline2Reservation", &rows), ADO_E_OBJECTCLOSED);
  CLxDbConn::CloseSharedConnection();
  EXPECT_EQ(conn.DoGenericSQLOwnConnection(CLxDbConn::GetErrorMsgsConnectString(), errSql, &rows), S_OK);
  EXPECT_EQ(conn.DoGenericSQL("", "DELETE FROM Tieline2Reservation", &rows), DB_SEC_E_PERMISSIONDENIED);
}

}  // namespace
