// The database access layer: opens one catalog on SQLite, PostgreSQL or ODBC and runs the
// system's SQL texts on it, answering with a column-major ResultTable and the HRESULTs the
// callers expect of a data provider. The only code of the tree that touches SOCI.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Com/HResult.h"
#include "Platform/Com/Variant.h"

// Provider HRESULTs the layer answers besides E_FAIL and E_NOCURRENTRECORD (no rows).
inline constexpr HRESULT DB_E_ERRORSINCOMMAND = MakeHResult(0x80040E14);       // bad statement
inline constexpr HRESULT DB_SEC_E_PERMISSIONDENIED = MakeHResult(0x80040E09);  // write on read-only
inline constexpr HRESULT DB_E_NOTABLE = MakeHResult(0x80040E37);               // unknown procedure
inline constexpr HRESULT ADO_E_OBJECTCLOSED = MakeHResult(0x800A0E78);         // no record set

namespace lx::db {

enum class Backend { Sqlite, PostgreSql, Odbc };

// ReadOnly and ReadWrite open an existing catalog; Create makes an SQLite file when missing.
enum class AccessMode { ReadOnly, ReadWrite, Create };

// Where one catalog lives and who logs on. For SQLite the catalog is the file
// "<sqliteDir>/<catalog>.db" and login/password/server/port are not used.
struct ConnectTarget {
  Backend backend = Backend::Sqlite;
  std::string catalog;
  std::string login;
  std::string password;
  std::string server;  // empty: the back end's default (PostgreSQL: its local socket)
  int port = 0;        // 0: the back end's default
  std::string sqliteDir;
  std::string odbcDriver;
  // The most one statement may take (PostgreSQL: statement_timeout, and a peer silent on the
  // network ends the session: TCP keepalives and tcp_user_timeout); zero: the server's own. On
  // PostgreSQL the session keeps a limit of its own too: a call with no answer 10 seconds past
  // it (a server whose processes are stopped) fails, and the session is given up. A statement
  // that a lock held past it says so, and names the sessions holding the lock where the server
  // tells them (to a superuser).
  std::chrono::seconds statementLimit{0};
};

// The native connection text for a target (SQLite file path, libpq conninfo, ODBC string).
// Holds the password: never log it.
std::string BuildNativeConnectString(const ConnectTarget& target, AccessMode mode);

// An open connection to one catalog. Not safe for concurrent use: callers serialise.
class Connection {
 public:
  virtual ~Connection() = default;

  // Opens the catalog. On failure returns nullptr with *hr set (E_FAIL) and a text in *error
  // that never holds the password.
  static std::unique_ptr<Connection> Open(const ConnectTarget& target, AccessMode mode, HRESULT* hr,
                                          std::string* error);

  Backend GetBackend() const { return m_backend; }

  // Runs one SQL text as the system's components write it (T-SQL forms translated, literals
  // bound, "Exec <procedure> <args>" reaching the catalog's procedures). S_OK with all rows;
  // E_NOCURRENTRECORD when the record set has no rows; ADO_E_OBJECTCLOSED when the statement
  // yields no record set; another failure HRESULT with a text otherwise.
  HRESULT Query(std::string_view sql, ResultTable* rows, std::string* error);

  // Runs one statement with "?" placeholders bound to `values`, discarding any rows.
  HRESULT Execute(std::string_view sql, const std::vector<Variant>& values, std::string* error);

  // Runs a script of several statements (a schema file) as it stands, without translation.
  virtual HRESULT ExecuteScript(const std::string& script, std::string* error) = 0;

 protected:
  explicit Connection(Backend backend) : m_backend(backend) {}

  // Runs one statement of the back end's own dialect with its bound values. With `rows` null the
  // statement may yield no record set.
  virtual HRESULT Run(const std::string& sql, const std::vector<Variant>& values, ResultTable* rows,
                      std::string* error) = 0;
  // The body of a procedure kept in the catalog (SQLite), or empty with *hr set.
  virtual std::string LookupProcedure(const std::string& name, HRESULT* hr, std::string* error);

 private:
  Backend m_backend;
};

}  // namespace lx::db
