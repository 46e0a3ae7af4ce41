#include <gtest/gtest.h>

#include "Platform/Db/Db.h"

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

}  // namespace
