// The control and log catalogs: created when missing and brought up to the newest numbered
// migration, each recorded in the catalog's table LxMigration, so that an upgrade runs only the
// migrations it has not run and keeps the data. SQLite files under <install root>/db by default;
// on PostgreSQL the catalogs, the read-only login LxDataRdr and the administration login LxSa are
// created, the logins' passwords made here and kept owner-only in <install root>/etc/dblogins (the
// services account's, written by that account), the read-only login's also in
// <install root>/db/dblogins.reader. The folder db is the operators' group's to read;
// the superuser's password, given once, is kept where root alone reads it (SuperuserPassword.h).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Database/DemoSite.h"
#include "Database/SchemaScripts.h"
#include "HostFiles.h"
#include "InstallRecords.h"
#include "Platform/Db/Db.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/SafeFiles.h"
#include "RegistryAccess.h"
#include "SetupSteps.h"
#include "SuperuserPassword.h"
#include "Utilities/Db/DbSettings.h"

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
  if (FAILED(c.Query("SELECT MAX(Number) FROM LxMigration", &rows, error))) return -1;
  std::int32_t number = 0;
  if (rows.RowCount() == 0 || !rows.At(0, 0).ToInt32(number)) return 0;  // none yet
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
    c.log.Failure(std::string(CatalogName(catalog)) +
                  (now < 0 ? ": its migrations cannot be read: " + error : " is at migration " + std::to_string(now)));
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

// The files SQLite keeps beside a catalog while it writes it: the rollback journal, and in WAL
// mode the log and its index.
constexpr const char* kCatalogCompanions[] = {"-journal", "-wal", "-shm"};

// Whether the files SQLite finds beside the catalog `file` are its own to use (run as the
// services account, whose folder holds them), so that opening the catalog neither waits on one
// nor fails naming none. Anything but a regular file there (a FIFO, a socket, a folder, a link)
// is no journal SQLite made: it is removed with a line. A regular file is left to SQLite, since
// it may be a hot journal that holds the catalog's last transaction; one of another account's
// (or a second name of one) cannot be that account's own, and is refused with one line.
bool CatalogCompanionsFit(SetupContext& c, const std::filesystem::path& file) {
  bool fit = true;
  for (const char* suffix : kCatalogCompanions) {
    const std::filesystem::path companion = file.string() + suffix;
    struct stat st {};
    if (::lstat(companion.c_str(), &st) != 0) continue;
    std::string error;
    if (!S_ISREG(st.st_mode)) {
      if (RemoveTreeSafely(companion, &error)) {
        c.log.Print(companion.string() + " was not a file of the catalog's: it is removed");
        continue;
      }
      c.log.Failure(companion.string() + " is not a file of the catalog's and cannot be removed (" + error +
                    "): move it away and run the setup again");
    } else if (st.st_uid != ::geteuid()) {
      c.log.Failure(companion.string() + " is refused: it belongs to uid " + std::to_string(st.st_uid) + ", not " +
                    kServiceAccount + ": where it is a journal that account's run left, open the catalog as that "
                    "account to roll it back, else move it away; then run the setup again");
    } else {
      continue;
    }
    fit = false;
  }
  return fit;
}

