#include "Utilities/Db/DbSettings.h"

#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <mutex>

#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/CtrlSysConfig.h"

namespace lx {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

void ReadPasswords(const std::string& path, DbSettings& s) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = line.substr(eq + 1);
    if (key == "LxDataRdr") s.readerPassword = value;
    if (key == "LxSa") s.adminPassword = value;
  }
}

std::mutex g_settingsLock;
std::unique_ptr<DbSettings> g_settings;

}  // namespace

DbSettings LoadDbSettings() {
  DbSettings s;
  const std::string backend = Lower(ReadCtrlSysConfigString("DbBackend"));
  if (backend == "postgresql") s.backend = db::Backend::PostgreSql;
  if (backend == "odbc") s.backend = db::Backend::Odbc;
  const std::string installRoot = InstallRoot();
  s.sqliteDir = ReadCtrlSysConfigString("DbSqliteDir");
  if (s.sqliteDir.empty()) s.sqliteDir = installRoot + "/db";
  s.port = static_cast<int>(ReadCtrlSysConfigDword("DbPort"));
  s.odbcDriver = ReadCtrlSysConfigString("DbOdbcDriver");
  if (s.odbcDriver.empty()) s.odbcDriver = "ODBC Driver 18 for SQL Server";
  ReadPasswords(installRoot + "/etc/dblogins", s);
  return s;
}

const DbSettings& GetDbSettings() {
  std::lock_guard lock(g_settingsLock);
  if (!g_settings) g_settings = std::make_unique<DbSettings>(LoadDbSettings());
  return *g_settings;
}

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
  if (t.password.empty()) {
    if (t.login == "LxDataRdr") t.password = settings.readerPassword;
    if (t.login == "LxSa") t.password = settings.adminPassword;
  }
  return t;
}

}  // namespace lx
