/*
 * Loads the database settings from the registry and the password files, keeps one process-wide
 * copy, and turns a connection string into a target that can be opened. Passwords are read only
 * from files whose mode bits are narrow enough; a file that fails this is treated as if it gave
 * none. CatalogReadProblem explains afterwards, in words for an operator, why a catalog or login
 * file could not be used. g_settingsLock guards the shared copy, which the first GetDbSettings
 * call loads unless SetDbSettings came earlier.
 */
#include "Utilities/Db/DbSettings.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/SafeFiles.h"

namespace lx {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 127 can be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Text of blanks alone gives an empty string. Both positions are inclusive, hence the + 1: " a b "
// has b = 1 and e = 3, so 3 characters, "a b", remain.
std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The "<login>=<password>" lines of `path` for the logins `wanted`, when no one outside `mayShare`
// (mode bits) has any access to it; none otherwise.
void ReadPasswords(const std::string& path, mode_t mayShare, const std::vector<std::pair<const char*, std::string*>>& wanted) {
  struct stat st {};
  // What is left after masking are the group and other bits that are not allowed. With mayShare =
  // S_IRGRP, mode 0640 leaves 0 and is read, while 0644 leaves 04 and 0660 leaves 020, so both are
  // ignored. With mayShare = 0 any group or other bit rules the file out.
  if (stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO) & ~mayShare) != 0) return;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    for (const auto& [login, password] : wanted) {
      // The password is everything after the first '=', untrimmed, so it may itself hold '=' or
      // blanks: "LxSa=a=b" gives "a=b". If a login occurs twice, the later line wins.
      if (key == login) *password = line.substr(eq + 1);
    }
  }
}

// The hint of a file that is there and may not be read.
std::string JoinHint() {
  return std::string(" (an operator's account reads the catalogs as a member of the group ") + kCatalogReadersGroup +
         ": `adduser <account> " + kCatalogReadersGroup + "`, then log in again)";
}

// The line for the file `path` (`what` it is) when this process may not read it; empty when it may.
std::string UnreadableFileLine(const std::string& what, const std::string& path) {
  std::string error;
  if (ExamineFileSafely(path, &error)) return {};
  if (error.empty()) return "Cannot read " + what + " " + path + ": it is missing";
  // The reason names the file, or the folder on its way that this account may not enter.
  const bool namesTheFile = error.rfind(path + ": ", 0) == 0;
  // If the reason is "/d/control.db: denied", it is used as it stands, since it begins with the
  // path. If it is "/d: denied", the path is put first and the reason follows in parentheses, so
  // the line names the file in both cases.
  return "Cannot read " + what + " " + (namesTheFile ? error : path + " (" + error + ")") + JoinHint();
}

std::mutex g_settingsLock;
std::unique_ptr<DbSettings> g_settings;

}  // namespace

DbSettings LoadDbSettings() {
  DbSettings s;
  const std::string backend = Lower(ReadCtrlSysConfigString("DbBackend"));
  // Any other value, an empty one included, leaves the default of DbSettings, SQLite.
  if (backend == "postgresql") s.backend = db::Backend::PostgreSql;
  if (backend == "odbc") s.backend = db::Backend::Odbc;
  const std::string installRoot = InstallRoot();
  s.sqliteDir = ReadCtrlSysConfigString("DbSqliteDir");
  if (s.sqliteDir.empty()) s.sqliteDir = installRoot + "/db";
  s.port = static_cast<int>(ReadCtrlSysConfigDword("DbPort"));
  s.odbcDriver = ReadCtrlSysConfigString("DbOdbcDriver");
  if (s.odbcDriver.empty()) s.odbcDriver = "ODBC Driver 18 for SQL Server";
  ReadPasswords(installRoot + "/etc/dblogins", 0, {{"LxDataRdr", &s.readerPassword}, {"LxSa", &s.adminPassword}});
  // Only the reader's login is asked for here, so an LxSa line in this file has no effect.
  if (s.readerPassword.empty()) ReadPasswords(installRoot + "/" + kReaderLoginFile, S_IRGRP, {{"LxDataRdr", &s.readerPassword}});
  return s;
}

std::string CatalogReadProblem(const DbSettings& settings) {
  if (settings.backend == db::Backend::Sqlite) {
    // The first catalog with a problem ends the search, so a second one shows up only once the
    // first is cured.
    for (const char* catalog : {"control", "ErrorMsgs"}) {
      std::string line = UnreadableFileLine("the catalog", settings.sqliteDir + "/" + catalog + ".db");
      if (!line.empty()) return line;
    }
    return {};
  }
  if (settings.backend != db::Backend::PostgreSql || !settings.readerPassword.empty()) return {};
  const std::string file = InstallRoot() + "/" + kReaderLoginFile;
  std::string line = UnreadableFileLine("the catalogs' read-only login", file);
  if (!line.empty()) return line;
  // Reached when the file can be opened and yet gave no password, so the cause is its content or
  // its mode bits.
  return "Cannot read the catalogs' read-only login " + file +
         ": it holds no LxDataRdr line, or others than its owner and group may read it, or more than its owner change it";
}

const DbSettings& GetDbSettings() {
  // The lock is held while the settings load, so concurrent first callers wait for one load.
  // LoadDbSettings must therefore not call GetDbSettings: the mutex is not recursive.
  std::lock_guard lock(g_settingsLock);
  if (!g_settings) g_settings = std::make_unique<DbSettings>(LoadDbSettings());
  return *g_settings;
}

// CLxDbConn copies the passwords into its connection strings when it makes its host choice, so
// settings meant to supply them have to be set before the first CLxDbConn is made.
void SetDbSettings(const DbSettings& settings) {
  std::lock_guard lock(g_settingsLock);
  g_settings = std::make_unique<DbSettings>(settings);
}

db::ConnectTarget ToConnectTarget(const std::string& connectString, const DbSettings& settings) {
  db::ConnectTarget t;
  t.backend = settings.backend;
  t.sqliteDir = settings.sqliteDir;
  t.port = settings.port;
  t.odbcDriver = settings.odbcDriver;
  std::size_t start = 0;
  // The last part sets start to size + 1, which ends the loop. Parts without '=' and unknown keys
  // such as PROVIDER are skipped, and a repeated key keeps its last value.
  while (start <= connectString.size()) {
    std::size_t end = connectString.find(';', start);
    if (end == std::string::npos) end = connectString.size();
    const std::string part = connectString.substr(start, end - start);
    start = end + 1;
    std::size_t eq = part.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Lower(Trim(part.substr(0, eq)));
    const std::string value = Trim(part.substr(eq + 1));
    if (key == "initial catalog" || key == "database") t.catalog = value;
    else if (key == "user id" || key == "uid") t.login = value;
    else if (key == "password" || key == "pwd") t.password = value;
    else if (key == "server" || key == "data source") t.server = value;
  }
  // A password in the string takes precedence. Login names, unlike keys, are compared with regard
  // to case, and another login keeps its empty password.
  if (t.password.empty()) {
    if (t.login == "LxDataRdr") t.password = settings.readerPassword;
    if (t.login == "LxSa") t.password = settings.adminPassword;
  }
  return t;
}

}  // namespace lx
