// What root's setup reads from the services account, its registry and its catalog, chooses
// nothing root enacts (the firewall, the database server it logs into, the ports it opens) and
// never holds root up; what root trusts lies where only root writes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "../../../SNMP/agent/Frame/AgentSettings.h"
#include "CommandLine.h"
#include "Platform/Db/Db.h"
#include "Platform/Db/testutils/PgTestServer.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "RegistryAccess.h"
#include "SetupFixture.h"
#include "SetupRun.h"
#include "SuperuserPassword.h"

namespace lx::setup::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRulesFile = "etc/nftables.d/lx4000.nft";
constexpr const char* kBootRulesFile = "etc/nftables.conf";
constexpr const char* kFirewallRecordFile = "opt/quorvex/ardo/setup/Firewall";

class WhatTheAccountWrites : public ScratchRoot {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the services account forges, root runs the steps";
    ScratchRoot::SetUp();
  }
  int Install(std::vector<std::string> arguments) {
    arguments.push_back("--root=" + options.root.string());
    return RunInstallation(ParseCommandLine(arguments));
  }
  void ExpectReaderLoginOf(const std::string& logins);
  // The registry's values as the services account sees them: `key`'s names.
  std::vector<std::string> NamesOf(const char* key) {
    SetupLog log(InstallLogPath(options));
    UseRootRegistry(SetupContext{options, log});
    return RegistryKey::Open(HKEY_LOCAL_MACHINE, key).ValueNames();
  }
  // Writes the values as the services account would, in its own registry.
  void Forge(const std::vector<ConfigName>& names, const std::function<LONG(const RegistryKey&, const std::string&)>& write) {
    AsServicesAccount([&] {
      SetupLog log{fs::path()};
      UseRootRegistry(SetupContext{options, log});
      for (const ConfigName& n : names) {
        const RegistryKey key = RegistryKey::Create(HKEY_LOCAL_MACHINE, n.key);
        key.DeleteValue(n.name);
        if (write(key, n.name) != ERROR_SUCCESS) return false;
      }
      return true;
    });
  }
};

// A TCP server on 127.0.0.1 that root must never reach: the database server the account could
// name.
struct ServerOfTheAccount {
  ServerOfTheAccount() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd, 16), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size), 0);
    port = ntohs(a.sin_port);
  }
  ~ServerOfTheAccount() { ::close(fd); }
  bool Reached() const {
    const int peer = ::accept(fd, nullptr, nullptr);
    if (peer >= 0) ::close(peer);
    return peer >= 0;
  }
  int fd = -1;
  std::uint32_t port = 0;
};

