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
#include <sys/socket.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>

#include "Platform/Db/Db.h"
#include "Platform/Db/SqlDialect.h"
#include "Platform/Sys/UserAccount.h"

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

// The files libpq would otherwise find through $HOME (the password file; the client's certificate
// and key, the authorities' and the revocations' files TLS looks for), where its environment names
// none, named in the home of the process's own account: a process of root's run where HOME is
// another account's reads nothing of that account's. Nothing where the account has no home.
std::string OwnAccountFiles() {
  const std::optional<UserAccount> account = GetProcessUser();
  if (!account || account->home.empty() || account->home[0] != '/') return {};
  const std::string& home = account->home;
  static const struct {
    const char* keyword;
    const char* variable;
    const char* file;
  } kFiles[] = {{"passfile", "PGPASSFILE", "/.pgpass"},
                {"sslcert", "PGSSLCERT", "/.postgresql/postgresql.crt"},
                {"sslkey", "PGSSLKEY", "/.postgresql/postgresql.key"},
                {"sslrootcert", "PGSSLROOTCERT", "/.postgresql/root.crt"},
                {"sslcrl", "PGSSLCRL", "/.postgresql/root.crl"}};
  std::string s;
  for (const auto& f : kFiles) {
    if (!std::getenv(f.variable)) s += std::string(" ") + f.keyword + "=" + ConninfoValue(home + f.file);
  }
  return s;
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

// ------------------------------------------------------------------- PostgreSQL's own limits

using Clock = std::chrono::steady_clock;

// How long past a statement's limit a session waits for the server's own answer (the error of
// its statement_timeout) before it takes the server for one that no longer answers.
constexpr std::chrono::seconds kAnswerGrace{10};

// A deadline on one session's calls, kept by the session itself. A server whose processes are
// stopped still has its host acknowledge every packet, so neither its statement_timeout nor the
// sockets' keepalives end a wait on it: at the deadline a thread of the session's shuts the
// session's socket down, which ends libpq's wait (and SOCI's over it) with an error. A session
// so given up is of no further use.
class SessionDeadline {
 public:
  SessionDeadline(int socket, Clock::duration limit) : m_socket(socket), m_limit(limit), m_thread([this] { Watch(); }) {}
  SessionDeadline(const SessionDeadline&) = delete;
  SessionDeadline& operator=(const SessionDeadline&) = delete;
  ~SessionDeadline() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }

  // Starts the wait of one call.
  void Arm() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_deadline = Clock::now() + m_limit;
    }
    m_wake.notify_one();
  }

  // Ends the wait Arm started; whether the deadline has given the session up, now or before.
  bool Disarm() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deadline.reset();
    return m_expired;
  }

  bool Expired() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_expired;
  }

  Clock::duration Limit() const { return m_limit; }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
      if (m_deadline && Clock::now() >= *m_deadline) {
        ::shutdown(m_socket, SHUT_RDWR);
        m_expired = true;
        m_deadline.reset();
      } else if (m_deadline) {
        m_wake.wait_until(lock, *m_deadline);
      } else {
        m_wake.wait(lock);
      }
    }
  }

  const int m_socket;
  const Clock::duration m_limit;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::optional<Clock::time_point> m_deadline;
  bool m_expired = false;
  bool m_stop = false;
  std::thread m_thread;  // last: it starts once the rest is there
};

// The libpq session under a SOCI session: each call runs within the session's limit, and a
// call that ends on its limit says what held it. Where the login may (a superuser), the server
// reports the session's lock waits (log_lock_waits, sent to the client as LOG messages), so a
// statement a lock held names the lock and the sessions that held it.
class PgSession {
 public:
  // How one call reports its failure: the text in *error, the SQLSTATE in *state.
  using Call = std::function<HRESULT(std::string* error, std::string* state)>;

