#include "Database/DemoSite.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "Database/SchemaScripts.h"

namespace lx::demo {
namespace {

using db::Connection;
using Row = std::vector<Variant>;

constexpr int kSources = 32;
constexpr int kDestinations = 32;
constexpr int kFirstDestination = 33;  // device IDs: sources 1..32, destinations 33..64
constexpr int kBlack = 32;             // the last source is the levels' free source

enum : int { kVideo = 1, kAudio1 = 2, kAudio2 = 3 };         // virtual levels
enum : int { kVirtualRouter = 1, kEthernetRouter = 2 };      // routers
enum : int { kProtocolVirtual = 5, kProtocolLxep = 7 };      // RouterControl_Protocol

std::string ComputerName() {
  char name[256] = {};
  return gethostname(name, sizeof name - 1) == 0 ? name : "localhost";
}

std::string Numbered(const char* prefix, int n) {
  return prefix + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

class Filler {
 public:
  Filler(Connection& c, std::string* error) : m_c(c), m_error(error) {}

  // Inserts rows into a table, each a full row in column order.
  bool Insert(const std::string& table, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      std::string sql = "INSERT INTO " + table + " VALUES (";
      for (std::size_t i = 0; i < row.size(); ++i) sql += i ? ", ?" : "?";
      if (FAILED(m_hr = m_c.Execute(sql + ")", row, m_error))) {
        *m_error = table + ": " + *m_error;
        return false;
      }
    }
    return true;
  }
  HRESULT Result() const { return m_hr; }

 private:
  Connection& m_c;
  std::string* m_error;
  HRESULT m_hr = S_OK;
};

std::vector<Row> PhysLevels() {
  // ID, router, number, name, input start/end, output start/end, input protect/lock, output
  // protect/lock (1 = kept in the server), shared control, chop interval, signal type, virtual
  // crosspoints, their default input, coherent, coherent delay.
  auto level = [](int id, int router, int number, const char* name) {
    return Row{id, router, number, name, 1, kSources, 1, kDestinations, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0};
  };
  return {level(1, kVirtualRouter, 1, "VIDEO"), level(2, kEthernetRouter, 1, "AUDIO1"),
          level(3, kEthernetRouter, 2, "AUDIO2")};
}

std::vector<Row> Devices() {
  std::vector<Row> rows;
  for (int n = 1; n <= kSources; ++n) {
    rows.push_back({n, n == kBlack ? std::string("BLACK") : Numbered("SRC", n), "Source " + std::to_string(n), 1});
  }
  for (int n = 1; n <= kDestinations; ++n) {
    // The last four destinations carry video only (level set 2).
    rows.push_back({kFirstDestination + n - 1, Numbered("DST", n), "Destination " + std::to_string(n),
                    n > kDestinations - 4 ? 2 : 1});
  }
  return rows;
}

std::vector<Row> PhysConns() {
  std::vector<Row> rows;
  int id = 1;
  for (int n = 1; n <= kSources; ++n) {
    for (int level : {kVideo, kAudio1, kAudio2}) rows.push_back({id++, "", n, level, 1, n});
  }
  for (int n = 1; n <= kDestinations; ++n) {
    const int device = kFirstDestination + n - 1;
    for (int level : {kVideo, kAudio1, kAudio2}) {
      if (level == kVideo || n <= kDestinations - 4) rows.push_back({id++, "", device, level, 2, n});
    }
  }
  return rows;
}

std::vector<Row> CategoryDetails() {
  std::vector<Row> rows;
  auto add = [&rows](int category, int firstDevice, int count) {
    for (int i = 0; i < count; ++i) {
      rows.push_back({category, firstDevice + i, i + 1, 0, 0, 0, 0, 0, 0, 0, 0});
    }
  };
  add(1, 1, 8);                       // CAM: sources 1-8
  add(2, 9, 8);                       // VTR: sources 9-16
  add(3, kFirstDestination, 16);      // MON: destinations 1-16
  add(4, kFirstDestination + 16, 16); // TX: destinations 17-32
  return rows;
}

}  // namespace

HRESULT FillDemoConfiguration(Connection& c, std::string* error) {
  Filler f(c, error);
  const Variant none = Variant::Null();
  bool ok =
      f.Insert("Host", {{1, ComputerName(), "", 3}}) &&
      f.Insert("ControlPoint", {{1, 1, "", "Virtual router"}, {2, 1, "E,127.0.0.1", "Router emulator on LXEP"}}) &&
      f.Insert("Router", {{kVirtualRouter, "VIRTUAL"}, {kEthernetRouter, "LXEP"}}) &&
      f.Insert("RouterControl", {{kVirtualRouter, 1, kProtocolVirtual, "", 1}, {kEthernetRouter, 2, kProtocolLxep, "", 1}}) &&
      f.Insert("PhysLevel", PhysLevels()) &&
      f.Insert("VirtualLevel", {{kVideo, "VIDEO"}, {kAudio1, "AUD1"}, {kAudio2, "AUD2"}}) &&
      f.Insert("VirtualLevelSignalBinding", {{kVideo, 1}, {kAudio1, 1}, {kAudio2, 1}}) &&
      f.Insert("LevelSet", {{1, "STANDARD"}, {2, "VIDEO ONLY"}}) &&
      f.Insert("LevelSetDetail", {{1, kVideo, 1, 1, kBlack}, {1, kAudio1, 2, 2, kBlack},
                                  {1, kAudio2, 3, 3, kBlack}, {2, kVideo, 1, 1, kBlack}}) &&
      f.Insert("Device", Devices()) &&
      f.Insert("PhysConn", PhysConns()) &&
      f.Insert("Category", {{1, "CAM"}, {2, "VTR"}, {3, "MON"}, {4, "TX"}}) &&
      f.Insert("CategoryDetail", CategoryDetails()) &&
      f.Insert("LxUser", {{1, "ADMIN"}, {2, "OPERATOR"}}) &&
      f.Insert("Path", {{1, "\\quorvex\\ardo\\usersys\\live\\DEMO.sal", 0},
                        {2, "\\quorvex\\ardo\\usersys\\live\\DEFAULT.300", 0}}) &&
      f.Insert("Salvo", {{1, "DEMO", 1}}) &&
      f.Insert("SalvoList", {{1}}) &&
      f.Insert("SalvoListDetail", {{1, 1, 1}}) &&
      f.Insert("GUI", {{"DEFAULT", 1, 2}}) &&
      f.Insert("SysParam", {{"FAILOVER_SALVO_1_TO_2", ""},
                            {"FAILOVER_SALVO_2_TO_1", ""},
                            {"PANEL_PRESET_TIMEOUT", "30"},
                            {"SALVO_BTN_DEBOUNCE", "250"},
                            {"SALVO_BTN_TIMEOUT", "20"},
                            {"AUTO_FREESRC", "0"},
                            {"STATUS_PLACE_HOLDERS", "0"},
                            {"CLEAN_SWITCH_ON_PHYSLVLS", none},
                            {"PERSIST_VIRTUAL_XPT", "1"}});
  return ok ? S_OK : f.Result();
}

const std::string& SchemaScript(db::Backend backend, Catalog catalog) {
  const bool pg = backend == db::Backend::PostgreSql;
  if (catalog == Catalog::Control) return pg ? kSchemaPostgreSql : kSchemaSqlite;
  return pg ? kErrorMsgsPostgreSql : kErrorMsgsSqlite;
}

namespace {
// Fills a catalog made from its schema script: the demo configuration or the status texts.
HRESULT FillCatalog(Connection& c, Catalog catalog, std::string* error) {
  return catalog == Catalog::Control ? FillDemoConfiguration(c, error) : c.ExecuteScript(kErrorMsgsRows, error);
}
}  // namespace

HRESULT BuildSqliteSite(const std::string& dbDir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dbDir, ec);
  for (const char* name : {kControlCatalog, kErrorMsgsCatalog}) {
    if (std::filesystem::exists(dbDir + "/" + name + ".db")) {
      *error = dbDir + "/" + name + ".db exists already";
      return E_FAIL;
    }
  }
  for (Catalog catalog : {Catalog::Control, Catalog::ErrorMsgs}) {
    db::ConnectTarget target;
    target.backend = db::Backend::Sqlite;
    target.sqliteDir = dbDir;
    target.catalog = catalog == Catalog::Control ? kControlCatalog : kErrorMsgsCatalog;
    HRESULT hr = S_OK;
    auto c = Connection::Open(target, db::AccessMode::Create, &hr, error);
    if (!c) return hr;
    if (FAILED(hr = c->ExecuteScript(SchemaScript(db::Backend::Sqlite, catalog), error))) return hr;
    if (FAILED(hr = FillCatalog(*c, catalog, error))) return hr;
  }
  return S_OK;
}