// Every value root's setup reads from the registry by name (AccountValues(), which that reading
// enforces), every value the installation wrote there, and those earlier setups took root's
// choices from, forged as the account would: each a number (a flag's "on", a port root's
// services own, a server's port of the account's), then each a text (a back end, a server, an
// interface of this host, a flag). Root's firewall file, its records, the rules loaded at boot and
// the database it works on stay as they were without them, and root reaches no server the account
// names.
TEST_F(WhatTheAccountWrites, NoValueTheServicesAccountWritesChoosesWhatRootEnacts) {
  ASSERT_EQ(Install({"/cu", "/i", "/k", "/f", "/w", "/db"}), 0);
  Write(kBootRulesFile, "#!/usr/sbin/nft -f\n\nflush ruleset\n");
  ASSERT_EQ(Install({"/w", "/db"}), 0);
  const std::string rules = Read(kRulesFile);
  const std::string record = Read(kFirewallRecordFile);
  ASSERT_FALSE(rules.empty());
  ASSERT_EQ(record, "interface=ctrlnet\nload=no\npanel-server-port=9195\nprobel-ports=\nsnmp-port=7700\n");

  std::set<std::pair<std::string, std::string>> names;
  for (const AccountValue& v : lx::setup::AccountValues()) names.emplace(v.key, v.name);
  for (const char* key : {kCtrlSysConfigKey, snmp::kSettingsKey}) {
    for (const std::string& name : NamesOf(key)) names.emplace(key, name);
  }
  for (const char* name : {"LoadFirewall", "ControlInterface", "DbBackend", "DbServer", "DbPort", "DbSuperuser"}) {
    names.emplace(kCtrlSysConfigKey, name);
  }
  std::vector<ConfigName> forged;
  for (const auto& [key, name] : names) forged.push_back({key, name});
  ASSERT_GT(forged.size(), 20u);

  ServerOfTheAccount server;
  struct Round {
    std::string what;
    std::optional<std::uint32_t> number;
    std::string text;
  };
  std::vector<Round> rounds;
  for (std::uint32_t n : {1u, 22u, server.port}) rounds.push_back({"every value " + std::to_string(n), n, ""});
  for (const char* t : {"postgresql", "127.0.0.1", "lo", "yes"}) rounds.push_back({std::string("every value ") + t, {}, t});
  for (const Round& r : rounds) {
    SCOPED_TRACE(r.what);
    Forge(forged, [&r](const RegistryKey& key, const std::string& name) {
      return r.number ? key.WriteDword(name, *r.number) : key.WriteString(name, r.text);
    });
    fs::remove(Path(kInstallLog));
    ASSERT_EQ(Install({"/w", "/db"}), 0) << Read(kInstallLog);
    // The account's own programs listen where it says, but the firewall opens root's ports
    // only: each port the account asks for is named with the command that would open it.
    EXPECT_EQ(Read(kRulesFile), rules);
    if (r.number) {
      for (const char* option : {"--snmp-port=", "--panel-server-port="}) {
        EXPECT_NE(Read(kInstallLog).find(std::string("confirm it as root: LX4000Se /w ") + option + std::to_string(*r.number)),
                  std::string::npos)
            << Read(kInstallLog);
      }
    }
    EXPECT_EQ(Read(kFirewallRecordFile), record);
    EXPECT_EQ(Read(kBootRulesFile), "#!/usr/sbin/nft -f\n\nflush ruleset\n");
    EXPECT_EQ(Read("opt/quorvex/ardo/setup/Database"), "backend=sqlite\n") << "the database is root's choice";
    EXPECT_FALSE(server.Reached()) << "root reached a server the account named";
  }
}

// The control catalog is the account's: it may make reading it endless (its App table replaced by
// a recursive view). The firewall step reads it through a child of the account, which is killed
// at the limit; the step fails with a line that says so, and the rules stay as they were.
TEST_F(WhatTheAccountWrites, AnEndlessCatalogHoldsRootUpNoLongerThanTheLimit) {
  ASSERT_EQ(Install({"/cu", "/i", "/k", "/db", "--demo-configuration"}), 0);
  ASSERT_EQ(Install({"/w", "--probel-ports=10008"}), 0);
  const std::string rules = Read(kRulesFile);
  ASSERT_NE(rules.find("Probel interface"), std::string::npos) << rules;
  const std::string catalog = Path("opt/quorvex/ardo/db").string();
  AsServicesAccount([&] {
    db::ConnectTarget target;
    target.sqliteDir = catalog;
    target.catalog = "control";
    HRESULT hr = S_OK;
    std::string error;
    const auto connection = db::Connection::Open(target, db::AccessMode::ReadWrite, &hr, &error);
    return connection && SUCCEEDED(connection->ExecuteScript(
                             "ALTER TABLE App RENAME TO AppBefore;"
                             "CREATE VIEW App AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                             "SELECT i AS App_Type, i AS App_ControlPoint FROM n;",
                             &error));
  });
  options.catalogReadLimit = std::chrono::seconds(2);
  fs::remove(Path(kInstallLog));
  const auto started = std::chrono::steady_clock::now();
  int failures = 0;
  EXPECT_FALSE(RunStep(WriteFirewallRules, &failures));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_EQ(failures, 1) << Read(kInstallLog);
  EXPECT_NE(Read(kInstallLog).find("[FAILURE] - The work done as " LX_SETUP_SERVICE_USER " did not end within 2 s"),
            std::string::npos)
      << Read(kInstallLog);
  EXPECT_EQ(Read(kRulesFile), rules);
}

