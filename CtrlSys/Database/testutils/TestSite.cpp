/*
 * Builds a demo site for a test, makes it the process's database settings, and undoes both when
 * the object goes. Build starts the server if one is needed, points the environment at a folder,
 * fills the catalogs, writes the registry values and then loads the settings back from them, so
 * each step relies on the ones before it. Every failure but a skipped PostgreSQL goes through
 * Check as an exception, and the destructor then cleans up whatever had been set up.
 */
#include "Database/testutils/TestSite.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/testutils/TestFiles.h"

namespace lx::demo::testing {
namespace {

namespace fs = std::filesystem;

// Takes the text by reference, so an error string filled in while the condition is evaluated is
// the one thrown.
void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("test site: " + what);
}

}  // namespace

std::unique_ptr<TestSite> TestSite::Build(db::Backend backend, std::string* skipReason, const std::string& installRoot,
                                          Logins logins) {
  // The constructor is private, out of reach of std::make_unique. Owning the object from here on
  // lets an exception below run the destructor.
  std::unique_ptr<TestSite> site(new TestSite);
  site->m_backend = backend;
  site->m_logins = logins;
  // Saved before the first step that can fail, because the destructor puts these settings back
  // even when Build ends early.
  site->m_previousSettings = GetDbSettings();
  std::string error;
  if (backend == db::Backend::PostgreSql) {
    site->m_server = db::test::PgTestServer::Start(skipReason, &error);
    // No server but a skip reason means the programs are not installed; no server and no reason is
    // a real failure and throws.
    if (!site->m_server && !skipReason->empty()) return nullptr;
    Check(site->m_server != nullptr, error);
  }
  site->m_installRoot = installRoot;
  if (site->m_installRoot.empty()) {
    std::string pattern = (lx::testing::TestFilesFolder() / "lxsite.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the string itself, so afterwards the pattern is the folder's
    // name.
    Check(::mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
    site->m_ownDir = pattern;
    site->m_installRoot = site->m_ownDir + "/install";
    // Set before the registry is first used below, so that the values land in this site's folder.
    site->m_env.Set("LX_INSTALL_ROOT", site->m_installRoot);
    site->m_env.Set("LX_REGISTRY_DIR", site->m_installRoot + "/etc");
    site->m_env.Set("LX_USERLOCAL_ROOT", site->m_ownDir + "/userlocal");
  }
  std::error_code ec;
  fs::create_directories(site->m_installRoot + "/etc", ec);
  Check(!ec, "cannot make " + site->m_installRoot + "/etc: " + ec.message());

  const RegistryKey config = RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  Check(config.WriteDword("ControllerNumber", 1) == ERROR_SUCCESS, "cannot write the registry");  // the database is local
  if (backend == db::Backend::PostgreSql) {
    Check(BuildPostgreSqlSite(site->m_server->Superuser("postgres"), logins, &error) == S_OK, error);
    config.WriteString("DbBackend", "postgresql");
    config.WriteDword("DbPort", static_cast<std::uint32_t>(site->m_server->Port()));
    const std::string file = site->m_installRoot + "/etc/dblogins";
    // The temporary stream closes at the end of the statement, so the file is complete when chmod
    // runs; chmod also fails if the file could not be created.
    std::ofstream(file) << "LxDataRdr=" << logins.readerPassword << "\nLxSa=" << logins.adminPassword << "\n";
    Check(::chmod(file.c_str(), 0600) == 0, "cannot write " + file);
  } else {
    Check(BuildSqliteSite(site->SqliteDir(), &error) == S_OK, error);
    config.WriteString("DbBackend", "sqlite");
    config.WriteString("DbSqliteDir", site->SqliteDir());
  }
  // Comes after all the writes, since it reads back what they stored.
  site->m_settings = LoadDbSettings();
  site->Use();
  return site;
}

// The server is stopped before the folder is removed. The environment variables come back last,
// when m_env is destroyed after this body. A given install root stays, and the error code keeps a
// failed removal from throwing.
TestSite::~TestSite() {
  SetDbSettings(m_previousSettings);
  m_server.reset();
  std::error_code ec;
  if (!m_ownDir.empty()) fs::remove_all(m_ownDir, ec);
}

db::ConnectTarget TestSite::Reader(const std::string& catalog) const {
  // SQLite has no logins, so the reader and the owner share this target and only the access mode
  // tells them apart.
  if (Backend() == db::Backend::Sqlite) return {db::Backend::Sqlite, catalog, "", "", "", 0, SqliteDir(), ""};
  return {db::Backend::PostgreSql, catalog,          "LxDataRdr", m_logins.readerPassword,
          "127.0.0.1",             m_server->Port(), "",          ""};
}

db::ConnectTarget TestSite::Owner(const std::string& catalog) const {
  return Backend() == db::Backend::Sqlite ? Reader(catalog) : m_server->Superuser(catalog);
}

std::unique_ptr<db::Connection> TestSite::OpenOwner(const std::string& catalog) const {
  HRESULT hr = S_OK;
  std::string error;
  auto c = db::Connection::Open(Owner(catalog), db::AccessMode::ReadWrite, &hr, &error);
  Check(c != nullptr, error);
  return c;
}

// The statement names no columns, so each row needs a value for every column in table order; a row
// of three gives "VALUES (?, ?, ?)". Rows inserted before a failure are not undone here, that is
// for the caller's transaction.
HRESULT TestSite::InsertRows(db::Connection& c, const TableRows& tables, std::string* error) {
  for (const auto& [table, rows] : tables) {
    for (const auto& row : rows) {
      std::string sql = "INSERT INTO " + table + " VALUES (";
      for (std::size_t i = 0; i < row.size(); ++i) sql += i ? ", ?" : "?";
      if (const HRESULT hr = c.Execute(sql + ")", row, error); FAILED(hr)) {
        *error = table + ": " + *error;
        return hr;
      }
    }
  }
  return S_OK;
}

}  // namespace lx::demo::testing