HRESULT BuildPostgreSqlSite(const db::ConnectTarget& superuser, const Logins& logins, std::string* error) {
  HRESULT hr = S_OK;
  db::ConnectTarget admin = superuser;
  admin.catalog = "postgres";
  auto server = Connection::Open(admin, db::AccessMode::ReadWrite, &hr, error);
  if (!server) return hr;
  // CREATE DATABASE runs only outside a transaction, so one statement at a time.
  for (const char* statement : {"CREATE ROLE \"LxDataRdr\" LOGIN", "CREATE ROLE \"LxSa\" LOGIN",
                                "CREATE DATABASE control", "CREATE DATABASE \"ErrorMsgs\""}) {
    if (FAILED(hr = server->ExecuteScript(statement, error))) return hr;
  }
  // Role passwords cannot be bound in CREATE ROLE; set them through a bound setting that format() quotes.
  for (const auto& [role, password] : {std::pair{"LxDataRdr", logins.readerPassword}, {"LxSa", logins.adminPassword}}) {
    if (FAILED(hr = server->Execute(std::string("SELECT set_config('lx.pw', ?, false)"), {Variant(password)}, error)) ||
        FAILED(hr = server->ExecuteScript(std::string("DO $$ BEGIN EXECUTE format('ALTER ROLE %I PASSWORD %L', '") + role +
                                              "', current_setting('lx.pw')); END $$; RESET lx.pw;",
                                          error))) {
      return hr;
    }
  }
  for (Catalog catalog : {Catalog::Control, Catalog::ErrorMsgs}) {
    db::ConnectTarget target = superuser;
    target.catalog = catalog == Catalog::Control ? kControlCatalog : kErrorMsgsCatalog;
    auto c = Connection::Open(target, db::AccessMode::ReadWrite, &hr, error);
    if (!c) return hr;
    const std::string grants =
        "GRANT CONNECT ON DATABASE \"" + target.catalog + "\" TO \"LxDataRdr\", \"LxSa\";"
        "GRANT SELECT ON ALL TABLES IN SCHEMA public TO \"LxDataRdr\";"
        "GRANT ALL ON ALL TABLES IN SCHEMA public TO \"LxSa\";";
    if (FAILED(hr = c->ExecuteScript(SchemaScript(db::Backend::PostgreSql, catalog), error)) ||
        FAILED(hr = c->ExecuteScript(grants, error))) {
      return hr;
    }
    if (FAILED(hr = FillCatalog(*c, catalog, error))) return hr;
  }
  return S_OK;
}

}  // namespace lx::demo