// The records root trusts are refused, and unused, in a folder others than root may write: one of
// root's that its group or every account may write too.
TEST_F(WhatTheAccountWrites, RecordsInAFolderOthersMayWriteAreRefused) {
  for (const fs::perms mode : {fs::perms(0775), fs::perms(0757), fs::perms(01777)}) {
    SCOPED_TRACE(std::to_string(static_cast<unsigned>(mode)));
    TearDown();
    SetUp();
    Write("opt/quorvex/ardo/lib/systemd/system/LxAgent.service", "[Service]\nExecStart=/bin/true\n");
    ASSERT_EQ(Install({"/cu", "/i", "/w", "--control-interface=lo"}), 0);
    fs::permissions(Path("opt/quorvex/ardo/setup"), mode);
    const std::string rules = Read(kRulesFile);
    int failures = 0;
    EXPECT_FALSE(RunStep(WriteFirewallRules, &failures));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(Read(kRulesFile), rules);
    EXPECT_FALSE(RunStep(LinkUnits, &failures));
    EXPECT_GE(failures, 1);
    EXPECT_FALSE(fs::exists(Path("etc/systemd/system/multi-user.target.wants/LxAgent.service")));
  }
}

// The read-only login of the logins file `logins`, and nothing else, in the account's file of the
// catalogs' folder, which the operators' group reads (the folder gives it the group) and no one
// else.
void WhatTheAccountWrites::ExpectReaderLoginOf(const std::string& logins) {
  const std::size_t at = logins.find("\nLxDataRdr=");
  ASSERT_NE(at, std::string::npos) << logins;
  const std::string line = logins.substr(at + 1, logins.find('\n', at + 1) - at);
  const std::string text = Read("opt/quorvex/ardo/db/dblogins.reader");
  EXPECT_NE(text.find("\n" + line), std::string::npos) << text;
  EXPECT_EQ(text.find("LxSa"), std::string::npos) << text;
  const gid_t operators = GroupId("ArdoOperators");
  struct stat st {};
  ASSERT_EQ(::lstat(Path("opt/quorvex/ardo/db/dblogins.reader").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, AccountIds(LX_SETUP_SERVICE_USER).first);
  EXPECT_EQ(st.st_gid, operators);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::lstat(Path("opt/quorvex/ardo/db").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, operators);
  EXPECT_EQ(st.st_mode & 07777, 02750u);
}

// The logins' file lies in the services account's etc/: a child of that account writes it, root
// writes nothing there. Taken away by the account, it is made again by the account's child (the
// logins get new passwords); where that child may not write (a folder of another account's, where
// root could), the step fails with the reason and no file is there.
TEST_F(WhatTheAccountWrites, TheLoginsFileIsWrittenByTheAccountNeverByRoot) {
  std::string skip, error;
  const auto server = db::test::PgTestServer::Start(&skip, &error);
  if (!server && !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(server) << error;
  ASSERT_EQ(Install({"/cu", "/i", "/k"}), 0);
  const db::ConnectTarget superuser = server->Superuser("postgres");
  options.postgresql = true;
  options.dbServer = superuser.server;
  options.dbPort = superuser.port;
  options.dbSuperuser = superuser.login;
  const auto [uid, gid] = AccountIds(LX_SETUP_SERVICE_USER);
  const std::string etc = Path("opt/quorvex/ardo/etc").string();
  const std::string logins = etc + "/dblogins";
  const auto owner = [&logins] {
    struct stat st {};
    return ::lstat(logins.c_str(), &st) == 0 ? std::optional<std::pair<uid_t, unsigned>>({st.st_uid, st.st_mode & 07777})
                                             : std::nullopt;
  };
  ASSERT_TRUE(RunStep(CreateDatabases));
  EXPECT_EQ(owner(), std::make_optional(std::make_pair(uid, 0600u)));
  const std::string before = Read("opt/quorvex/ardo/etc/dblogins");
  ExpectReaderLoginOf(before);
  // An installation made before the read-only login had a file of its own gets it at the next run.
  const std::string reader = Path("opt/quorvex/ardo/db/dblogins.reader").string();
  AsServicesAccount([&] { return ::unlink(reader.c_str()) == 0; });
  ASSERT_TRUE(RunStep(CreateDatabases));
  ExpectReaderLoginOf(before);
  // A folder the account's child may not write in (another account's), where root could.
  AsServicesAccount([&] { return ::unlink(logins.c_str()) == 0; });
  ASSERT_EQ(::chown(etc.c_str(), 4321, 4321), 0);
  fs::remove(Path(kInstallLog));
  int failures = 0;
  EXPECT_FALSE(RunStep(CreateDatabases, &failures));
  EXPECT_EQ(failures, 1) << Read(kInstallLog);
  EXPECT_NE(Read(kInstallLog).find("[FAILURE] - Unable to create " + etc), std::string::npos) << Read(kInstallLog);
  EXPECT_EQ(owner(), std::nullopt) << "root wrote the account's file";
  ASSERT_EQ(::chown(etc.c_str(), uid, gid), 0);
  ASSERT_TRUE(RunStep(CreateDatabases));
  EXPECT_EQ(owner(), std::make_optional(std::make_pair(uid, 0600u)));
  EXPECT_NE(Read("opt/quorvex/ardo/etc/dblogins"), before) << "new passwords, which only the account's file holds";
  ExpectReaderLoginOf(Read("opt/quorvex/ardo/etc/dblogins"));
}

// An installation made before the database chosen was kept in root's records: root's own files
// settle it (the server a superuser's password is kept for, else SQLite) where the registry of the
// account says the same. Where it says otherwise, the site's catalogs may be where root's files
// do not say, so the step changes nothing (no catalog made, on the server or as a file, no value
// of the registry written, no record), says so with the commands that settle it, and the one it
// names settles it.
TEST_F(WhatTheAccountWrites, AnInstallationWithoutTheDatabaseRecordKeepsItsCatalogsOrChangesNothing) {
  std::string skip, error;
  const auto server = db::test::PgTestServer::Start(&skip, &error);
  if (!server && !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(server) << error;
  const db::ConnectTarget superuser = server->Superuser("postgres");
  const std::string port = std::to_string(superuser.port);
  const auto catalogs = [&superuser] {
    HRESULT hr = S_OK;
    std::string error;
    ResultTable rows;
    const auto connection = db::Connection::Open(superuser, db::AccessMode::ReadOnly, &hr, &error);
    EXPECT_TRUE(connection) << error;
    if (connection) {
      EXPECT_TRUE(SUCCEEDED(connection->Query("SELECT datname FROM pg_database ORDER BY 1", &rows, &error))) << error;
    }
    std::string names;
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
      std::string name;
      if (rows.At(0, row).ToText(name)) names += name + " ";
    }
    return names;
  };
  enum class Outcome { Sqlite, TheKeptServer, Refused };
  struct Case {
    const char* what;
    const char* backend;  // the registry's DbBackend; none for null
    std::string server;   // its DbServer (DbSuperuser the test server's), none for ""
    int port;             // its DbPort, for a server
    bool kept;            // a superuser's password kept for the test server
    Outcome outcome;
    std::string settledBy;  // for a refusal: the command its line names that the test runs
  };
  const std::string other = "127.0.0.2";
  const int moved = superuser.port == 65535 ? 1024 : superuser.port + 1;
  const Case cases[] = {
      {"no back end", nullptr, "", 0, false, Outcome::Sqlite, ""},
      {"sqlite", "sqlite", "", 0, false, Outcome::Sqlite, ""},
      {"postgresql, the kept password's server", "postgresql", superuser.server, superuser.port, true,
       Outcome::TheKeptServer, ""},
      {"postgresql, no password kept", "postgresql", superuser.server, superuser.port, false, Outcome::Refused,
       "/db --postgresql --db-server=" + superuser.server + " --db-port=" + port + " --db-superuser=" + superuser.login},
      {"sqlite, a password kept", "sqlite", "", 0, true, Outcome::Refused, "/db --sqlite"},
      {"postgresql on another server than the kept password's", "postgresql", other, superuser.port, true,
       Outcome::Refused, "/db --sqlite"},
      {"postgresql on the kept password's server at another port", "postgresql", superuser.server, moved, true,
       Outcome::Refused, "/db --sqlite"},
      {"a back end of none of these", "odbc", "", 0, false, Outcome::Refused, "/db --sqlite"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TearDown();
    SetUp();
    ASSERT_EQ(Install({"/cu", "/i", "/k"}), 0);
    Forge({{kCtrlSysConfigKey, "DbBackend"},
           {kCtrlSysConfigKey, "DbServer"},
           {kCtrlSysConfigKey, "DbPort"},
           {kCtrlSysConfigKey, "DbSuperuser"}},
          [&k, &superuser](const RegistryKey& key, const std::string& name) {
            if (name == "DbBackend") return k.backend ? key.WriteString(name, k.backend) : LONG(ERROR_SUCCESS);
            if (k.server.empty()) return LONG(ERROR_SUCCESS);
            if (name == "DbSuperuser") return key.WriteString(name, superuser.login);
            return name == "DbServer" ? key.WriteString(name, k.server)
                                      : key.WriteDword(name, static_cast<std::uint32_t>(k.port));
          });
    if (k.kept) {
      SetupLog log(InstallLogPath(options));
      SetupContext c{options, log};
      c.options.dbServer = superuser.server;
      c.options.dbPort = superuser.port;
      c.options.dbSuperuser = superuser.login;
      ScopedVariable given("PGPASSWORD", "kept");
      ASSERT_TRUE(KeepSuperuserPassword(c, c.options));
    }
    const std::string registry = Read("opt/quorvex/ardo/etc/HKLM.reg");
    const std::string onTheServer = catalogs();
    fs::remove(Path(kInstallLog));
    const int rc = Install({"/db"});
    const std::string log = Read(kInstallLog);
    const std::string record = Read("opt/quorvex/ardo/setup/Database");
    switch (k.outcome) {
      case Outcome::Sqlite:
        EXPECT_EQ(rc, 0) << log;
        EXPECT_EQ(record, "backend=sqlite\n");
        EXPECT_TRUE(fs::exists(Path("opt/quorvex/ardo/db/control.db")));
        break;
      case Outcome::TheKeptServer:
        EXPECT_EQ(rc, 0) << log;
        EXPECT_NE(record.find("backend=postgresql\n"), std::string::npos) << record;
        EXPECT_NE(record.find("server=" + superuser.server + "\n"), std::string::npos) << record;
        EXPECT_FALSE(fs::exists(Path("opt/quorvex/ardo/db/control.db")));
        break;
      case Outcome::Refused: {
        EXPECT_EQ(rc, 1) << log;
        EXPECT_EQ(record, "") << "nothing is recorded";
        EXPECT_EQ(Read("opt/quorvex/ardo/etc/HKLM.reg"), registry) << "nothing is written in the registry";
        EXPECT_FALSE(fs::exists(Path("opt/quorvex/ardo/db/control.db")));
        EXPECT_EQ(catalogs(), onTheServer) << "no catalog is made on the server";
        const auto at = log.find("[FAILURE] - The database this installation uses is not in its records");
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find("[FAILURE] - ", at + 1), std::string::npos) << log;
        EXPECT_NE(log.find("`LX4000Se /db --sqlite`"), std::string::npos) << log;
        EXPECT_NE(log.find("`LX4000Se " + k.settledBy + "`"), std::string::npos) << log;
        std::vector<std::string> command;
        std::istringstream words(k.settledBy);
        for (std::string word; words >> word;) command.push_back(word);
        ASSERT_EQ(Install(command), 0) << Read(kInstallLog);
        const bool sqlite = k.settledBy == "/db --sqlite";
        EXPECT_EQ(Read("opt/quorvex/ardo/setup/Database").find(sqlite ? "backend=sqlite" : "backend=postgresql"), 0u);
        EXPECT_NE(Read("opt/quorvex/ardo/etc/HKLM.reg").find(sqlite ? "=\"sqlite\"" : "=\"postgresql\""), std::string::npos);
        ASSERT_EQ(Install({"/db"}), 0) << "settled for the later runs (an upgrade): " << Read(kInstallLog);
        break;
      }
    }
  }
}

}  // namespace
}  // namespace lx::setup::test
