// SOCI opens every back end. SQLite statements then run on SOCI's native handle, because SOCI
// types an SQLite expression column (COUNT(*), 1+1) as text, while the callers need each cell's
// stored type; PostgreSQL and ODBC statements run through SOCI's dynamic rows.
#include <soci/soci-config.h>
// SOCI's configuration names Boost, which only adds optional bindings for Boost types that
// this layer does not use; without it the headers build with the standard library alone.
#undef SOCI_HAVE_BOOST
#undef SOCI_HAVE_BOOST_DATE_TIME
#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <ctime>
#include <deque>

#include "Platform/Db/Db.h"
#include "Platform/Db/SqlDialect.h"

// SOCI declares the SQLite interface inside namespace sqlite_api.
using namespace sqlite_api;

namespace lx::db {
namespace {

// libpq conninfo values are quoted when they hold anything but plain characters.
std::string ConninfoValue(const std::string& v) {
  bool plain = !v.empty();
  for (char c : v) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '/');
  if (plain) return v;
  std::string q = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') q += '\\';
    q += c;
  }
  return q + "'";
}

// ODBC attribute values go in braces, a closing brace doubled.
std::string OdbcValue(const std::string& v) {
  std::string q = "{";
  for (char c : v) q += (c == '}') ? std::string("}}") : std::string(1, c);
  return q + "}";
}

std::string SqlitePath(const ConnectTarget& t) { return t.sqliteDir + "/" + t.catalog + ".db"; }

ResultTable ToTable(std::vector<std::string> names, const std::vector<std::vector<Variant>>& rowMajor) {
  ResultTable table(names.size(), rowMajor.size());
  for (std::size_t c = 0; c < names.size(); ++c) {
    table.SetColumnName(c, std::move(names[c]));
    for (std::size_t r = 0; r < rowMajor.size(); ++r) table.At(c, r) = rowMajor[r][c];
  }
  return table;
}

// ---------------------------------------------------------------------------------- SQLite

HRESULT SqliteFailure(int code) {
  switch (code & 0xFF) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return DB_SEC_E_PERMISSIONDENIED;
    case SQLITE_ERROR:
      return DB_E_ERRORSINCOMMAND;
    default:
      return E_FAIL;
  }
}

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(std::unique_ptr<soci::session> session)
      : Connection(Backend::Sqlite),
        m_session(std::move(session)),
        m_db(static_cast<soci::sqlite3_session_backend*>(m_session->get_backend())->conn_) {}

  HRESULT ExecuteScript(const std::string& script, std::string* error) override {
    char* message = nullptr;
    int rc = sqlite3_exec(m_db, script.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return S_OK;
    *error = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return SqliteFailure(rc);
  }

 protected:
  HRESULT Run(const std::string& sql, const std::vector<Variant>& values, ResultTable* rows,
              std::string* error) override {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    if (rc != SQLITE_OK || !stmt) {
      *error = rc != SQLITE_OK ? sqlite3_errmsg(m_db) : "empty statement";
      return rc != SQLITE_OK ? SqliteFailure(rc) : DB_E_ERRORSINCOMMAND;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (HRESULT hr = Bind(stmt.get(), static_cast<int>(i + 1), values[i], error); FAILED(hr)) return hr;
    }
    const int columns = sqlite3_column_count(stmt.get());
    std::vector<std::vector<Variant>> data;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
      auto& row = data.emplace_back(columns);
      for (int c = 0; c < columns; ++c) row[c] = Cell(stmt.get(), c);
    }
    if (rc != SQLITE_DONE) {
      *error = sqlite3_errmsg(m_db);
      return SqliteFailure(rc);
    }
    if (rows == nullptr) return S_OK;
    if (columns == 0) return ADO_E_OBJECTCLOSED;
    if (data.empty()) return E_NOCURRENTRECORD;
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c) names.emplace_back(sqlite3_column_name(stmt.get(), c));
    *rows = ToTable(std::move(names), data);
    return S_OK;
  }

  std::string LookupProcedure(const std::string& name, HRESULT* hr, std::string* error) override {
    ResultTable body;
    *hr = Run("SELECT LxProcedure_Sql FROM LxProcedure WHERE LxProcedure_Name = ?1", {Variant(name)}, &body, error);
    if (*hr == E_NOCURRENTRECORD) {
      *hr = DB_E_NOTABLE;
      *error = "no procedure " + name;
    }
    if (FAILED(*hr)) return {};
    const std::string* text = body.At(0, 0).AsText();
    return text ? *text : std::string();
  }

 private:
  static HRESULT Bind(sqlite3_stmt* s, int index, const Variant& v, std::string* error) {
    int rc = SQLITE_OK;
    if (const auto* i = v.AsInteger()) {
      rc = sqlite3_bind_int64(s, index, *i);
    } else if (const auto* d = v.AsReal()) {
      rc = sqlite3_bind_double(s, index, *d);
    } else if (const auto* b = v.AsBool()) {
      rc = sqlite3_bind_int(s, index, *b ? 1 : 0);
    } else if (const auto* t = v.AsText()) {
      rc = sqlite3_bind_text(s, index, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    } else if (const auto* date = v.AsDate()) {
      rc = sqlite3_bind_double(s, index, date->days);
    } else {
      rc = sqlite3_bind_null(s, index);
    }
    if (rc == SQLITE_OK) return S_OK;
    *error = sqlite3_errstr(rc);
    return DB_E_ERRORSINCOMMAND;
  }

  static Variant Cell(sqlite3_stmt* s, int c) {
    switch (sqlite3_column_type(s, c)) {
      case SQLITE_INTEGER:
        return Variant(static_cast<std::int64_t>(sqlite3_column_int64(s, c)));
      case SQLITE_FLOAT:
        return Variant(sqlite3_column_double(s, c));
      case SQLITE_NULL:
        return Variant::Null();
      default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        return Variant(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, c))));
      }
    }
  }

  std::unique_ptr<soci::session> m_session;
  sqlite3* m_db;
};

