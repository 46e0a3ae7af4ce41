#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "Platform/Db/Db.h"
#include "Platform/Db/testutils/PgTestServer.h"

namespace {

using lx::db::AccessMode;
using lx::db::Backend;
using lx::db::BuildNativeConnectString;
using lx::db::ConnectTarget;
using lx::db::test::PgTestServer;
using Clock = std::chrono::steady_clock;

// A throw-away server, and its superuser over TCP with a password (as root's setup logs in).
struct TcpServer {
  std::unique_ptr<PgTestServer> server;
  ConnectTarget superuser;
  std::string skip;
};

TcpServer StartTcpServer(std::string* error) {
  TcpServer s;
  s.server = PgTestServer::Start(&s.skip, error);
  if (!s.server) return s;
  s.superuser = s.server->Superuser("postgres");
  HRESULT hr = S_OK;
  const auto connection = lx::db::Connection::Open(s.superuser, AccessMode::ReadWrite, &hr, error);
  if (!connection || FAILED(connection->ExecuteScript("ALTER ROLE " + s.superuser.login + " PASSWORD 'over tcp'", error))) {
    s.server.reset();
    return s;
  }
  s.superuser.server = "127.0.0.1";
  s.superuser.password = "over tcp";
  return s;
}

std::unique_ptr<lx::db::Connection> Open(const ConnectTarget& target, std::string* error) {
  HRESULT hr = S_OK;
  return lx::db::Connection::Open(target, AccessMode::ReadWrite, &hr, error);
}

TEST(ConnectString, QuotesValuesAndCarriesTheAccessMode) {
  ConnectTarget pg{Backend::PostgreSql, "control", "LxDataRdr", "p w'\\", "db1", 5433, "", ""};
  EXPECT_EQ(BuildNativeConnectString(pg, AccessMode::ReadOnly),
            "dbname=control user=LxDataRdr password='p w\\'\\\\' connect_timeout=10 gssencmode=disable host=db1 port=5433 "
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
            "dbname=control user=postgres password='' connect_timeout=10 gssencmode=disable host=db1 keepalives=1 "
            "keepalives_idle=10 "
            "keepalives_interval=5 keepalives_count=3 tcp_user_timeout=300000 "
            "options='-c default_transaction_read_only=on -c statement_timeout=300000'");
}

// A server whose processes are stopped still has its host acknowledge every packet, so neither
// its statement limit nor the sockets' keepalives end a wait on it: the session's own limit does,
// with a line that says so, and the session is given up; a new session is refused at its
// connection's limit.
TEST(PostgreSqlSession, AServerThatStopsAnsweringFailsEveryCallAtTheSessionsOwnLimit) {
  std::string error;
  TcpServer s = StartTcpServer(&error);
  if (!s.server && !s.skip.empty()) GTEST_SKIP() << s.skip;
  ASSERT_TRUE(s.server) << error;
  s.superuser.statementLimit = std::chrono::seconds(1);
  const auto connection = Open(s.superuser, &error);
  ASSERT_TRUE(connection) << error;
  ResultTable rows;
  ASSERT_EQ(connection->Query("SELECT 1", &rows, &error), S_OK) << error;

  s.server->Pause();
  auto started = Clock::now();
  EXPECT_TRUE(FAILED(connection->Query("SELECT 1", &rows, &error)));
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(1));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
  EXPECT_NE(error.find("the PostgreSQL server 127.0.0.1:" + std::to_string(s.server->Port()) + " gave no answer within 11 seconds"),
            std::string::npos)
      << error;
  started = Clock::now();
  error.clear();
  EXPECT_TRUE(FAILED(connection->ExecuteScript("SELECT 1", &error)));
  EXPECT_NE(error.find("the session was given up"), std::string::npos) << error;
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(1)) << "a session given up waits no more";
  started = Clock::now();
  EXPECT_FALSE(Open(s.superuser, &error));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(30)) << error;
  s.server->Resume();
  EXPECT_TRUE(Open(s.superuser, &error)) << error;
}

// A statement a lock holds past its limit fails at the limit, saying that a lock held it and,
// where the server tells its superuser, which session held the lock.
TEST(PostgreSqlSession, AStatementALockHoldsNamesTheLockAndItsHolder) {
  std::string error;
  TcpServer s = StartTcpServer(&error);
  if (!s.server && !s.skip.empty()) GTEST_SKIP() << s.skip;
  ASSERT_TRUE(s.server) << error;
  const auto admin = Open(s.superuser, &error);
  ASSERT_TRUE(admin) << error;
  ASSERT_EQ(admin->ExecuteScript("CREATE TABLE app (x integer); CREATE ROLE holder LOGIN PASSWORD 'holds';"
                                 "GRANT SELECT ON app TO holder",
                                 &error),
            S_OK)
      << error;
  ConnectTarget holderLogin = s.superuser;
  holderLogin.login = "holder";
  holderLogin.password = "holds";
  const auto holder = Open(holderLogin, &error);
  ASSERT_TRUE(holder) << error;
  ASSERT_EQ(holder->ExecuteScript("BEGIN; LOCK TABLE app IN ACCESS SHARE MODE", &error), S_OK) << error;

  // The server reports a wait after deadlock_timeout (1 second): the limit is past it.
  s.superuser.statementLimit = std::chrono::seconds(3);
  const auto waiting = Open(s.superuser, &error);
  ASSERT_TRUE(waiting) << error;
  const auto started = Clock::now();
  EXPECT_TRUE(FAILED(waiting->ExecuteScript("ALTER TABLE app ADD COLUMN y integer", &error)));
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
  EXPECT_NE(error.find("statement timeout"), std::string::npos) << error;
  EXPECT_NE(error.find("it waited for a lock: "), std::string::npos) << error;
  EXPECT_NE(error.find("AccessExclusiveLock"), std::string::npos) << error;
  EXPECT_NE(error.find("(holder)"), std::string::npos) << error;
  ResultTable rows;
  EXPECT_EQ(waiting->Query("SELECT 1", &rows, &error), S_OK) << "the session goes on: " << error;
}

}  // namespace
