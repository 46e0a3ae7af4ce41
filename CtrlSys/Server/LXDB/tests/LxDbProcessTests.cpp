// The LXDB program on a private bus, over the demo site on SQLite and on a throw-away
// PostgreSQL server: started on demand, generic SQL, the table arrays, reloads, shut-down and
// its registration switches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <chrono>
#include <map>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "BusTestEnvironment.h"
#include "Database/testutils/TestSite.h"
#include "FakeAgent.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxCommon.h"
#include "Platform/Com/Activation.h"
#include "Platform/Registry/RegistryKey.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kControl =
    "PROVIDER=SQLOLEDB;Initial Catalog=control;User ID=LxDataRdr;Password=;Server=127.0.0.1";

// Runs LXDB with one argument; its exit code.
int RunLxdb(const std::string& argument) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(LX_LXDB_PROGRAM, LX_LXDB_PROGRAM, argument.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <class F>
bool Eventually(F condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// A process that is gone or only waits to be reaped.
bool ProcessEnded(std::int32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && line.compare(close, 3, ") Z") == 0;
}

// A type 2 array read back: level set ID -> its detail triples (virtual level, display index,
// free source) in ascending order, since rows of one level set come in no fixed order.
using Triple = std::array<std::int32_t, 3>;
std::map<std::int32_t, std::vector<Triple>> LevelSets(const std::vector<std::int32_t>& data, std::int32_t items) {
  std::map<std::int32_t, std::vector<Triple>> sets;
  std::size_t at = 0;
  for (std::int32_t i = 0; i < items && at + 2 <= data.size(); ++i) {
    std::vector<Triple>& details = sets[data[at]];
    const std::int32_t n = data[at + 1];
    at += 2;
    for (std::int32_t d = 0; d < n && at + 3 <= data.size(); ++d, at += 3) {
      details.push_back({data[at], data[at + 1], data[at + 2]});
    }
    std::sort(details.begin(), details.end());
  }
  EXPECT_EQ(data.size(), at + 2 * static_cast<std::size_t>(items));
  EXPECT_TRUE(std::all_of(data.begin() + static_cast<std::ptrdiff_t>(std::min(at, data.size())), data.end(),
                          [](std::int32_t v) { return v == 0; }));
  return sets;
}

// A type 3 array read back: device ID -> level set and its (first, third) connection values,
// sorted for the same reason.
struct Device {
  std::int32_t levelSet = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> connections;
  friend bool operator==(const Device&, const Device&) = default;
};
std::map<std::int32_t, Device> Devices(const std::vector<std::int32_t>& data) {
  std::map<std::int32_t, Device> devices;
  for (std::size_t at = 0; at + 3 <= data.size();) {
    Device& d = devices[data[at]];
    d.levelSet = data[at + 1];
    const std::int32_t m = data[at + 2];
    at += 3;
    for (std::int32_t c = 0; c < m && at + 2 <= data.size(); ++c, at += 2) d.connections.emplace_back(data[at], data[at + 1]);
    std::sort(d.connections.begin(), d.connections.end());
  }
  return devices;
}

// One private bus and install root per test, with LXDB registered and the demo site on the
// back end of the test's parameter.
class Lxdb : public ::testing::TestWithParam<lx::db::Backend> {
 protected:
  void SetUp() override {
    // Each case has a bus of its own.
    // The user-local tree (logs) must be in place before the bus starts: the servers that
    // it starts inherit its environment.
    m_userLocal = fs::temp_directory_path() / ("lxdb.userlocal." + std::to_string(getpid()));
    fs::remove_all(m_userLocal);
    setenv("LX_USERLOCAL_ROOT", m_userLocal.c_str(), 1);
    m_bus.SetUp();
    // The site's registry values and password file go into the bus's install root, which its
    // servers read.
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(GetParam(), &skip, m_bus.Root());
    if (!m_site) GTEST_SKIP() << skip;
    ASSERT_EQ(RunLxdb("/RegServer"), 0);
  }

  void TearDown() override {
    m_data = nullptr;
    if (!m_bus.Root().empty()) m_bus.TearDown();
    m_site.reset();
    fs::remove_all(m_userLocal);
  }

  ILxData* Data() {
    if (!m_data) {
      EXPECT_EQ(Create(m_data.PutVoid()), S_OK);
    }
    return m_data.Get();
  }
  static HRESULT Create(void** ppv, const IID& iid = ILxData::kIid) {
    return CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, iid, ppv);
  }

  // Writes to the control catalog as its owner.
  void Execute(const std::string& sql) {
    std::string error;
    ASSERT_EQ(m_site->OpenOwner()->Execute(sql, {}, &error), S_OK) << error;
  }

  // Takes the read-only login's access to the control catalog away, or gives it back.
  void SetCatalogReachable(bool reachable) {
    if (GetParam() == lx::db::Backend::Sqlite) {
      const std::string file = m_site->SqliteDir() + "/control.db";
      fs::rename(reachable ? file + ".away" : file, reachable ? file : file + ".away");
    } else {
      Execute(std::string("ALTER ROLE \"LxDataRdr\" ") + (reachable ? "LOGIN" : "NOLOGIN"));
    }
  }

  // The server's log file so far (flushed through the server's component interface).
  std::string ServerLog() {
    ComPtr<ILxComponent3Itf> component;
    if (m_data && SUCCEEDED(m_data->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()))) {
      LxStatus status = sLxSuccess;
      component->FlushLocalLogFileBuffer(&status);
    }
    std::ifstream in(m_userLocal / "logs" / "LxDB.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The process ID of the server behind Data().
  std::int32_t ServerPid() {
    ComPtr<ILxComponent3Itf> component;
    LxComponentData state;
    LxStatus status = sLxSuccess;
    if (FAILED(Data()->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid())) ||
        FAILED(component->GetComponentData(&state, &status))) {
      return 0;
    }
    return state.lProcessID;
  }

  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  std::vector<std::int32_t> Table(std::int32_t type, std::int32_t expectedItems,
                                  std::vector<std::string>* names = nullptr) {
    std::vector<std::int32_t> data;
    std::vector<std::string> ownNames;
    std::int32_t items = 0;
    EXPECT_EQ(Data()->GetDatabaseTable(type, &data, names ? names : &ownNames, &items), S_OK) << type;
    EXPECT_EQ(items, expectedItems) << type;
    return data;
  }

  lx::bus::testing::BusTestEnvironment m_bus;
  fs::path m_userLocal;
  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  ComPtr<ILxData> m_data;
};

TEST_P(Lxdb, GenericSqlAnswersOnAReadOnlyConnectionOfItsOwn) {
  ComPtr<ILxComponent3Itf> component;
  ASSERT_EQ(Data()->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()), S_OK);
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(component->SetLocalLogMode(llmLxDebug, &status), S_OK);
  ResultTable rows;
  ASSERT_EQ(Data()->DoGenericSQL(kControl, "SELECT Device_ID, Device_Mnemonic FROM Device WHERE Device_ID <= 2 "
                                           "ORDER BY Device_ID", &rows), S_OK);
  ASSERT_EQ(rows.ColumnCount(), 2u);
  ASSERT_EQ(rows.RowCount(), 2u);
  EXPECT_EQ(rows.At(0, 1), Variant(2));
  EXPECT_EQ(rows.At(1, 0), Variant("SRC01"));

  ASSERT_EQ(Data()->DoGenericSQL(kControl, "Exec LX_SysParamByName 'PANEL_PRESET_TIMEOUT'", &rows), S_OK);
  EXPECT_EQ(rows.At(0, 0), Variant("30"));

  EXPECT_EQ(Data()->DoGenericSQL(kControl, "SELECT Device_ID FROM Device WHERE Device_ID = 999", &rows),
            E_NOCURRENTRECORD);
  const HRESULT bad = Data()->DoGenericSQL(kControl, "SELECT Nonsense FROM Device", &rows);
  EXPECT_TRUE(FAILED(bad) && bad != E_NOCURRENTRECORD);
  // The caller's SQL runs read-only, whatever it says.
  EXPECT_TRUE(FAILED(Data()->DoGenericSQL(kControl, "DELETE FROM Device", &rows)));
  EXPECT_TRUE(FAILED(Data()->DoGenericSQL("", "SELECT Device_ID FROM Device", &rows)));
  ASSERT_EQ(Data()->DoGenericSQL(kControl, "SELECT Device_ID FROM Device", &rows), S_OK);
  EXPECT_EQ(rows.RowCount(), 64u);

  const std::string log = ServerLog();
  EXPECT_THAT(log, HasSubstr("DoGenericSQL request 'SELECT Device_ID FROM Device WHERE Device_ID = 999' returned an "
                             "empty record set."));
  char failed[64];
  std::snprintf(failed, sizeof failed, "' failed, hr=0x%08x.", static_cast<unsigned>(bad));
  EXPECT_THAT(log, HasSubstr(std::string("DoGenericSQL request 'SELECT Nonsense FROM Device") + failed));
  EXPECT_THAT(log, Not(HasSubstr("DoGenericSQL request 'SELECT Device_ID FROM Device'")));
}