// Whether the catalog `file` is this process's to use (run as the services account, whose
// folder holds it): missing, or a regular file with one name of this process's account, with
// companions that fit. A link, a FIFO, a second name or another account's file is refused with
// one line, before anything is read or written.
bool CatalogFileFits(SetupContext& c, const std::filesystem::path& file) {
  if (!CatalogCompanionsFit(c, file)) return false;
  std::string error;
  const std::optional<struct stat> st = ExamineFileSafely(file, &error);
  if (!st) {
    if (!error.empty()) {
      c.log.Failure("The catalog " + file.string() + " is refused: " + error +
                    " (put the catalog's file back in its place, or move the entry away for a new, empty catalog, "
                    "and run the setup again)");
    }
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

// The services account's folder of what the operators may read of the catalogs (the SQLite
// catalogs, or PostgreSQL's read-only login): the group's, which reads it, and set-group-ID, so
// that what the account makes there takes that group.
bool MakeCatalogsFolder(SetupContext& c) {
  return MakeFolder(c, c.Install("db"), std::filesystem::perms(02750), kServiceAccount, kCatalogReadersGroup);
}

// The catalogs' files and their journals lie in the services account's folder: they are
// checked, opened, made and migrated by a process of that account alone (never root), so
// whatever it planted there, at any moment, reaches nothing of root's.
bool CreateSqlite(SetupContext& c) {
  const std::filesystem::path dir = c.Install("db");
  if (!MakeCatalogsFolder(c)) return false;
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
  t.statementLimit = o.dbStatementLimit;
  return t;
}

std::string NewPassword() {
  std::ifstream random("/dev/urandom", std::ios::binary);
  static const char kLetters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string password;
  for (int i = 0; i < 24; ++i) password += kLetters[static_cast<unsigned char>(random.get()) % (sizeof kLetters - 1)];
  return password;
}

// How long the logins' file's work as the services account may take.
constexpr std::chrono::seconds kLoginsFileLimit{60};

// The read-only login's line of the services account's logins file `logins`, alone in the file
// `reader`, which the operators' group reads (the catalogs' folder gives it that group): written
// on every run, so that it follows the logins file.
bool KeepReaderLogin(SetupContext& as, const std::filesystem::path& logins, const std::filesystem::path& reader) {
  std::string error;
  const std::optional<std::string> text = ReadFileSafely(logins, &error);
  if (!text) {
    as.log.Failure("Cannot read " + logins.string() + ": " + (error.empty() ? "it is missing" : error));
    return false;
  }
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("LxDataRdr=", 0) != 0) continue;
    const std::string kept = std::string("# The catalogs' read-only login (made by LX4000Se), for the group ") +
                             kCatalogReadersGroup + ".\n" + line + "\n";
    if (WriteFileSafely(reader, kept, WriteMode::Replace, 0640, &error)) return true;
    as.log.Failure("Cannot write " + reader.string() + ": " + error);
    return false;
  }
  as.log.Failure(logins.string() + " holds no login LxDataRdr");
  return false;
}

// The logins and their passwords: made once, kept in the owner-only file every component reads,
// the read-only login's also in the file the operators' group reads (KeepReaderLogin).
// The files lie in the services account's folders: a child of that account looks whether the
// logins file is there and writes them (written beside them and renamed over them, so nothing
// goes through what the account planted there); root only makes the logins on the server. When
// the account has taken the logins file away, the logins get new passwords, which only the
// account's files then hold.
bool EnsureLogins(SetupContext& c, db::Connection& server) {
  const std::filesystem::path file = c.Install("etc/dblogins");
  const std::filesystem::path reader = c.Install(kReaderLoginFile);
  if (!MakeCatalogsFolder(c)) return false;
  const std::optional<std::string> there =
      FetchAsAccount(c, kServiceAccount, kLoginsFileLimit, [&file](SetupContext&) -> std::optional<std::string> {
        std::error_code ec;
        return std::string(std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec)) ? "there" : "");
      });
  if (!there) return false;
  if (*there == "there") {
    return RunAsAccount(c, kServiceAccount, kLoginsFileLimit,
                        [&file, &reader](SetupContext& as) { return KeepReaderLogin(as, file, reader); });
  }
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
  return RunAsAccount(c, kServiceAccount, kLoginsFileLimit, [&file, &reader, &text](SetupContext& as) {
    std::string error;
    if (!MakeFolder(as, file.parent_path(), std::filesystem::perms(0755))) return false;
    if (!WriteFileSafely(file, text, WriteMode::Replace, 0600, &error)) {
      as.log.Failure("Cannot write " + file.string() + ": " + error);
      return false;
    }
    return KeepReaderLogin(as, file, reader);
  });
}

// The triggers on a catalog's tables whose function a role other than a superuser owns (a
// login's, made while wider grants let it): the migrations run as the superuser, and such a
// trigger would run as the superuser with them.
constexpr const char* kLoginsTriggers =
    " FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
    " JOIN pg_proc p ON p.oid = t.tgfoid JOIN pg_roles r ON r.oid = p.proowner WHERE NOT t.tgisinternal AND NOT r.rolsuper";

