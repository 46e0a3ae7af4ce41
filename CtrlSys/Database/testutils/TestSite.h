// The demo site for one test or test program, on SQLite or on a throw-away PostgreSQL server of
// its own, with the registry values and the password file through which the system's programs
// and connection strings reach it, made the process's database settings:
//
//   std::string skip;
//   auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::PostgreSql, &skip);
//   if (!site) GTEST_SKIP() << skip;
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Database/DemoSite.h"
#include "Database/testutils/ScopedEnv.h"
#include "Platform/Db/testutils/PgTestServer.h"
#include "Utilities/Db/DbSettings.h"

namespace lx::demo::testing {

// Rows for the control catalog: table -> full rows in column order.
using TableRows = std::vector<std::pair<std::string, std::vector<std::vector<Variant>>>>;

class TestSite {
 public:
  // Builds the site. `installRoot` is the install root to build in, as a private bus's root: the
  // registry of the environment gets the values, "<root>/etc/dblogins" the passwords, "<root>/db"
  // the SQLite catalogs. Empty: a temporary folder of the site's own, with LX_REGISTRY_DIR,
  // LX_INSTALL_ROOT and LX_USERLOCAL_ROOT pointing into it while the site lives.
  // Returns nullptr with *skipReason set only when PostgreSQL is asked for and its programs are
  // not installed; any other failure throws std::runtime_error.
  static std::unique_ptr<TestSite> Build(db::Backend backend, std::string* skipReason,
                                         const std::string& installRoot = {}, Logins logins = {"rdr", "sa"});
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;
  // Stops the server, removes a folder of its own and gives back the environment and the
  // database settings it found.
  ~TestSite();

  db::Backend Backend() const { return m_backend; }
  const std::string& InstallRoot() const { return m_installRoot; }
  std::string SqliteDir() const { return m_installRoot + "/db"; }
  const db::test::PgTestServer* Server() const { return m_server.get(); }

  // The read-only login LxDataRdr on a catalog, over 127.0.0.1 on PostgreSQL.
  db::ConnectTarget Reader(const std::string& catalog = kControlCatalog) const;
  // The catalog's owner, for the rows a test adds or changes.
  db::ConnectTarget Owner(const std::string& catalog = kControlCatalog) const;
  // A connection of the owner; throws when it cannot be opened.
  std::unique_ptr<db::Connection> OpenOwner(const std::string& catalog = kControlCatalog) const;

  // The settings read back from the site's registry and password file; Build makes them the
  // process's, Use makes them so again.
  const DbSettings& Settings() const { return m_settings; }
  void Use() const { SetDbSettings(m_settings); }

  // Inserts the rows through `c`; the first failure ends it, with the table in *error.
  static HRESULT InsertRows(db::Connection& c, const TableRows& tables, std::string* error);

 private:
  TestSite() = default;

  db::Backend m_backend = db::Backend::Sqlite;
  Logins m_logins;
  std::string m_ownDir;  // the site's own folder, empty in a given install root
  std::string m_installRoot;
  std::unique_ptr<db::test::PgTestServer> m_server;
  DbSettings m_settings;
  DbSettings m_previousSettings;
  ScopedEnv m_env;  // the variables the site set, given back when it goes
};

}  // namespace lx::demo::testing