TEST_P(Lxdb, TableTypesGiveTheDemoConfiguration) {
  std::vector<std::string> names;
  EXPECT_THAT(Table(1, 3, &names), ElementsAre(1, 2, 3));
  EXPECT_THAT(names, ElementsAre("VIDEO", "AUD1", "AUD2"));
  // Level set 1: three levels, set 2: video only; source 32 (BLACK) is every level's free source.
  const std::vector<std::int32_t> levelSets = Table(2, 2);
  EXPECT_EQ(levelSets.size(), 20u);
  EXPECT_THAT(LevelSets(levelSets, 2),
              ElementsAre(std::pair{1, std::vector<Triple>{{1, 1, 32}, {2, 2, 32}, {3, 3, 32}}},
                          std::pair{2, std::vector<Triple>{{1, 1, 32}}}));
  const auto devices = Devices(Table(3, 64, &names));
  ASSERT_EQ(devices.size(), 64u);
  EXPECT_EQ(names.front(), "SRC01");
  EXPECT_EQ(names.back(), "DST32");
  // (virtual level, port) pairs: source 1 on the three levels at port 1, the last destination
  // on video only.
  EXPECT_EQ(devices.at(1), (Device{1, {{1, 1}, {2, 1}, {3, 1}}}));
  EXPECT_EQ(devices.at(64), (Device{2, {{1, 32}}}));
  EXPECT_THAT(Table(4, 4, &names), ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(names, ElementsAre("CAM", "VTR", "MON", "TX"));
  EXPECT_TRUE(Table(5, 0).empty());

  std::vector<std::int32_t> data;
  std::int32_t items = 0;
  for (std::int32_t type : {0, 6}) {
    EXPECT_EQ(Data()->GetDatabaseTable(type, &data, &names, &items), E_FAIL);
    EXPECT_EQ(items, -25);
  }
}

TEST_P(Lxdb, ReloadKeepsWideValuesAndTheLastGoodTables) {
  ASSERT_EQ(Table(4, 4).size(), 4u);
  // Values beyond 16 bits: a virtual level, a device and a port.
  Execute("INSERT INTO VirtualLevel VALUES (70000, 'WIDE')");
  Execute("INSERT INTO LevelSetDetail VALUES (2, 70000, 1, 2, 32)");
  Execute("INSERT INTO Device VALUES (100000, 'FAR', 'Far device', 2)");
  Execute("INSERT INTO PhysConn VALUES (9000, '', 100000, 70000, 1, 40000)");
  std::int32_t status = -1;
  ASSERT_EQ(Data()->ReInitializeDB(&status), S_OK);
  EXPECT_EQ(status, 0);
  EXPECT_THAT(Table(1, 4), ElementsAre(1, 2, 3, 70000));
  EXPECT_EQ(LevelSets(Table(2, 2), 2).at(2), (std::vector<Triple>{{1, 1, 32}, {70000, 2, 32}}));
  const auto devices = Devices(Table(3, 65));
  EXPECT_EQ(devices.at(100000), (Device{2, {{70000, 40000}}}));

  SetCatalogReachable(false);
  ASSERT_EQ(Data()->ReInitializeDB(&status), S_OK);
  EXPECT_EQ(status, 1002);
  EXPECT_EQ(Devices(Table(3, 65)), devices);  // the last good tables stay in service
  SetCatalogReachable(true);
  ASSERT_EQ(Data()->ReInitializeDB(&status), S_OK);
  EXPECT_EQ(status, 0);
  EXPECT_THAT(ServerLog(), HasSubstr("Unable to open ADO connection to Control Database"));
}

TEST_P(Lxdb, ConcurrentClientsDuringReloads) {
  ASSERT_TRUE(Data());
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&, t] {
      ComPtr<ILxData> data;
      if (FAILED(Create(data.PutVoid()))) {
        ++failures;
        return;
      }
      for (int i = 0; i < 20; ++i) {
        std::vector<std::int32_t> table;
        std::vector<std::string> names;
        std::int32_t items = 0;
        ResultTable rows;
        std::int32_t status = -1;
        if (data->GetDatabaseTable(3, &table, &names, &items) != S_OK || items != 64 || names.size() != 64 ||
            data->DoGenericSQL(kControl, "SELECT Device_ID FROM Device WHERE Device_ID = " + std::to_string(t + 1),
                               &rows) != S_OK ||
            rows.At(0, 0) != Variant(t + 1) || (i % 5 == 0 && (data->ReInitializeDB(&status) != S_OK || status != 0))) {
          ++failures;
        }
      }
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(failures, 0);
}

TEST_P(Lxdb, ObjectsShareOneStartUpAndComponentState) {
  ASSERT_TRUE(Data());
  ComPtr<ILxData> second;
  ASSERT_EQ(Create(second.PutVoid()), S_OK);
  std::vector<std::int32_t> data;
  std::vector<std::string> names;
  std::int32_t items = 0;
  EXPECT_EQ(second->GetDatabaseTable(4, &data, &names, &items), S_OK);
  EXPECT_EQ(items, 4);
  EXPECT_EQ(Count(ServerLog(), "***** Starting LxDB *****"), 1u);

  ComPtr<ILxMajorComponentItf> major;
  ASSERT_EQ(second->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()), S_OK);
  for (int i = 0; i < 2; ++i) {
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(major->Initialize(Data(), 7, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
  }
  ComPtr<ILxComponent3Itf> component;
  ASSERT_EQ(second->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()), S_OK);
  LxComponentData state;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(component->GetComponentData(&state, &status), S_OK);
  EXPECT_EQ(state.eHealthState, chsLxOK);
  EXPECT_EQ(state.lProcessID, ServerPid());  // the server that the first creation started
  EXPECT_NE(state.lProcessID, static_cast<std::int32_t>(getpid()));
  std::int32_t count = 5;
  std::vector<ComPtr<ILxComponent3Itf>> parts;
  EXPECT_EQ(component->GetComponentPtrs(&count, &parts, &status), E_NOTIMPL);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(status, sLxFeatureNotSupported);
  ComPtr<ILxComponent3Itf> peer;
  EXPECT_EQ(component->GetPeerComponent(peer.Put(), &status), E_NOTIMPL);
  EXPECT_EQ(status, sLxFeatureNotSupported);
  EXPECT_EQ(component->GoStandby(&status), S_OK) << "the refusal is in the status";
  EXPECT_EQ(status, sLxFeatureNotSupported);
  EXPECT_EQ(Data()->ReturnErr(sLxSuccess), E_NOTIMPL);
}

TEST_P(Lxdb, ShutdownEndsTheServerAndANewCreationStartsAnother) {
  const std::int32_t pid = ServerPid();
  ASSERT_NE(pid, 0);
  ComPtr<ILxMajorComponentItf> major;
  ASSERT_EQ(Data()->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()), S_OK);
  ASSERT_EQ(major->Shutdown(), S_OK);
  EXPECT_TRUE(Eventually([&] { return ProcessEnded(pid); }));
  std::vector<std::int32_t> data;
  std::vector<std::string> names;
  std::int32_t items = 0;
  EXPECT_EQ(Data()->GetDatabaseTable(4, &data, &names, &items), RPC_S_SERVER_UNAVAILABLE);
  m_data = nullptr;
  EXPECT_THAT(ServerLog(), HasSubstr("Stopping LxDB"));
  ASSERT_EQ(Data()->GetDatabaseTable(4, &data, &names, &items), S_OK);
  EXPECT_EQ(items, 4);
  EXPECT_NE(ServerPid(), pid);
}