// Before a catalog is migrated: the logins' grants cut to what their programs use, and the
// triggers a login made removed, each with a line. False after a failure line.
bool TakeBackLoginsObjects(SetupContext& c, db::Connection& connection, const std::string& catalog) {
  std::string error;
  ResultTable rows;
  HRESULT hr = connection.ExecuteScript(demo::PostgreSqlLoginGrants(catalog), &error);
  if (SUCCEEDED(hr)) {
    hr = connection.Query(std::string("SELECT regexp_replace(format('%I on the table %I.%I, whose function belongs to %I and not to a superuser', "
                                      "t.tgname, n.nspname, c.relname, r.rolname), '[[:cntrl:]]', '?', 'g')") +
                              kLoginsTriggers,
                          &rows, &error);
  }
  if (hr == E_NOCURRENTRECORD) return true;
  if (SUCCEEDED(hr)) {
    hr = connection.ExecuteScript(std::string("DO $$ DECLARE x record; BEGIN FOR x IN SELECT t.tgname, n.nspname, c.relname") +
                                      kLoginsTriggers +
                                      " LOOP EXECUTE format('DROP TRIGGER %I ON %I.%I', x.tgname, x.nspname, x.relname);"
                                      " END LOOP; END $$",
                                  &error);
  }
  if (FAILED(hr)) {
    c.log.Failure("Cannot take back what the logins may do on " + catalog + ": " + error);
    return false;
  }
  for (std::size_t row = 0; row < rows.RowCount(); ++row) {
    std::string trigger;
    rows.At(0, row).ToText(trigger);
    c.log.Print("The trigger " + trigger + ", is removed from " + catalog +
                ": it would run as the superuser in the migrations");
  }
  return true;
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
    if (!connection || !TakeBackLoginsObjects(c, *connection, name) || !Migrate(c, *connection, catalog)) {
      ok = false;
    } else if (FAILED(connection->ExecuteScript(demo::PostgreSqlLoginGrants(name), &error))) {
      c.log.Failure("Cannot grant the logins on " + name + ": " + error);
      ok = false;
    }
  }
  return ok;
}

// The database chosen, kept in the installation's records (root's alone): root logs into that
// server as its superuser, so nothing the services account writes names it.
constexpr const char* kDatabaseRecord = "Database";

// The choice kept in the records, then given to the components (they read the registry, which a
// child of the services account writes): `values` there.
bool UseBackEnd(SetupContext& c, const RecordedSettings& record,
                const std::vector<std::pair<const char*, ConfigValue>>& values) {
  if (!WriteRecordedSettings(c, kDatabaseRecord, record, "Unable to keep the database chosen")) return false;
  return InRootRegistryAsAccount(c, [&values](SetupContext& as) {
    const RegistryKey key = RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    bool ok = true;
    for (const auto& [name, value] : values) {
      ok = KeepConfigValue(as, key, name, value) && ok;
    }
    return ok;
  });
}

// The components are pointed at the PostgreSQL catalogs once they are there; the server and its
// superuser are kept in the records for the later runs (an upgrade) that name none.
bool UsePostgreSql(SetupContext& c, const SetupOptions& o) {
  std::vector<std::pair<const char*, ConfigValue>> values = {{"DbBackend", std::string("postgresql")},
                                                             {"DbServer", o.dbServer},
                                                             {"DbSuperuser", o.dbSuperuser}};
  if (o.dbPort != 0) values.emplace_back("DbPort", static_cast<std::uint32_t>(o.dbPort));
  return UseBackEnd(c,
                    {{"backend", "postgresql"},
                     {"server", o.dbServer},
                     {"port", std::to_string(o.dbPort)},
                     {"superuser", o.dbSuperuser}},
                    values);
}

// The same for the SQLite catalogs: a later run takes them whatever the registry says.
bool UseSqlite(SetupContext& c) { return UseBackEnd(c, {{"backend", "sqlite"}}, {{"DbBackend", std::string("sqlite")}}); }

// A port of a record: nothing for a text that is none.
int RecordedPort(const std::string& text) {
  const bool number = !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
  return number && std::stoi(text) <= 65535 ? std::stoi(text) : 0;
}

// What the services account's registry says an installation made before chose: shown, never
// acted on.
struct RegistryDatabase {
  std::string backend;
  std::string server;
  std::uint32_t port = 0;
  std::string superuser;
  // Anything but SQLite on the local files: another back end, or a server.
  bool NamesAServer() const { return !(backend.empty() || backend == "sqlite") || !server.empty(); }
};