  PgSession(PGconn* conn, const ConnectTarget& t)
      : m_conn(conn),
        m_where(t.server.empty() ? std::string("on the local socket") : t.server + ":" + std::to_string(t.port > 0 ? t.port : 5432)) {
    m_previousReceiver = PQsetNoticeReceiver(conn, &PgSession::OnNotice, this);
    if (t.statementLimit.count() <= 0) return;
    m_deadline = std::make_unique<SessionDeadline>(PQsocket(conn), t.statementLimit + kAnswerGrace);
    const char* superuser = PQparameterStatus(conn, "is_superuser");
    if (superuser && std::string(superuser) == "on") {
      PQclear(Exec("SET log_lock_waits = on; SET client_min_messages = log"));
    }
  }
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;
  ~PgSession() { PQsetNoticeReceiver(m_conn, m_previousReceiver, nullptr); }

  HRESULT Run(const Call& call, std::string* error) {
    if (m_deadline && m_deadline->Expired()) {
      *error = GivenUp();
      return E_FAIL;
    }
    m_lockWait.clear();
    m_lockHeld.clear();
    std::string state;
    if (m_deadline) m_deadline->Arm();
    const HRESULT hr = call(error, &state);
    const bool expired = m_deadline && m_deadline->Disarm();
    if (SUCCEEDED(hr)) return hr;
    if (expired) *error = GivenUp();
    while (!error->empty() && std::isspace(static_cast<unsigned char>(error->back()))) error->pop_back();
    // 57014: the statement was cancelled, by its statement_timeout among others.
    if (!m_lockWait.empty() && (expired || state == "57014")) *error += HeldByALock(expired);
    return hr;
  }

 private:
  // One statement of this layer's own, within the limit; its result (null when given up).
  PGresult* Exec(const std::string& sql) {
    if (m_deadline) m_deadline->Arm();
    PGresult* res = PQexec(m_conn, sql.c_str());
    if (m_deadline) m_deadline->Disarm();
    return res;
  }

  std::string GivenUp() const {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_deadline->Limit()).count();
    return "the PostgreSQL server " + m_where + " gave no answer within " + std::to_string(seconds) +
           " seconds (its processes stopped, or it is overloaded); the session was given up";
  }

  // What the server said of the lock the call waited for, and who held it: the sessions that
  // hold the lock its message names (a table's, a transaction's), where the session can ask.
  std::string HeldByALock(bool givenUp) {
    std::string who;
    if (!givenUp && !m_lockHeld.empty()) {
      std::unique_ptr<PGresult, void (*)(PGresult*)> res(
          Exec("SELECT string_agg(DISTINCT a.pid || ' (' || COALESCE(a.usename, '?') || "
               "COALESCE(', ' || NULLIF(a.application_name, ''), '') || ')', ', ') FROM pg_locks l JOIN pg_stat_activity a "
               "ON a.pid = l.pid WHERE l.granted AND l.pid <> pg_backend_pid() AND " + m_lockHeld),
          PQclear);
      if (res && PQresultStatus(res.get()) == PGRES_TUPLES_OK && PQntuples(res.get()) == 1 && !PQgetisnull(res.get(), 0, 0)) {
        who = std::string("; held by the session ") + PQgetvalue(res.get(), 0, 0);
      }
    }
    return " (it waited for a lock: " + m_lockWait + who + ")";
  }

  // The lock waits the server reports; any other message goes where it went before.
  static void OnNotice(void* arg, const PGresult* res) {
    auto* self = static_cast<PgSession*>(arg);
    const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY_NONLOCALIZED);
    const char* function = PQresultErrorField(res, PG_DIAG_SOURCE_FUNCTION);
    const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    if (!severity || std::string(severity) != "LOG") {
      if (self->m_previousReceiver) self->m_previousReceiver(nullptr, res);
      return;
    }
    const bool lockWait = (function && std::string(function) == "ProcSleep") ||
                          (primary && std::string(primary).find("waiting for") != std::string::npos);
    if (!lockWait || !primary) return;
    self->m_lockWait = primary;
    self->m_lockHeld = LockNamed(primary);
  }

  // The condition on pg_locks of the lock a wait's message names ("... on relation 16384 of
  // database 5 ...", "... on transaction 740 ..."); empty for another.
  static std::string LockNamed(const std::string& message) {
    static const std::regex relation("relation ([0-9]+) of database ([0-9]+)");
    static const std::regex transaction("transaction ([0-9]+)");
    std::smatch m;
    if (std::regex_search(message, m, relation)) {
      return "l.locktype = 'relation' AND l.relation = " + m[1].str() + " AND l.database = " + m[2].str();
    }
    if (std::regex_search(message, m, transaction)) {
      return "l.locktype = 'transactionid' AND l.transactionid::text = '" + m[1].str() + "'";
    }
    return {};
  }

  PGconn* m_conn;
  const std::string m_where;
  PQnoticeReceiver m_previousReceiver = nullptr;  // libpq's own takes what it needs from the result
  std::string m_lockWait;
  std::string m_lockHeld;
  std::unique_ptr<SessionDeadline> m_deadline;
};

