// The control and log catalogs: created when missing and brought up to the newest numbered
// migration, each recorded in the catalog's table LxMigration, so that an upgrade runs only the
// migrations it has not run and keeps the data. SQLite files under <install root>/db by default;
// on PostgreSQL the catalogs, the read-only login LxDataRdr and the administration login LxSa are
// created, the logins' passwords made here and kept owner-only in <install root>/etc/dblogins;
// the superuser's password, given once, is kept where root alone reads it (SuperuserPassword.h).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

#include "Database/DemoSite.h"
#include "Database/SchemaScripts.h"
#include "HostFiles.h"
#include "Platform/Db/Db.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/SafeFiles.h"
#include "RegistryAccess.h"
#include "SetupSteps.h"
#include "SuperuserPassword.h"

namespace lx::setup {

namespace {

using demo::Catalog;

struct Migration {
  int number;
  const char* what;
  // Applies it; false with the reason in *error.
  bool (*apply)(db::Connection& c, Catalog catalog, const SetupOptions& o, std::string* error);
};

bool ApplyBaseSchema(db::Connection& c, Catalog catalog, const SetupOptions& o, std::string* error) {
  if (FAILED(c.ExecuteScript(demo::SchemaScript(c.GetBackend(), catalog), error))) return false;
  if (catalog == Catalog::ErrorMsgs) return SUCCEEDED(c.ExecuteScript(demo::kErrorMsgsRows, error));
  return !o.demoConfiguration || SUCCEEDED(demo::FillDemoConfiguration(c, error));
}

// Every migration of the catalogs, in order; a new schema change is appended with the next number.
const Migration kMigrations[] = {
    {1, "the tables, procedures and messages", ApplyBaseSchema},
};

const char* CatalogName(Catalog catalog) {
  return catalog == Catalog::Control ? demo::kControlCatalog : demo::kErrorMsgsCatalog;
}

int AppliedMigration(db::Connection& c, std::string* error) {
  if (FAILED(c.ExecuteScript("CREATE TABLE IF NOT EXISTS LxMigration (Number INTEGER PRIMARY KEY, What TEXT)", error))) {
    return -1;
  }
  ResultTable rows;
  std::string ignored;
  const HRESULT hr = c.Query("SELECT MAX(Number) FROM LxMigration", &rows, &ignored);
  std::int32_t number = 0;
  if (FAILED(hr) || rows.RowCount() == 0 || !rows.At(0, 0).ToInt32(number)) return 0;
  return number;
}

bool Migrate(SetupContext& c, db::Connection& connection, Catalog catalog) {
  std::string error;
  const int applied = AppliedMigration(connection, &error);
  if (applied < 0) {
    c.log.Failure(std::string("Cannot read the migrations of ") + CatalogName(catalog) + ": " + error);
    return false;
  }
  if (catalog == Catalog::Control && applied > 0 && c.options.demoConfiguration) {
    c.log.Failure("The control catalog exists: the demo configuration goes into a new one only, and this one "
                  "is left as it is (remove it first to start anew)");
    return false;
  }
  for (const Migration& m : kMigrations) {
    if (m.number <= applied) continue;
    c.log.Print(std::string("Migration ") + std::to_string(m.number) + " of " + CatalogName(catalog) + ": " + m.what);
    if (!m.apply(connection, catalog, c.options, &error) ||
        FAILED(connection.Execute("INSERT INTO LxMigration (Number, What) VALUES (?, ?)",
                                  {Variant(static_cast<std::int32_t>(m.number)), Variant(std::string(m.what))}, &error))) {
      c.log.Failure(std::string("Migration ") + std::to_string(m.number) + " of " + CatalogName(catalog) +
                    " failed: " + error);
      return false;
    }
  }
  const int now = AppliedMigration(connection, &error);
  if (now != std::end(kMigrations)[-1].number) {
    c.log.Failure(std::string(CatalogName(catalog)) + " is at migration " + std::to_string(now));
    return false;
  }
  return true;
}

std::unique_ptr<db::Connection> Open(SetupContext& c, const db::ConnectTarget& target, db::AccessMode mode) {
  HRESULT hr = S_OK;
  std::string error;
  auto connection = db::Connection::Open(target, mode, &hr, &error);
  if (!connection) c.log.Failure("Cannot open the catalog " + target.catalog + ": " + error);
  return connection;
}

// How long the catalogs' work as the services account may take: far more than a migration needs.
constexpr std::chrono::seconds kCatalogWorkLimit{120};

// Whether the catalog `file` is this process's to use (run as the services account, whose
// folder holds it): missing, or a regular file with one name of this process's account. A link,
// a FIFO, a second name or another account's file is refused with one line, before anything is
// read or written.
bool CatalogFileFits(SetupContext& c, const std::filesystem::path& file) {
  std::string error;
  const std::optional<struct stat> st = ExamineFileSafely(file, &error);
  if (!st) {
    if (!error.empty()) c.log.Failure("The catalog " + file.string() + " is refused: " + error);
    return error.empty();
  }
  if (st->st_uid != ::geteuid()) {
    c.log.Failure("The catalog " + file.string() + " is refused: it belongs to uid " + std::to_string(st->st_uid) +
                  ", not " + kServiceAccount);
    return false;
  }
  return true;
}

bool CatalogFilesFit(SetupContext& c, const std::filesystem::path& dir) {
  bool fit = true;
  for (Catalog catalog : {Catalog::Control, Catalog::ErrorMsgs}) {
    fit = CatalogFileFits(c, dir / (std::string(CatalogName(catalog)) + ".db")) && fit;
  }
  return fit;
}

// The catalogs' files and their journals lie in the services account's folder: they are
// checked, opened, made and migrated by a process of that account alone (never root), so
// whatever it planted there, at any moment, reaches nothing of root's.
bool CreateSqlite(SetupContext& c) {
  const std::filesystem::path dir = c.Install("db");
  if (!MakeFolder(c, dir, std::filesystem::perms(0750), kServiceAccount)) return false;
  return RunAsAccount(c, kServiceAccount, kCatalogWorkLimit, [&dir](SetupContext& as) {
    if (!CatalogFilesFit(as, dir)) return false;
    bool ok = true;
    for (Catalog catalog : {Catalog::Control, Catalog::ErrorMsgs}) {
      db::ConnectTarget target;
      target.backend = db::Backend::Sqlite;
      target.sqliteDir = dir.string();
      target.catalog = CatalogName(catalog);
      auto connection = Open(as, target, db::AccessMode::Create);
      ok = connection && Migrate(as, *connection, catalog) && ok;
    }
    return ok && CatalogFilesFit(as, dir);
  });
}

db::ConnectTarget Superuser(SetupContext& c, const SetupOptions& o, const std::string& catalog) {
  db::ConnectTarget t;
  t.backend = db::Backend::PostgreSql;
  t.catalog = catalog;
  t.login = o.dbSuperuser;
  t.password = SuperuserPassword(c, o);
  t.server = o.dbServer;
  t.port = o.dbPort;
  return t;
}

std::string NewPassword() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  static const char kLetters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string password;
  for (int i = 0; i < 24; ++i) password += kLetters[static_cast<unsigned char>(random.get()) % (sizeof kLetters - 1)];
  return password;
}

// `text` as `file`, owner-only, then the services account's (when it exists and this process
// may give it). Written beside it and renamed over it, so nothing goes through a link planted
// in the folder (the services' account's own), nor is readable by others.
bool WriteSecretFile(SetupContext& c, const std::filesystem::path& file, const std::string& text) {
  std::string error;
  if (!WriteFileSafely(file, text, WriteMode::Replace, 0600, &error)) {
    c.log.Failure("Cannot write " + file.string() + ": " + error);
    return false;
  }
  return GiveTo(c, file, kServiceAccount);
}

// The logins and their passwords: made once, kept in the owner-only file every component reads.
bool EnsureLogins(SetupContext& c, db::Connection& server) {
  const std::filesystem::path file = c.Install("etc/dblogins");
  std::error_code ec;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return true;
  std::string error;
  std::string text = "# The database logins' passwords (made by LX4000Se). Owner only.\n";
  for (const char* role : {"LxDataRdr", "LxSa"}) {
    const std::string password = NewPassword();
    if (FAILED(server.ExecuteScript(std::string("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '") +
                                        role + "') THEN CREATE ROLE \"" + role + "\" LOGIN; END IF; END $$", &error)) ||
        FAILED(server.Execute("SELECT set_config('lx.pw', ?, false)", {Variant(password)}, &error)) ||
        FAILED(server.ExecuteScript(std::string("DO $$ BEGIN EXECUTE format('ALTER ROLE %I PASSWORD %L', '") + role +
                                        "', current_setting('lx.pw')); END $$; RESET lx.pw;", &error))) {
      c.log.Failure(std::string("Cannot make the login ") + role + ": " + error);
      return false;
    }
    text += std::string(role) + "=" + password + "\n";
  }
  if (!MakeFolder(c, file.parent_path(), std::filesystem::perms(0755))) return false;
  return WriteSecretFile(c, file, text);
}

bool CreatePostgreSql(SetupContext& c, const SetupOptions& o) {
  const db::ConnectTarget superuser = Superuser(c, o, "postgres");
  auto server = Open(c, superuser, db::AccessMode::ReadWrite);
  if (const std::string hint = server ? "" : SuperuserPasswordHint(c, o); !hint.empty()) c.log.Print(hint);
  if (!server || !KeepSuperuserPassword(c, o) || !EnsureLogins(c, *server)) return false;
  bool ok = true;
  for (Catalog catalog : {Catalog::Control, Catalog::ErrorMsgs}) {
    const std::string name = CatalogName(catalog);
    ResultTable rows;
    std::string error;
    if (server->Query("SELECT 1 FROM pg_database WHERE datname = '" + name + "'", &rows, &error) == E_NOCURRENTRECORD &&
        FAILED(server->ExecuteScript("CREATE DATABASE \"" + name + "\"", &error))) {
      c.log.Failure("Cannot create the catalog " + name + ": " + error);
      ok = false;
      continue;
    }
    auto connection = Open(c, Superuser(c, o, name), db::AccessMode::ReadWrite);
    const std::string grants = "GRANT CONNECT ON DATABASE \"" + name + "\" TO \"LxDataRdr\", \"LxSa\";"
                               "GRANT SELECT ON ALL TABLES IN SCHEMA public TO \"LxDataRdr\";"
                               "GRANT ALL ON ALL TABLES IN SCHEMA public TO \"LxSa\";";
    if (!connection || !Migrate(c, *connection, catalog)) {
      ok = false;
    } else if (FAILED(connection->ExecuteScript(grants, &error))) {
      c.log.Failure("Cannot grant the logins on " + name + ": " + error);
      ok = false;
    }
  }
  return ok;
}

constexpr const char* kServerSetting = "DbServer";
constexpr const char* kSuperuserSetting = "DbSuperuser";

// The components are pointed at the PostgreSQL catalogs once they are there; the server and its
// superuser are kept for the later runs (an upgrade) that name none.
bool UsePostgreSql(SetupContext& c, const SetupOptions& o) {
  std::vector<std::pair<const char*, ConfigValue>> values = {{"DbBackend", std::string("postgresql")},
                                                             {kServerSetting, o.dbServer},
                                                             {kSuperuserSetting, o.dbSuperuser}};
  if (o.dbPort != 0) values.emplace_back("DbPort", static_cast<std::uint32_t>(o.dbPort));
  return InRootRegistryAsAccount(c, [&values](SetupContext& as) {
    const RegistryKey key = RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    bool ok = true;
    for (const auto& [name, value] : values) {
      ok = KeepConfigValue(as, key, name, value) && ok;
    }
    return ok;
  });
}

// The back end the registry names (an earlier /db --postgresql kept it there, with its server,
// port and superuser), unless the command line names PostgreSQL itself; nothing after a failure
// line.
std::optional<SetupOptions> DatabaseChoices(SetupContext& c) {
  SetupOptions o = c.options;
  if (o.postgresql) return o;
  const auto stored = ReadConfigValuesAsAccount(c, {{kCtrlSysConfigKey, "DbBackend"},
                                                    {kCtrlSysConfigKey, "DbPort"},
                                                    {kCtrlSysConfigKey, kServerSetting},
                                                    {kCtrlSysConfigKey, kSuperuserSetting}});
  if (!stored) return std::nullopt;
  if (TextOf((*stored)[0]) != "postgresql") return o;
  o.postgresql = true;
  if (o.dbPort == 0) o.dbPort = static_cast<int>(NumberOf((*stored)[1]).value_or(0) & 0xFFFF);
  if (o.dbServer.empty()) o.dbServer = TextOf((*stored)[2]);
  if (const std::string superuser = TextOf((*stored)[3]); !superuser.empty()) o.dbSuperuser = superuser;
  return o;
}

// The text of the SQLite catalog `name` of the services account's folder `dir`, read by a
// process of that account (without following a link, waiting on a FIFO or taking a second name):
// nothing when it is missing, or refused after a failure line.
std::optional<std::string> ReadSqliteCatalog(SetupContext& c, const std::filesystem::path& dir, const std::string& name) {
  const std::filesystem::path file = dir / (name + ".db");
  // The answer begins with '+' when the file is there.
  const std::optional<std::string> answer =
      FetchAsAccount(c, kServiceAccount, kCatalogWorkLimit, [&file](SetupContext& as) -> std::optional<std::string> {
        std::string error;
        const std::optional<std::string> text = ReadFileSafely(file, &error);
        if (!error.empty()) {
          as.log.Failure("The catalog " + file.string() + " is refused: " + error);
          return std::nullopt;
        }
        return text ? "+" + *text : std::string();
      });
  if (!answer || answer->empty()) return std::nullopt;
  return answer->substr(1);
}

// The SQLite catalog `name`, read-only as it is now: its file read as the services account and
// copied into a new folder of root's, where it is opened; the copy goes once it is open (the
// connection keeps it). Null when it is missing, or after a failure line when it was refused.
std::unique_ptr<db::Connection> OpenSqliteCopy(SetupContext& c, const std::filesystem::path& dir, const std::string& name) {
  const std::optional<std::string> text = ReadSqliteCatalog(c, dir, name);
  if (!text) return nullptr;
  const std::filesystem::path file = dir / (name + ".db");
  std::string error;
  std::string copies = (std::filesystem::temp_directory_path() / "lxsetup-catalog.XXXXXX").string();
  if (!::mkdtemp(copies.data())) {
    c.log.Failure("Cannot make a folder to read the catalog " + file.string() + " in: " + std::strerror(errno));
    return nullptr;
  }
  std::unique_ptr<db::Connection> connection;
  if (WriteFileSafely(std::filesystem::path(copies) / (name + ".db"), *text, WriteMode::New, 0600, &error)) {
    db::ConnectTarget target;
    target.backend = db::Backend::Sqlite;
    target.sqliteDir = copies;
    target.catalog = name;
    connection = Open(c, target, db::AccessMode::ReadOnly);
  } else {
    c.log.Failure("Cannot copy the catalog " + file.string() + " to read it: " + error);
  }
  std::error_code ec;
  std::filesystem::remove_all(copies, ec);
  return connection;
}

}  // namespace

std::unique_ptr<db::Connection> OpenInstalledControlCatalog(SetupContext& c) {
  const std::optional<SetupOptions> choices = DatabaseChoices(c);
  if (!choices) return nullptr;
  const SetupOptions& o = *choices;
  if (!o.postgresql) return OpenSqliteCopy(c, c.Install("db"), demo::kControlCatalog);
  return Open(c, Superuser(c, o, demo::kControlCatalog), db::AccessMode::ReadOnly);
}

bool CreateDatabases(SetupContext& c) {
  c.log.Print("Executing LX4000 database setup specification.");
  const std::optional<SetupOptions> choices = DatabaseChoices(c);
  if (!choices) return false;
  const SetupOptions& o = *choices;
  const bool ok = o.postgresql ? CreatePostgreSql(c, o) && UsePostgreSql(c, o) : CreateSqlite(c);
  if (ok) c.log.Print("DONE");
  return ok;
}

}  // namespace lx::setup