std::optional<RegistryDatabase> DatabaseOfTheRegistry(SetupContext& c) {
  const auto stored = ReadConfigValuesAsAccount(c, {{kCtrlSysConfigKey, "DbBackend"},
                                                    {kCtrlSysConfigKey, "DbServer"},
                                                    {kCtrlSysConfigKey, "DbPort"},
                                                    {kCtrlSysConfigKey, "DbSuperuser"}});
  if (!stored) return std::nullopt;
  RegistryDatabase r{TextOf((*stored)[0]), TextOf((*stored)[1]), NumberOf((*stored)[2]).value_or(0), TextOf((*stored)[3])};
  std::transform(r.backend.begin(), r.backend.end(), r.backend.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return r;
}

// A text of the registry as a line shows it, where it may end up on a command line: only what a
// server's or a login's name is made of, else a placeholder.
std::string Shown(const std::string& text, const std::string& placeholder) {
  const bool plain = !text.empty() && text.size() <= 108 &&
                     text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/-") ==
                         std::string::npos;
  return plain ? text : placeholder;
}

// libpq's names for what a server left unnamed: the local socket, the default port.
std::string ServerName(const std::string& server) { return server.empty() ? "localhost" : server; }
int ServerPort(int port) { return port != 0 ? port : 5432; }

// Whether the registry names the server `kept` names (where it names a server and a port).
bool NamesTheServer(const RegistryDatabase& r, const SetupOptions& kept) {
  return r.NamesAServer() && r.backend == "postgresql" && ServerName(r.server) == ServerName(kept.dbServer) &&
         ServerPort(static_cast<int>(r.port & 0xFFFF)) == ServerPort(kept.dbPort);
}

// The failure line of a choice root's files do not settle: what the registry says (not acted on),
// what root keeps, that nothing changed, and the commands that settle it.
void RefuseUnsettledChoice(SetupContext& c, const RegistryDatabase& r, const std::optional<SetupOptions>& kept) {
  std::string says = "SQLite";
  std::string command = "LX4000Se /db --postgresql";
  if (r.NamesAServer()) {
    says = "DbBackend \"" + Shown(r.backend, r.backend.empty() ? "" : "...") + "\" on " +
           (r.server.empty() ? std::string("the local socket") : "\"" + Shown(r.server, "...") + "\"") +
           (r.port != 0 ? ":" + std::to_string(r.port & 0xFFFF) : std::string());
    if (!r.server.empty()) command += " --db-server=" + Shown(r.server, "<server>");
    if (r.port != 0) command += " --db-port=" + std::to_string(r.port & 0xFFFF);
    if (!r.superuser.empty() && r.superuser != "postgres") command += " --db-superuser=" + Shown(r.superuser, "<superuser>");
  } else if (kept) {
    if (!kept->dbServer.empty()) command += " --db-server=" + kept->dbServer;
    command += " --db-port=" + std::to_string(ServerPort(kept->dbPort));
    if (kept->dbSuperuser != "postgres") command += " --db-superuser=" + kept->dbSuperuser;
  }
  c.log.Failure("The database this installation uses is not in its records (" + (RecordsFolder(c) / kDatabaseRecord).string() +
                ") and root's own files do not settle it: the services account's registry says " + says +
                (kept ? ", the superuser's password is kept for " + ServerName(kept->dbServer) + ":" +
                            std::to_string(ServerPort(kept->dbPort))
                      : ", and no superuser's password is kept") +
                ". Nothing is changed, neither a catalog nor the registry's database values. Run once `" + command +
                "` (the superuser's password in PGPASSWORD where the server asks for one) where the site's catalogs "
                "are on that server, or `LX4000Se /db --sqlite` where they are the files in " + c.Install("db").string());
}

// The choice of an installation whose records hold none yet (one made before it was kept there),
// from root's own files: the server a password of root's is kept for (SuperuserPassword.h), else
// SQLite. The registry says what that installation chose; it is not acted on, but where it says
// otherwise (a server without a kept password, SQLite or another server with one), the site's
// catalogs may be elsewhere than root's files say, and new empty ones in their place would lose
// its configuration: nothing is chosen then, after a failure line.
std::optional<RecordedSettings> ChoiceOfRootsFiles(SetupContext& c) {
  const std::optional<RegistryDatabase> registry = DatabaseOfTheRegistry(c);
  if (!registry) return std::nullopt;
  const std::optional<SetupOptions> kept = KeptSuperuserServer(c);
  if (!kept && !registry->NamesAServer()) return RecordedSettings{{"backend", "sqlite"}};
  if (!kept || !NamesTheServer(*registry, *kept)) {
    RefuseUnsettledChoice(c, *registry, kept);
    return std::nullopt;
  }
  c.log.Print("The database chosen is taken from the server the superuser's password is kept for: " +
              (kept->dbServer.empty() ? std::string("the local socket") : kept->dbServer));
  return RecordedSettings{{"backend", "postgresql"},
                          {"server", kept->dbServer},
                          {"port", std::to_string(kept->dbPort)},
                          {"superuser", kept->dbSuperuser}};
}

// The back end the records name (an earlier /db kept it there, with the server, port and
// superuser of PostgreSQL), unless the command line names one itself; for an installation whose
// records hold none yet, ChoiceOfRootsFiles. Nothing after a failure line.
std::optional<SetupOptions> DatabaseChoices(SetupContext& c) {
  SetupOptions o = c.options;
  if (o.postgresql && o.sqlite) {
    c.log.Failure("--postgresql and --sqlite name two back ends: give one");
    return std::nullopt;
  }
  if (o.postgresql || o.sqlite) return o;
  std::optional<RecordedSettings> record = ReadRecordedSettings(c, kDatabaseRecord, "The database chosen is not read");
  if (record && record->empty()) record = ChoiceOfRootsFiles(c);
  if (!record) return std::nullopt;
  if ((*record)["backend"] != "postgresql") return o;
  o.postgresql = true;
  if (o.dbPort == 0) o.dbPort = RecordedPort((*record)["port"]);
  if (o.dbServer.empty()) o.dbServer = (*record)["server"];
  if (!(*record)["superuser"].empty()) o.dbSuperuser = (*record)["superuser"];
  return o;
}

// How `read` answers on the SQLite catalog `name` of the services account's folder `dir`: in a
// child of that account (whose file it is), killed when it has not ended after the limit, so that
// nothing the account made of its catalog (an endless view, a lock) holds root up. Nothing when
// it is missing (*there false), or after a failure line.
std::optional<std::string> ReadSqliteCatalog(SetupContext& c, const std::filesystem::path& dir, const std::string& name,
                                             const CatalogReader& read, bool* there) {
  const std::filesystem::path file = dir / (name + ".db");
  // The answer begins with '+' when the file is there.
  const std::optional<std::string> answer = FetchAsAccount(
      c, kServiceAccount, c.options.catalogReadLimit, [&](SetupContext& as) -> std::optional<std::string> {
        std::string error;
        if (!CatalogFileFits(as, file)) return std::nullopt;
        if (!ExamineFileSafely(file, &error)) return std::string();  // missing (CatalogFileFits refused the rest)
        db::ConnectTarget target;
        target.backend = db::Backend::Sqlite;
        target.sqliteDir = dir.string();
        target.catalog = name;
        const std::unique_ptr<db::Connection> connection = Open(as, target, db::AccessMode::ReadOnly);
        if (!connection) return std::nullopt;
        const std::optional<std::string> text = read(as, *connection);
        return text ? std::optional<std::string>("+" + *text) : std::nullopt;
      });
  *there = !answer || !answer->empty();
  if (!answer || answer->empty()) return std::nullopt;
  return answer->substr(1);
}

}  // namespace