// ------------------------------------------------------------------ PostgreSQL and ODBC (SOCI)

HRESULT SociFailure(const soci::soci_error& e) {
  if (const auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&e)) {
    const std::string state = pg->sqlstate();
    if (state == "42501" || state == "25006") return DB_SEC_E_PERMISSIONDENIED;
    if (state == "42883") return DB_E_NOTABLE;
    if (state.rfind("42", 0) == 0 || state.rfind("22", 0) == 0) return DB_E_ERRORSINCOMMAND;
  }
  return E_FAIL;
}

// Days since 30 December 1899, as OLE dates count.
VariantDate ToOleDate(std::tm tm) {
  tm.tm_isdst = 0;
  const double seconds = static_cast<double>(timegm(&tm));
  return VariantDate{seconds / 86400.0 + 25569.0};
}

class SociConnection final : public Connection {
 public:
  SociConnection(Backend backend, std::unique_ptr<soci::session> session)
      : Connection(backend), m_session(std::move(session)) {}

  HRESULT ExecuteScript(const std::string& script, std::string* error) override {
    if (GetBackend() != Backend::PostgreSql) {
      *error = "scripts run on SQLite and PostgreSQL only";
      return E_NOTIMPL;
    }
    PGconn* conn = static_cast<soci::postgresql_session_backend*>(m_session->get_backend())->conn_;
    std::unique_ptr<PGresult, void (*)(PGresult*)> res(PQexec(conn, script.c_str()), PQclear);
    const auto status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return S_OK;
    *error = PQerrorMessage(conn);
    return DB_E_ERRORSINCOMMAND;
  }

 protected:
  HRESULT Run(const std::string& sql, const std::vector<Variant>& values, ResultTable* rows,
              std::string* error) override {
    try {
      soci::statement st(*m_session);
      // SOCI binds by reference: the values must stay put until the statement is done.
      std::deque<long long> ints;
      std::deque<double> reals;
      std::deque<std::string> texts;
      std::deque<soci::indicator> nulls;
      for (const Variant& v : values) {
        if (const auto* i = v.AsInteger()) {
          st.exchange(soci::use(ints.emplace_back(*i)));
        } else if (const auto* b = v.AsBool()) {
          st.exchange(soci::use(ints.emplace_back(*b ? 1 : 0)));
        } else if (const auto* d = v.AsReal()) {
          st.exchange(soci::use(reals.emplace_back(*d)));
        } else if (const auto* t = v.AsText()) {
          st.exchange(soci::use(texts.emplace_back(*t)));
        } else if (const auto* date = v.AsDate()) {
          st.exchange(soci::use(reals.emplace_back(date->days)));
        } else {
          st.exchange(soci::use(texts.emplace_back(), nulls.emplace_back(soci::i_null)));
        }
      }
      soci::row row;
      st.exchange(soci::into(row));
      st.alloc();
      st.prepare(sql);
      st.define_and_bind();
      bool got = st.execute(true);
      if (rows == nullptr) return S_OK;
      if (row.size() == 0) return ADO_E_OBJECTCLOSED;
      std::vector<std::vector<Variant>> data;
      while (got) {
        auto& cells = data.emplace_back(row.size());
        for (std::size_t c = 0; c < row.size(); ++c) cells[c] = Cell(row, c);
        got = st.fetch();
      }
      if (data.empty()) return E_NOCURRENTRECORD;
      std::vector<std::string> names;
      for (std::size_t c = 0; c < row.size(); ++c) names.push_back(row.get_properties(c).get_name());
      *rows = ToTable(std::move(names), data);
      return S_OK;
    } catch (const soci::soci_error& e) {
      *error = e.get_error_message();
      return SociFailure(e);
    } catch (const std::exception& e) {
      *error = e.what();
      return E_FAIL;
    }
  }