class SociConnection final : public Connection {
 public:
  SociConnection(const ConnectTarget& target, std::unique_ptr<soci::session> session)
      : Connection(target.backend), m_session(std::move(session)) {
    if (target.backend == Backend::PostgreSql) m_pg = std::make_unique<PgSession>(NativePostgreSql(), target);
  }

  HRESULT ExecuteScript(const std::string& script, std::string* error) override {
    if (GetBackend() != Backend::PostgreSql) {
      *error = "scripts run on SQLite and PostgreSQL only";
      return E_NOTIMPL;
    }
    return m_pg->Run(
        [this, &script](std::string* error, std::string* state) {
          PGconn* conn = NativePostgreSql();
          std::unique_ptr<PGresult, void (*)(PGresult*)> res(PQexec(conn, script.c_str()), PQclear);
          const auto status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
          if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return S_OK;
          const char* sqlstate = res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr;
          *state = sqlstate ? sqlstate : "";
          *error = PQerrorMessage(conn);
          return DB_E_ERRORSINCOMMAND;
        },
        error);
  }

 protected:
  HRESULT Run(const std::string& sql, const std::vector<Variant>& values, ResultTable* rows,
              std::string* error) override {
    const PgSession::Call call = [&](std::string* error, std::string* state) {
      return RunStatement(sql, values, rows, error, state);
    };
    if (m_pg) return m_pg->Run(call, error);
    std::string state;
    return call(error, &state);
  }

 private:
  PGconn* NativePostgreSql() const {
    return static_cast<soci::postgresql_session_backend*>(m_session->get_backend())->conn_;
  }

  HRESULT RunStatement(const std::string& sql, const std::vector<Variant>& values, ResultTable* rows,
                       std::string* error, std::string* state) {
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
      if (const auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&e)) *state = pg->sqlstate();
      return SociFailure(e);
    } catch (const std::exception& e) {
      *error = e.what();
      return E_FAIL;
    }
  }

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
  std::unique_ptr<PgSession> m_pg;  // after the session: it ends first
};

}  // namespace

std::string BuildNativeConnectString(const ConnectTarget& t, AccessMode mode) {
  switch (t.backend) {
    case Backend::Sqlite:
      return "db=" + ConninfoValue(SqlitePath(t)) + " timeout=5" + (mode == AccessMode::ReadOnly ? " readonly=true" : "");
    case Backend::PostgreSql: {
      std::string s = "dbname=" + ConninfoValue(t.catalog) + " user=" + ConninfoValue(t.login) + " password=" +
                      ConninfoValue(t.password) + " connect_timeout=10 gssencmode=disable";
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
    std::string conninfo = BuildNativeConnectString(target, mode);
    if (target.backend == Backend::PostgreSql) conninfo += OwnAccountFiles();
    auto session = std::make_unique<soci::session>(backendName, conninfo);
    *hr = S_OK;
    if (target.backend == Backend::Sqlite) return std::make_unique<SqliteConnection>(std::move(session));
    return std::make_unique<SociConnection>(target, std::move(session));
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