// The host agent hangs (stopped, not gone) while the server stops: the server's keep-alive
// registration is then inside a call to the agent that waits out the bus's time-out, and is left
// to it. The server still ends within its stop's time, and cleanly: the launcher fails the test
// on the server's sanitizer reports and on its death by a signal.
TEST_P(Lxdb, ShutdownWhileTheHostAgentHangsEndsTheServerInTime) {
  using lx::testing::FakeAgent;
  ASSERT_EQ(FakeAgent::Install(LX_FAKE_AGENT_PROGRAM), S_OK);
  const std::int32_t pid = ServerPid();
  ASSERT_NE(pid, 0);
  std::int32_t agent = 0;
  ASSERT_TRUE(Eventually([&] {
    for (const auto& call : FakeAgent::Journal()) {
      if (call.method == "Register" && call.processId == pid) agent = call.agentPid;
    }
    return agent != 0;
  })) << "the server did not register with the agent";
  ASSERT_EQ(::kill(agent, SIGSTOP), 0);
  struct Resume {
    std::int32_t pid;
    ~Resume() { ::kill(pid, SIGCONT); }
  } resume{agent};
  // The next registration, about a keep-alive period on, is then in the call.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  ComPtr<ILxMajorComponentItf> major;
  ASSERT_EQ(Data()->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()), S_OK);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(major->Shutdown(), S_OK);
  EXPECT_TRUE(Eventually([&] { return ProcessEnded(pid); }));
  // Half a second for the stop, at most the keep-alive's wait for its thread, and the exit.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(6));
  m_data = nullptr;
}