 private:
  static Variant Cell(const soci::row& row, std::size_t c) {
    if (row.get_indicator(c) == soci::i_null) return Variant::Null();
    switch (row.get_properties(c).get_data_type()) {
      case soci::dt_integer:
        return Variant(static_cast<std::int64_t>(row.get<int>(c)));
      case soci::dt_long_long:
        return Variant(static_cast<std::int64_t>(row.get<long long>(c)));
      case soci::dt_unsigned_long_long:
        return Variant(static_cast<std::int64_t>(row.get<unsigned long long>(c)));
      case soci::dt_double:
        return Variant(row.get<double>(c));
      case soci::dt_date:
        return Variant(ToOleDate(row.get<std::tm>(c)));
      default:
        return Variant(row.get<std::string>(c));
    }
  }

  std::unique_ptr<soci::session> m_session;
};

}  // namespace

std::string BuildNativeConnectString(const ConnectTarget& t, AccessMode mode) {
  switch (t.backend) {
    case Backend::Sqlite:
      return "db=" + ConninfoValue(SqlitePath(t)) + " timeout=5" + (mode == AccessMode::ReadOnly ? " readonly=true" : "");
    case Backend::PostgreSql: {
      std::string s = "dbname=" + ConninfoValue(t.catalog) + " user=" + ConninfoValue(t.login) + " password=" +
                      ConninfoValue(t.password) + " connect_timeout=10";
      if (!t.server.empty()) s += " host=" + ConninfoValue(t.server);
      if (t.port > 0) s += " port=" + std::to_string(t.port);
      if (t.statementLimit.count() > 0) {
        // A server that stops answering over the network (host gone, link cut) sends no error:
        // keepalives notice a silent peer while a statement runs, and unacknowledged data is
        // given up after the statement's limit, so the session fails instead of waiting.
        s += " keepalives=1 keepalives_idle=10 keepalives_interval=5 keepalives_count=3 tcp_user_timeout=" +
             std::to_string(std::chrono::milliseconds(t.statementLimit).count());
      }
      std::string options;
      if (mode == AccessMode::ReadOnly) options += "-c default_transaction_read_only=on";
      if (t.statementLimit.count() > 0) {
        options += std::string(options.empty() ? "" : " ") + "-c statement_timeout=" +
                   std::to_string(std::chrono::milliseconds(t.statementLimit).count());
      }
      if (!options.empty()) s += " options='" + options + "'";
      return s;
    }
    case Backend::Odbc: {
      std::string s = "DRIVER=" + OdbcValue(t.odbcDriver) + ";DATABASE=" + OdbcValue(t.catalog) + ";UID=" +
                      OdbcValue(t.login) + ";PWD=" + OdbcValue(t.password);
      if (!t.server.empty()) s += ";SERVER=" + OdbcValue(t.port > 0 ? t.server + "," + std::to_string(t.port) : t.server);
      if (mode == AccessMode::ReadOnly) s += ";ApplicationIntent=ReadOnly";
      return s;
    }
  }
  return {};
}

std::unique_ptr<Connection> Connection::Open(const ConnectTarget& target, AccessMode mode, HRESULT* hr,
                                             std::string* error) {
  *hr = E_FAIL;
  const char* backendName = target.backend == Backend::Sqlite ? "sqlite3"
                            : target.backend == Backend::PostgreSql ? "postgresql" : "odbc";
  if (target.catalog.empty()) {
    *error = "no catalog named";
    return nullptr;
  }
  struct stat st {};
  if (target.backend == Backend::Sqlite && mode != AccessMode::Create && stat(SqlitePath(target).c_str(), &st) != 0) {
    *error = "catalog " + target.catalog + " not found at " + SqlitePath(target);
    return nullptr;
  }
  try {
    auto session = std::make_unique<soci::session>(backendName, BuildNativeConnectString(target, mode));
    *hr = S_OK;
    if (target.backend == Backend::Sqlite) return std::make_unique<SqliteConnection>(std::move(session));
    return std::make_unique<SociConnection>(target.backend, std::move(session));
  } catch (const std::exception& e) {
    // Back-end messages name the catalog, host and login, never the password.
    *error = "cannot open catalog " + target.catalog + ": " + e.what();
    return nullptr;
  }
}

std::string Connection::LookupProcedure(const std::string& name, HRESULT* hr, std::string* error) {
  *hr = DB_E_NOTABLE;
  *error = "no procedure " + name;
  return {};
}

HRESULT Connection::Query(std::string_view sql, ResultTable* rows, std::string* error) {
  TranslatedSql t;
  if (!TranslateSql(m_backend, sql, {}, &t, error)) return DB_E_ERRORSINCOMMAND;
  if (!t.procedure.empty() && t.text.empty()) {
    HRESULT hr = S_OK;
    t.text = LookupProcedure(t.procedure, &hr, error);
    if (FAILED(hr)) return hr;
  }
  return Run(t.text, t.values, rows, error);
}

HRESULT Connection::Execute(std::string_view sql, const std::vector<Variant>& values, std::string* error) {
  TranslatedSql t;
  if (!TranslateSql(m_backend, sql, values, &t, error) || !t.procedure.empty()) {
    if (!t.procedure.empty()) *error = "Execute takes a plain statement";
    return DB_E_ERRORSINCOMMAND;
  }
  return Run(t.text, t.values, nullptr, error);
}

}  // namespace lx::db
