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

// Reads the settings: registry values DbBackend ("sqlite", "postgresql" or "odbc"),
// DbSqliteDir, DbPort and DbOdbcDriver under HKLM\SOFTWARE\Quorvex\CTRLSYS\CONFIG, and the
// logins' passwords from "<install root>/etc/dblogins" (lines "LxDataRdr=<password>" and
// "LxSa=<password>"). The file is ignored unless only its owner may read it, as a password file
// must be. The install root is lx::InstallRoot() ($LX_INSTALL_ROOT, else the registry's
// InstallRoot, else /opt/quorvex/ardo).
DbSettings LoadDbSettings();

// The process-wide settings: loaded on first use unless a program or test set them before.
const DbSettings& GetDbSettings();
void SetDbSettings(const DbSettings& settings);

// The catalog that a connection string names, with the password of its login taken from the
// settings when the string leaves it empty. Keys are matched without regard to case.
db::ConnectTarget ToConnectTarget(const std::string& connectString, const DbSettings& settings);

}  // namespace lx