TEST_P(Lxdb, EmbeddingServesAndShutdownEndsWithExitCodeZero) {
  // Started as COM starts a server, by hand: without the service file nothing else is started.
  fs::remove(m_bus.Root() + "/share/dbus-1/services/com.quorvex.LXDB.service");
  const pid_t server = fork();
  if (server == 0) {
    execl(LX_LXDB_PROGRAM, LX_LXDB_PROGRAM, "-Embedding", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(Eventually([&] { return SUCCEEDED(Create(m_data.PutVoid())); }));
  EXPECT_EQ(ServerPid(), server);
  ComPtr<ILxMajorComponentItf> major;
  ASSERT_EQ(Data()->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()), S_OK);
  ASSERT_EQ(major->Shutdown(), S_OK);
  int status = -1;
  EXPECT_TRUE(Eventually([&] { return waitpid(server, &status, WNOHANG) == server; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_P(Lxdb, StartUpWithoutADatabaseFailsTheCreation) {
  SetCatalogReachable(false);
  ComPtr<ILxData> data;
  EXPECT_TRUE(FAILED(Create(data.PutVoid())));
  EXPECT_FALSE(data);
  EXPECT_TRUE(Eventually([&] { return ServerLog().find("Stopping LxDB") != std::string::npos; }));
  const std::string log = ServerLog();
  EXPECT_THAT(log, HasSubstr("Unable to open ADO connection to Control Database"));
  EXPECT_THAT(log, HasSubstr("Error in initializing LxDB"));
}

TEST(LxdbRegistration, SwitchesWriteAndRemoveTheRegistration) {
  lx::bus::testing::BusTestEnvironment bus;
  bus.SetUp();
  const std::string localServer = "CLSID\\" + GuidToString(CLSID_LxData) + "\\LocalServer32";
  const std::string appId = GuidToString(kLxDataClass.appId);
  auto has = [](const std::string& key) { return static_cast<bool>(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, key)); };
  const std::string serviceFile = bus.Root() + "/share/dbus-1/services/com.quorvex.LXDB.service";
  struct Case {
    const char* argument;
    bool registered;
  } cases[] = {{"-RegServer", true}, {"/UnregServer", false}, {"/regserver", true}, {"-unregserver", false}};
  for (const Case& k : cases) {
    EXPECT_EQ(RunLxdb(k.argument), 0) << k.argument;
    EXPECT_EQ(has(localServer), k.registered) << k.argument;
    EXPECT_EQ(has("AppID\\" + appId), k.registered) << k.argument;
    EXPECT_EQ(has("AppID\\LXDB"), k.registered) << k.argument;
    EXPECT_EQ(fs::exists(serviceFile), k.registered) << k.argument;
    if (k.registered) {
      EXPECT_EQ(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "AppID\\" + appId).ReadString(""), std::optional<std::string>("LxDB"));
      EXPECT_EQ(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "AppID\\LXDB").ReadString("AppID"), std::optional<std::string>(appId));
    }
  }
  EXPECT_TRUE(has("AppID"));  // the parent key stays
  ComPtr<ILxData> data;
  EXPECT_EQ(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, ILxData::kIid, data.PutVoid()),
            REGDB_E_CLASSNOTREG);
  bus.TearDown();
}

INSTANTIATE_TEST_SUITE_P(Backends, Lxdb, ::testing::Values(lx::db::Backend::Sqlite, lx::db::Backend::PostgreSql),
                         [](const auto& info) { return info.param == lx::db::Backend::Sqlite ? "Sqlite" : "PostgreSql"; });

}  // namespace
