// The installation's database settings and the translation of the system's connection
// strings ("PROVIDER=...;Initial Catalog=control;User ID=...;Password=...;Server=...") into a
// catalog to open.
#pragma once

#include <string>

#include "Platform/Db/Db.h"

namespace lx {

struct DbSettings {
  db::Backend backend = db::Backend::Sqlite;
  std::string sqliteDir;   // folder of "<catalog>.db"
  int port = 0;            // PostgreSQL or SQL Server port, 0: default
  std::string odbcDriver;  // ODBC driver name for SQL Server
  std::string readerPassword;  // password of LxDataRdr
  std::string adminPassword;   // password of LxSa
};

// The group whose members (the operators' accounts) may read the catalogs: the SQLite catalogs'
// folder and the read-only login's file are that group's.
inline constexpr const char* kCatalogReadersGroup = "ArdoOperators";
// The file, under the install root, of the read-only login LxDataRdr alone ("LxDataRdr=<password>"),
// which members of kCatalogReadersGroup read: the other logins are in "etc/dblogins".
inline constexpr const char* kReaderLoginFile = "db/dblogins.reader";

// Reads the settings: registry values DbBackend ("sqlite", "postgresql" or "odbc"),
// DbSqliteDir, DbPort and DbOdbcDriver under HKLM\SOFTWARE\Quorvex\CTRLSYS\CONFIG, and the
// logins' passwords from "<install root>/etc/dblogins" (lines "LxDataRdr=<password>" and
// "LxSa=<password>"). The file is ignored unless only its owner may read it, as a password file
// must be. Where it gives no reader's password (an operator's account, which may not read it),
// that password comes from kReaderLoginFile, which is ignored when others than its owner and
// group may read it or anyone but its owner may change it; nothing else is taken from there.
// The install root is lx::InstallRoot() ($LX_INSTALL_ROOT, else the registry's InstallRoot,
// else /opt/quorvex/ardo).
DbSettings LoadDbSettings();

// What keeps this process from reading the catalogs with `settings`, in one line that names the
// file (a SQLite catalog, or on PostgreSQL the read-only login's file when no reader's password
// was read) and the group to join where the file is there but may not be read; empty when
// nothing does. A server that does not answer is the connection's to tell.
std::string CatalogReadProblem(const DbSettings& settings);

// The process-wide settings: loaded on first use unless a program or test set them before.
const DbSettings& GetDbSettings();
void SetDbSettings(const DbSettings& settings);

// The catalog that a connection string names, with the password of its login taken from the
// settings when the string leaves it empty. Keys are matched without regard to case.
db::ConnectTarget ToConnectTarget(const std::string& connectString, const DbSettings& settings);

}  // namespace lx