std::optional<std::string> ReadInstalledControlCatalog(SetupContext& c, const CatalogReader& read, bool* there) {
  *there = true;
  const std::optional<SetupOptions> choices = DatabaseChoices(c);
  if (!choices) return std::nullopt;
  const SetupOptions& o = *choices;
  if (!o.postgresql) return ReadSqliteCatalog(c, c.Install("db"), demo::kControlCatalog, read, there);
  const std::unique_ptr<db::Connection> catalog = Open(c, Superuser(c, o, demo::kControlCatalog), db::AccessMode::ReadOnly);
  if (!catalog) return std::nullopt;
  return read(c, *catalog);
}

namespace {

// The demo configuration goes into a new catalog while the controller is stopped: its running
// distributor would go on with what it read of the catalog before, and fail every take on it.
bool ControllerStoppedForTheDemo(SetupContext& c) {
  if (!c.options.demoConfiguration || !c.SystemdRuns()) return true;
  const std::optional<std::vector<std::string>> running = RunningUnits(c, {"LxMasterCO.service", "LxAgent.service"});
  if (!running) return false;
  if (running->empty()) return true;
  std::string names;
  for (const std::string& unit : *running) names += " " + unit;
  c.log.Failure("The demo configuration is not given while the controller runs (" + names.substr(1) +
                "): stop it first with systemctl stop LxMasterCO LxAgent");
  return false;
}

}  // namespace

bool CreateDatabases(SetupContext& c) {
  c.log.Print("Executing LX4000 database setup specification.");
  if (!ControllerStoppedForTheDemo(c)) return false;
  const std::optional<SetupOptions> choices = DatabaseChoices(c);
  if (!choices) return false;
  const SetupOptions& o = *choices;
  const bool ok = o.postgresql ? CreatePostgreSql(c, o) && UsePostgreSql(c, o) : CreateSqlite(c) && UseSqlite(c);
  if (ok) c.log.Print("DONE");
  return ok;
}

}  // namespace lx::setup
