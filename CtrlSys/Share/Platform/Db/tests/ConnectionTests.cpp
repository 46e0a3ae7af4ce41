#include <gtest/gtest.h>

#include <chrono>

#include "Platform/Db/Db.h"
#include "Platform/Db/testutils/PgTestServer.h"

namespace {

using lx::db::AccessMode;
using lx::db::Backend;
using lx::db::BuildNativeConnectString;
using lx::db::ConnectTarget;

TEST(ConnectString, QuotesValuesAndCarriesTheAccessMode) {
  ConnectTarget pg{Backend::PostgreSql, "control", "LxDataRdr", "p w'\\", "db1", 5433, "", ""};
  EXPECT_EQ(BuildNativeConnectString(pg, AccessMode::ReadOnly),
            "dbname=control user=LxDataRdr password='p w\\'\\\\' connect_timeout=10 host=db1 port=5433 "
            "options='-c default_transaction_read_only=on'");
  ConnectTarget odbc{Backend::Odbc, "ErrorMsgs", "LxSa", "a}b;", "sql1", 0, "", "ODBC Driver 18 for SQL Server"};
  EXPECT_EQ(BuildNativeConnectString(odbc, AccessMode::ReadWrite),
            "DRIVER={ODBC Driver 18 for SQL Server};DATABASE={ErrorMsgs};UID={LxSa};PWD={a}}b;};SERVER={sql1}");
  ConnectTarget lite{Backend::Sqlite, "control", "", "", "", 0, "/var/db", ""};
  EXPECT_EQ(BuildNativeConnectString(lite, AccessMode::ReadOnly), "db=/var/db/control.db timeout=5 readonly=true");
}

// A session given a statement limit ends a statement that runs past it (a lock another session
// holds, a server slow on purpose) with an error, soon after the limit.
TEST(PostgreSqlSession, AStatementPastItsLimitFailsAtTheLimit) {
  std::string skip, error;
  const auto server = lx::db::test::PgTestServer::Start(&skip, &error);
  if (!server && !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(server) << error;
  ConnectTarget target = server->Superuser("postgres");
  target.statementLimit = std::chrono::seconds(1);
  const std::string localSocket = target.server;
  // Over TCP too, where the session's sockets carry their own limits (and a password is asked).
  {
    HRESULT hr = S_OK;
    const auto connection = lx::db::Connection::Open(target, AccessMode::ReadWrite, &hr, &error);
    ASSERT_TRUE(connection) << error;
    ASSERT_EQ(connection->ExecuteScript("ALTER ROLE " + target.login + " PASSWORD 'over tcp'", &error), S_OK) << error;
    target.password = "over tcp";
  }
  for (const auto& [server, mode] : {std::pair{localSocket, AccessMode::ReadOnly},
                                     std::pair{localSocket, AccessMode::ReadWrite},
                                     std::pair{std::string("127.0.0.1"), AccessMode::ReadOnly}}) {
    SCOPED_TRACE(server);
    target.server = server;
    HRESULT hr = S_OK;
    const auto connection = lx::db::Connection::Open(target, mode, &hr, &error);
    ASSERT_TRUE(connection) << error;
    ResultTable rows;
    ASSERT_EQ(connection->Query("SELECT 1", &rows, &error), S_OK) << error;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(FAILED(connection->ExecuteScript("SELECT pg_sleep(600)", &error)));
    EXPECT_NE(error.find("statement timeout"), std::string::npos) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  }
  // Over the network a server may stop answering without an error: the session's sockets then
  // give up within the same limit.
  ConnectTarget pg{Backend::PostgreSql, "control", "postgres", "", "db1", 0, "", ""};
  pg.statementLimit = std::chrono::seconds(300);
  EXPECT_EQ(BuildNativeConnectString(pg, AccessMode::ReadOnly),
            "dbname=control user=postgres password='' connect_timeout=10 host=db1 keepalives=1 keepalives_idle=10 "
            "keepalives_interval=5 keepalives_count=3 tcp_user_timeout=300000 "
            "options='-c default_transaction_read_only=on -c statement_timeout=300000'");
}

}  // namespace
