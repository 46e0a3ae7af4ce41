// The installation steps against a scratch root: what each makes, that a second run changes
// nothing, and that a failure is reported as one.
#include <sys/stat.h>
#include <unistd.h>

#include "CommandLine.h"
#include "HostFiles.h"
#include "Platform/Db/testutils/PgTestServer.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/ChildProcess.h"
#include "../../SNMP/agent/Frame/AgentSettings.h"
#include "../LxRun/ControllerSite.h"
#include "RegistryAccess.h"
#include "SetupRun.h"
#include "SetupFixture.h"
#include "SuperuserPassword.h"

namespace lx::setup::test {
namespace {

namespace fs = std::filesystem;

using SetupAccounts = ScratchRoot;
using Clock = std::chrono::steady_clock;

TEST_F(SetupAccounts, AreSystemAccountsWithoutLoginAndASecondRunChangesNothing) {
  ASSERT_TRUE(RunStep(CreateAccounts));
  const std::string passwd = Read("etc/passwd");
  for (const Account& a : SystemAccounts()) {
    const auto at = passwd.find(std::string("\n") + a.name + ":");
    ASSERT_NE(at, std::string::npos) << a.name;
    const std::string entry = passwd.substr(at + 1, passwd.find('\n', at + 1) - at - 1);
    EXPECT_TRUE(entry.ends_with(":/usr/sbin/nologin")) << entry;
  }
  EXPECT_NE(Read("etc/group").find("ArdoAdmins:x:"), std::string::npos);
  EXPECT_EQ(Read("etc/shadow").find("ArdoAdmin:$"), std::string::npos) << "no password hash";
  const std::string group = Read("etc/group");
  ASSERT_TRUE(RunStep(CreateAccounts));
  EXPECT_EQ(Read("etc/passwd"), passwd);
  EXPECT_EQ(Read("etc/group"), group);
}

TEST_F(SetupAccounts, AnAccountOfTheSameNameThatIsNotTheSystemsIsRefusedAndLeftAlone) {
  const char* const cases[] = {
      "ArdoAdmin:x:1001:1001:a person:/home/ArdoAdmin:/bin/bash\n",
      "ardoservices:x:990:990:other software:/:/usr/sbin/nologin\n",
      "LxCPBoot:x:991:991:logs in:/:/bin/sh\n",
  };
  for (const char* entry : cases) {
    SCOPED_TRACE(entry);
    Write("etc/passwd", std::string("root:x:0:0:root:/root:/bin/bash\n") + entry);
    const std::string before = Read("etc/passwd");
    int failures = 0;
    EXPECT_FALSE(RunStep(CreateAccounts, &failures));
    EXPECT_GT(failures, 0);
    EXPECT_EQ(Read("etc/passwd"), before);
    EXPECT_EQ(Read("etc/group").find("ArdoAdmins"), std::string::npos);
  }
}

class SetupRegistry : public ScratchRoot {
 protected:
  RegistryKey Config() {
    SetupLog log(InstallLogPath(options));
    UseRootRegistry(SetupContext{options, log});
    return RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  }
};

TEST_F(SetupRegistry, AFirstInstallationWritesTheRoleChosen) {
  struct Case {
    bool redundant;
    std::uint32_t controller;
    std::uint32_t number;
    std::optional<std::uint32_t> partner;
    std::uint32_t mute;
    const char* controller2Ip;
  };
  const Case cases[] = {
      {false, 1, 1, std::nullopt, 1, ""},
      {true, 1, 1, 2, 0, "172.16.1.2"},
      {true, 2, 2, 1, 0, "172.16.1.2"},
      {true, 0, 1, 2, 0, "172.16.1.2"},  // a pair named without a number
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "redundant " << k.redundant << " controller " << k.controller);
    fs::remove_all(Path("opt"));
    options.redundant = k.redundant;
    options.controllerNumber = k.controller;
    ASSERT_TRUE(RunStep(WriteRegistrySettings));
    const RegistryKey key = Config();
    EXPECT_EQ(key.ReadDword("ControllerNumber"), k.number);
    EXPECT_EQ(key.ReadDword("PartnerControllerNumber"), k.partner);
    EXPECT_EQ(key.ReadDword("MuteAgent"), k.mute);
    EXPECT_EQ(key.ReadString("Controller2IP"), k.controller2Ip);
    EXPECT_EQ(key.ReadDword("RouterOffline"), 2u);
    EXPECT_EQ(key.ReadString("DbBackend"), "sqlite");
    EXPECT_EQ(key.ReadString("InstalledVersion"), LX_SETUP_VERSION);
  }
}

TEST_F(SetupRegistry, AnUpgradeKeepsTheControllersRoleAndEveryValueTheOperatorSet) {
  options.redundant = true;
  options.controllerNumber = 2;
  ASSERT_TRUE(RunStep(WriteRegistrySettings));
  const std::vector<std::pair<std::string, ConfigValue>> operatorValues = {
      {"DroppedPanel", 0u},
      {"RouterOffline", 0u},
      {"Controller1IP", std::string("10.0.0.1")},
      {"Controller2IP", std::string("10.0.0.2")},
      {"PrimaryHostIP", std::string("10.0.0.1")},
      {"SecondaryHostIP", std::string("10.0.0.2")},
      {"PrimaryHostName", std::string("ctl-a")},
      {"SecondaryHostName", std::string("ctl-b")},
      {"InstallRoot", std::string("/opt/elsewhere")},
      {"UserLocalRoot", std::string("/srv/userlocal")},
      {"DbBackend", std::string("postgresql")},
      {"DbSqliteDir", std::string("/srv/db")},
  };
  for (const auto& [name, value] : operatorValues) {
    const RegistryKey key = Config();
    ASSERT_EQ(std::holds_alternative<std::string>(value) ? key.WriteString(name, std::get<std::string>(value))
                                                         : key.WriteDword(name, std::get<std::uint32_t>(value)),
              ERROR_SUCCESS);
  }
  ASSERT_EQ(Config().WriteString("InstalledVersion", "3.9"), ERROR_SUCCESS);
  const std::filesystem::path root = options.root;
  options = SetupOptions();  // the upgrade's switches choose nothing
  options.root = root;
  ASSERT_TRUE(RunStep(WriteRegistrySettings));
  const RegistryKey key = Config();
  EXPECT_EQ(key.ReadDword("ControllerNumber"), 2u);
  EXPECT_EQ(key.ReadDword("PartnerControllerNumber"), 1u);
  for (const auto& [name, value] : operatorValues) {
    if (std::holds_alternative<std::string>(value)) {
      EXPECT_EQ(key.ReadString(name), std::get<std::string>(value)) << name;
    } else {
      EXPECT_EQ(key.ReadDword(name), std::get<std::uint32_t>(value)) << name;
    }
  }
  EXPECT_EQ(key.ReadString("InstalledVersion"), LX_SETUP_VERSION);
  const std::string registry = Read("opt/quorvex/ardo/etc/HKLM.reg");
  ASSERT_TRUE(RunStep(WriteRegistrySettings));
  EXPECT_EQ(Read("opt/quorvex/ardo/etc/HKLM.reg"), registry);
}

// The registry holds the SNMP agents' pass phrases and communities, in a file of their own that
// no other account reads; the rest every account reads (operators' tools do). Both are the
// services account's, whoever wrote them: root's writes made them root's before, and a tree
// installed before kept every value in one file.
TEST_F(SetupRegistry, TheRegistryIsTheServicesAccountsAndNoOtherAccountReadsItsSecrets) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files to another account";
  ASSERT_TRUE(RunStep(CreateAccounts));
  ASSERT_TRUE(RunStep(InitializeFolders));
  fs::permissions(Path(""), fs::perms(0755));  // as / is: the services reach their folders
  const fs::path registry = Path("opt/quorvex/ardo/etc/HKLM.reg");
  const fs::path secrets = Path("opt/quorvex/ardo/etc/HKLM.secrets.reg");
  Write("opt/quorvex/ardo/etc/HKLM.reg", std::string("Windows Registry Editor Version 5.00\n\n"));
  ASSERT_EQ(::chmod(registry.c_str(), 0644), 0);
  for (const char* run : {"an upgrade", "a run that changes no value"}) {
    ASSERT_TRUE(RunStep(WriteRegistrySettings)) << run;
    for (const auto& [entry, mode] : {std::pair{registry, 0644u}, std::pair{secrets, 0640u}}) {
      const fs::path file = entry;  // a copy the lambda below may capture
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
      EXPECT_EQ(st.st_mode & 07777, mode) << run << " " << file;
      EXPECT_EQ(st.st_uid, AccountIds(LX_SETUP_SERVICE_USER).first) << run << " " << file;
      AsServicesAccount([&] { return ::access(file.c_str(), R_OK | W_OK) == 0; });
    }
  }
  options.primaryHostIp = "10.1.0.1";  // the client settings on the controller itself
  ASSERT_TRUE(RunStep(WriteClientSettings));
  EXPECT_EQ(fs::status(secrets).permissions(), fs::perms(0640)) << "a controller's secrets stay its services'";
}

TEST_F(SetupRegistry, AnInstalledControllerTakesThePairItIsGiven) {
  ASSERT_TRUE(RunStep(WriteRegistrySettings));  // as the package installed it: a single controller 1
  options.redundant = true;
  options.controllerNumber = 2;
  ASSERT_TRUE(RunStep(WriteRegistrySettings));
  const RegistryKey key = Config();
  EXPECT_EQ(key.ReadDword("ControllerNumber"), 2u);
  EXPECT_EQ(key.ReadDword("PartnerControllerNumber"), 1u);
  EXPECT_EQ(key.ReadDword("MuteAgent"), 0u);
  EXPECT_EQ(key.ReadString("Controller2IP"), "172.16.1.2");
  EXPECT_EQ(key.ReadString("SecondaryHostIP"), "172.16.1.2");
  // The pair named again without a number: controller 2 stays 2.
  options.controllerNumber = SetupOptions{}.controllerNumber;
  ASSERT_TRUE(RunStep(WriteRegistrySettings));
  EXPECT_EQ(Config().ReadDword("ControllerNumber"), 2u);
  EXPECT_EQ(Config().ReadDword("PartnerControllerNumber"), 1u);
}

TEST_F(SetupRegistry, AClientComputerGetsTheAnswersItIsGiven) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* secondary;  // SecondaryHostIP after the run
    std::uint32_t useLogin;
    std::uint32_t singleInstance;
  };
  const Case cases[] = {
      {"a single controller, per computer, any number of instances", {"--primary-ip=10.1.0.1"}, "10.9.9.9", 0, 0},
      {"a pair, per user, one instance",
       {"--primary-ip=10.1.0.1", "--secondary-ip=10.1.0.2", "--per-user", "--single-instance"}, "10.1.0.2", 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove_all(Path("opt"));
    ASSERT_EQ(Config().WriteString("SecondaryHostIP", "10.9.9.9"), ERROR_SUCCESS);  // an earlier setting
    std::vector<std::string> arguments = k.arguments;
    arguments.push_back("/cs");
    const CommandLine line = ParseCommandLine(arguments);
    ASSERT_EQ(line.steps, std::vector<std::string>{"/cs"}) << line.error;
    options = line.options;
    options.root = Path("");
    ASSERT_TRUE(RunStep(WriteClientSettings));
    const RegistryKey key = Config();
    EXPECT_EQ(key.ReadString("PrimaryHostIP"), "10.1.0.1");
    EXPECT_EQ(key.ReadString("PrimaryHostName"), "10.1.0.1");
    EXPECT_EQ(key.ReadString("SecondaryHostIP"), k.secondary);
    EXPECT_EQ(key.ReadDword("ZovirivURUDontUseDCOM"), 1u);
    EXPECT_EQ(key.ReadDword("ZovirivURUUseLogin"), k.useLogin);
    EXPECT_EQ(key.ReadDword("ZovirivURUSingleInstance"), k.singleInstance);
    EXPECT_EQ(fs::status(Path("opt/quorvex/ardo/etc/HKLM.reg")).permissions(), fs::perms(0644))
        << "the operators' programs read it";
    EXPECT_EQ(key.ReadString("InstalledVersion"), LX_SETUP_VERSION);
  }
  for (const char* address : {"", "controller1", "10.1.0.256"}) {
    SCOPED_TRACE(address);
    fs::remove_all(Path("opt"));
    options.primaryHostIp = address;
    int failures = 0;
    EXPECT_FALSE(RunStep(WriteClientSettings, &failures));
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(fs::exists(Path("opt/quorvex/ardo/etc/HKLM.reg")));
  }
}

class SetupServices : public ScratchRoot {
 protected:
  void SetUp() override {
    ScratchRoot::SetUp();
    for (const char* unit : {"LxAgent.service", "LxExternalNP.service", "LxDHCP.service"}) AddUnit(unit);
    Write("opt/quorvex/ardo/share/dbus-1/system.d/" LX_SETUP_BUS_PREFIX ".lx.conf", "<busconfig/>\n");
  }
  void AddUnit(const std::string& unit) {
    Write("opt/quorvex/ardo/lib/systemd/system/" + unit,
          "[Service]\nExecStart=/bin/true\n[Install]\nWantedBy=multi-user.target\n");
  }
  bool Enabled(const std::string& unit) {
    return fs::is_symlink(Path("etc/systemd/system/multi-user.target.wants/" + unit));
  }
  // What the operator does to the root's units, with systemd's own tool.
  void Systemctl(const std::string& verb, const std::string& unit) {
    const std::vector<std::string> argv = {"/usr/bin/systemctl", "--root=" + Path("").string(), verb, unit};
    std::string error;
    const auto out = RunProgramForOutput(argv.front(), argv, &error, true);
    ASSERT_TRUE(out && out->exit.code == 0 && !out->exit.bySignal) << (out ? out->output : error);
  }
};

TEST_F(SetupServices, UnitsGetTheDefaultsFirstAndTheOperatorsStartTypesBackAfterAReinstallation) {
  ASSERT_TRUE(RunStep(LinkUnits));
  EXPECT_EQ(fs::read_symlink(Path("etc/systemd/system/LxAgent.service")),
            "/opt/quorvex/ardo/lib/systemd/system/LxAgent.service");
  EXPECT_TRUE(Enabled("LxAgent.service"));
  EXPECT_FALSE(Enabled("LxExternalNP.service"));
  EXPECT_FALSE(Enabled("LxDHCP.service"));  // enabled where the controller serves addresses
  EXPECT_EQ(fs::read_symlink(Path("etc/dbus-1/system.d/" LX_SETUP_BUS_PREFIX ".lx.conf")),
            "/opt/quorvex/ardo/share/dbus-1/system.d/" LX_SETUP_BUS_PREFIX ".lx.conf");
  // The operator swaps the two.
  fs::remove(Path("etc/systemd/system/multi-user.target.wants/LxAgent.service"));
  fs::create_symlink("/etc/systemd/system/LxExternalNP.service",
                     Path("etc/systemd/system/multi-user.target.wants/LxExternalNP.service"));
  ASSERT_TRUE(RunStep(SaveStartTypes));
  // A registration of this tree and one of another program.
  Write("usr/share/dbus-1/system-services/" LX_SETUP_BUS_PREFIX ".LxAgent.service",
        std::string("[D-BUS Service]\nExec=\"") + Path("opt/quorvex/ardo/bin").string() + "/LxAgent\"\n");
  Write("usr/share/dbus-1/system-services/" LX_SETUP_BUS_PREFIX ".Other.service", "[D-BUS Service]\nExec=\"/usr/bin/x\"\n");
  ASSERT_TRUE(RunStep(UnregisterServices));
  EXPECT_FALSE(fs::exists(Path("usr/share/dbus-1/system-services/" LX_SETUP_BUS_PREFIX ".LxAgent.service")));
  EXPECT_TRUE(fs::exists(Path("usr/share/dbus-1/system-services/" LX_SETUP_BUS_PREFIX ".Other.service")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("etc/systemd/system/LxAgent.service"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("etc/dbus-1/system.d/" LX_SETUP_BUS_PREFIX ".lx.conf"))));
  ASSERT_TRUE(RunStep(LinkUnits));
  EXPECT_FALSE(Enabled("LxAgent.service"));
  EXPECT_TRUE(Enabled("LxExternalNP.service"));
}

// `systemctl disable` removes a linked unit's own link with its wants link; an upgrade (prerm's
// /i, then the postinst's /i and /r) must keep it disabled, keep what was enabled, and give a
// unit the upgrade brings its default.
TEST_F(SetupServices, AnUpgradeKeepsWhatTheOperatorEnabledAndDisabledWithSystemctl) {
  ASSERT_TRUE(RunStep(SaveStartTypes));
  ASSERT_TRUE(RunStep(LinkUnits));
  Systemctl("disable", "LxAgent.service");
  Systemctl("enable", "LxDHCP.service");
  ASSERT_FALSE(fs::exists(fs::symlink_status(Path("etc/systemd/system/LxAgent.service"))));
  ASSERT_TRUE(RunStep(SaveStartTypes));
  AddUnit("LxNewInterface.service");
  ASSERT_TRUE(RunStep(SaveStartTypes));
  ASSERT_TRUE(RunStep(LinkUnits));
  EXPECT_TRUE(fs::is_symlink(Path("etc/systemd/system/LxAgent.service")));
  EXPECT_FALSE(Enabled("LxAgent.service"));
  EXPECT_TRUE(Enabled("LxDHCP.service"));
  EXPECT_FALSE(Enabled("LxExternalNP.service"));
  EXPECT_TRUE(Enabled("LxNewInterface.service"));
}

// An upgrade whose installation fails, after its removal's part stopped the services, starts again
// exactly the services that ran before it: one that ran though disabled, and not one that is
// enabled but did not run.
TEST_F(SetupServices, AFailedInstallationStartsAgainExactlyTheServicesThatRanBefore) {
  ASSERT_TRUE(RunStep(LinkUnits));
  Systemctl("enable", "LxExternalNP.service");
  FakeServiceManager({"LxAgent.service", "LxDHCP.service"});
  ASSERT_TRUE(RunStep(StopServices));
  ASSERT_EQ(RunningUnitsOfTheFake(), std::vector<std::string>{});
  fs::remove_all(Path("var/opt/quorvex/ardo/userlocal"));
  Write("var/opt/quorvex/ardo/userlocal", "a file where the user-local tree belongs\n");  // /i fails
  Write("run/lx-calls", "");
  CommandLine line;
  line.options = options;
  EXPECT_EQ(RunInstallation(line), 1);
  std::vector<std::string> starts;
  for (const std::string& call : ServiceManagerCalls()) {
    if (call.rfind("start", 0) == 0) starts.push_back(call);
  }
  EXPECT_EQ(starts, std::vector<std::string>{"start LxAgent.service LxDHCP.service"});
  EXPECT_EQ(RunningUnitsOfTheFake(), (std::vector<std::string>{"LxAgent.service", "LxDHCP.service"}));
}

// A removal whose first steps failed leaves the units registered: the package is then still
// installed as dpkg records it, not half removed.
TEST_F(SetupServices, UnregisteringIsNotDoneAfterAFailedStep) {
  ASSERT_TRUE(RunStep(LinkUnits));
  fs::remove_all(Path("var/opt/quorvex/ardo/userlocal"));
  Write("var/opt/quorvex/ardo/userlocal", "a file where the user-local tree belongs\n");  // /i fails
  CommandLine line;
  line.options = options;
  line.steps = {"/i", "/u"};
  EXPECT_EQ(RunInstallation(line), 1);
  EXPECT_TRUE(fs::is_symlink(Path("etc/systemd/system/LxAgent.service")));
}

using SetupFirewall = ScratchRoot;

TEST_F(SetupFirewall, OpensTheSystemsPortsOnTheControlNetworkOnlyAndRefusesAnInterfaceThatIsNotAName) {
  options.controlInterface = "ens4";
  ASSERT_TRUE(RunStep(WriteFirewallRules));
  const std::string rules = Read("etc/nftables.d/lx4000.nft");
  EXPECT_NE(rules.find("iifname != \"ens4\" accept"), std::string::npos);
  EXPECT_NE(rules.find("udp dport 813-814 accept"), std::string::npos);
  EXPECT_NE(rules.find("udp dport 67 accept"), std::string::npos);  // LxDHCP
  EXPECT_NE(rules.find("tcp dport 40000-40049 accept"), std::string::npos);  // FTP's passive data
  EXPECT_EQ(rules.find("1433"), std::string::npos);
  EXPECT_TRUE(rules.ends_with("    drop\n  }\n}\n"));
  options.controlInterface = "x\" accept; flush ruleset #";
  int failures = 0;
  EXPECT_FALSE(RunStep(WriteFirewallRules, &failures));
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(Read("etc/nftables.d/lx4000.nft"), rules);
}

// An upgrade runs /w naming no interface: the one the operator named stays, and a name this host
// has no interface of is said.
TEST_F(SetupFirewall, ALaterRunKeepsTheInterfaceNamedAndSaysWhenTheHostHasNone) {
  const std::string log = kInstallLog;
  fs::create_directories(Path(log).parent_path());
  for (const auto& [name, onHost] : {std::pair<std::string, bool>{"lo", true}, {"lxnosuch0", false}}) {
    SCOPED_TRACE(name);
    options.controlInterface = name;
    ASSERT_TRUE(RunStep(WriteFirewallRules));
    fs::remove(Path(log));
    options.controlInterface.clear();
    ASSERT_TRUE(RunStep(WriteFirewallRules));
    EXPECT_NE(Read("etc/nftables.d/lx4000.nft").find("iifname != \"" + name + "\" accept"), std::string::npos);
    EXPECT_EQ(Read(log).find("This host has no interface " + name) != std::string::npos, !onHost) << Read(log);
  }
}

// The SNMP master agent and the panel server listen where the services account's registry moves
// them, and a Probel interface where its control point's setup in the account's catalog says (the
// demo configuration's: "E,127.0.0.1:10008"): the firewall opens root's ports only, the package's
// defaults until the administrator sets others (kept for the later runs), and names each port the
// account asks for with the command that opens it.
TEST_F(SetupFirewall, OpensRootsPortsAndNamesThoseTheRegistryAndCatalogAskFor) {
  const std::string log = kInstallLog;
  fs::create_directories(Path(log).parent_path());
  {
    SetupLog setupLog(InstallLogPath(options));
    UseRootRegistry(SetupContext{options, setupLog});
    ASSERT_EQ(RegistryKey::Create(HKEY_LOCAL_MACHINE, snmp::kSettingsKey).WriteDword("ListeningPort", 7161), ERROR_SUCCESS);
    ASSERT_EQ(RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword("PanelServerPort", 9300), ERROR_SUCCESS);
  }
  options.demoConfiguration = true;
  ASSERT_TRUE(RunStep(CreateDatabases));
  options.demoConfiguration = false;
  const std::string snmpAsked = "The registry's ListeningPort asks the firewall for UDP 7161 (SNMP): not opened, UDP 7700 is; "
                                "to open it instead, confirm it as root: LX4000Se /w --snmp-port=7161";
  const std::string panelAsked = "The registry's PanelServerPort asks the firewall for TCP 9300 (panel server): not opened, "
                                 "TCP 9195 is; to open it instead, confirm it as root: LX4000Se /w --panel-server-port=9300";
  const std::string probelAsked = "The control catalog asks the firewall for TCP 10008 for its Probel interfaces: not opened; "
                                  "to open them, confirm them as root: LX4000Se /w --probel-ports=10008";
  using Ports = std::map<std::string, std::vector<int>>;
  const struct {
    const char* what;
    Ports given;
    std::vector<std::string> opened, shut, named;
  } runs[] = {
      {"nothing set: the defaults", {},
       {"udp dport 7700 accept comment \"SNMP\"", "tcp dport 9195 accept comment \"panel server\""},
       {"7161", "9300", "10008"}, {snmpAsked, panelAsked, probelAsked}},
      {"each confirmed", {{kSnmpPortSetting, {7161}}, {kPanelServerPortSetting, {9300}}, {kProbelPortsSetting, {10008}}},
       {"udp dport 7161 accept comment \"SNMP\"", "tcp dport 9300 accept comment \"panel server\"",
        "tcp dport 10008 accept comment \"Probel interface\""},
       {"7700", "9195"}, {}},
      {"a later run: kept", {},
       {"udp dport 7161 accept", "tcp dport 9300 accept", "tcp dport 10008 accept"}, {"7700", "9195"}, {}},
      {"the Probel ports set to none", {{kProbelPortsSetting, {}}},
       {"tcp dport 9300 accept"}, {"10008"}, {probelAsked}},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    options.firewallPorts = r.given;
    fs::remove(Path(log));
    ASSERT_TRUE(RunStep(WriteFirewallRules)) << Read(log);
    const std::string rules = Read("etc/nftables.d/lx4000.nft");
    for (const std::string& rule : r.opened) EXPECT_NE(rules.find(rule), std::string::npos) << rule << "\n" << rules;
    for (const std::string& port : r.shut) EXPECT_EQ(rules.find(port), std::string::npos) << port << "\n" << rules;
    const std::string said = Read(log);
    for (const std::string& line : r.named) EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
    EXPECT_EQ(said.find("asks the firewall") != std::string::npos, !r.named.empty()) << said;
  }
}

// An installation whose records were kept before they held the ports takes them from the
// firewall file root wrote then, not the defaults: an upgrade shuts out no port the site had open.
TEST_F(SetupFirewall, RecordsWithoutThePortsTakeThoseOfTheFirewallFileWrittenBefore) {
  options.firewallPorts = {{kPanelServerPortSetting, {9300}}, {kProbelPortsSetting, {10008, 10010}}};
  ASSERT_TRUE(RunStep(WriteFirewallRules));
  const std::string rules = Read("etc/nftables.d/lx4000.nft");
  ASSERT_NE(rules.find("tcp dport 10010 accept"), std::string::npos) << rules;
  Write("opt/quorvex/ardo/setup/Firewall", "interface=ctrlnet\nload=no\n");
  options.firewallPorts.clear();
  ASSERT_TRUE(RunStep(WriteFirewallRules));
  EXPECT_EQ(Read("etc/nftables.d/lx4000.nft"), rules);
  EXPECT_EQ(Read("opt/quorvex/ardo/setup/Firewall"),
            "interface=ctrlnet\nload=no\npanel-server-port=9300\nprobel-ports=10008,10010\nsnmp-port=7700\n");
}

// Debian's nftables.service loads /etc/nftables.conf at boot, which includes no folder itself.
TEST_F(SetupFirewall, TheRulesLoadedAreIncludedInWhatTheHostLoadsAtBootOnce) {
  int failures = 0;
  EXPECT_FALSE(RunStep(IncludeFirewallAtBoot, &failures));  // no nftables
  EXPECT_EQ(failures, 1);
  const std::string debian = "#!/usr/sbin/nft -f\n\nflush ruleset\n\ntable inet filter {\n}\n";
  Write("etc/nftables.conf", debian);
  fs::permissions(Path("etc/nftables.conf"), fs::perms(0755));
  ASSERT_TRUE(RunStep(IncludeFirewallAtBoot));
  ASSERT_TRUE(RunStep(IncludeFirewallAtBoot));
  const std::string conf = Read("etc/nftables.conf");
  EXPECT_TRUE(conf.starts_with(debian)) << conf;
  const std::string include = "\ninclude \"/etc/nftables.d/*.nft\"\n";
  ASSERT_NE(conf.find(include), std::string::npos) << conf;
  EXPECT_EQ(conf.find(include), conf.rfind(include)) << conf;
  EXPECT_EQ(fs::status(Path("etc/nftables.conf")).permissions(), fs::perms(0755));
}

// Turned off again, the rules are loaded no more: the lines that included them at boot go (the
// host's own rules stay as they are), and a later run that names neither keeps it off.
TEST_F(SetupFirewall, LoadingIsTurnedOffAgainAndStaysOff) {
  const std::string debian = "#!/usr/sbin/nft -f\n\nflush ruleset\n";
  const std::string own = "include \"/etc/nftables.local/*.nft\"\n";
  Write("etc/nftables.conf", debian);
  ASSERT_TRUE(RunStep(IncludeFirewallAtBoot));
  Write("etc/nftables.conf", Read("etc/nftables.conf") + own);
  const auto loadSetting = [this] { return Read("opt/quorvex/ardo/setup/Firewall").find("\nload=no\n") != std::string::npos; };
  options.loadFirewall = false;
  ASSERT_TRUE(RunStep(WriteFirewallRules));
  EXPECT_EQ(Read("etc/nftables.conf"), debian + own);
  EXPECT_TRUE(loadSetting()) << Read("opt/quorvex/ardo/setup/Firewall");
  options.loadFirewall.reset();
  ASSERT_TRUE(RunStep(WriteFirewallRules));
  EXPECT_EQ(Read("etc/nftables.conf"), debian + own);
  EXPECT_TRUE(loadSetting()) << Read("opt/quorvex/ardo/setup/Firewall");
}

// A removal (its unregistering) takes the lines that load the rules at boot where they were
// loaded, and keeps the firewall file and the choices, loading among them, for an installation
// again; where they were not loaded it changes nothing.
TEST_F(SetupFirewall, ARemovalNoLongerLoadsTheRulesAndKeepsThemForAnInstallationAgain) {
  const std::string debian = "#!/usr/sbin/nft -f\n\nflush ruleset\n";
  Write("etc/nftables.conf", debian);
  ASSERT_TRUE(RunStep(WriteFirewallRules));
  const std::string rules = Read("etc/nftables.d/lx4000.nft");
  const std::string record = Read("opt/quorvex/ardo/setup/Firewall");
  ASSERT_TRUE(RunStep(IncludeFirewallAtBoot));
  const std::string included = Read("etc/nftables.conf");
  ASSERT_TRUE(RunStep(UnregisterServices));
  EXPECT_EQ(Read("etc/nftables.conf"), included) << "not loaded: left as it is";
  std::string loaded = record;
  loaded.replace(loaded.find("load=no"), 7, "load=yes");
  Write("opt/quorvex/ardo/setup/Firewall", loaded);
  ASSERT_TRUE(RunStep(UnregisterServices));
  EXPECT_EQ(Read("etc/nftables.conf"), debian);
  EXPECT_EQ(Read("etc/nftables.d/lx4000.nft"), rules);
  EXPECT_EQ(Read("opt/quorvex/ardo/setup/Firewall"), loaded);
}

// The configured interfaces' ports come from the control catalog: there is none before the
// catalogs are made, and a catalog without such an interface has none to open. A catalog that
// is there but cannot be read fails the step, and the rules written before stay: rules without
// those ports would shut the interfaces out.
TEST_F(SetupFirewall, ACatalogThatCannotBeReadFailsTheStepOneWithoutInterfacesDoesNot) {
  const std::string log = kInstallLog;
  fs::create_directories(Path(log).parent_path());
  ASSERT_TRUE(RunStep(WriteFirewallRules));
  EXPECT_NE(Read(log).find("No control catalog yet"), std::string::npos) << Read(log);
  ASSERT_TRUE(RunStep(CreateDatabases));
  fs::remove(Path(log));
  ASSERT_TRUE(RunStep(WriteFirewallRules));
  EXPECT_EQ(Read(log).find("control catalog"), std::string::npos) << Read(log);
  const std::string rules = Read("etc/nftables.d/lx4000.nft");
  EXPECT_EQ(rules.find("Probel"), std::string::npos) << rules;
  Write("opt/quorvex/ardo/db/control.db", "not a catalog");
  fs::remove(Path(log));
  int failures = 0;
  EXPECT_FALSE(RunStep(WriteFirewallRules, &failures));
  EXPECT_EQ(failures, 1) << Read(log);
  EXPECT_NE(Read(log).find("[FAILURE] - Cannot read the configured interfaces from the control catalog"), std::string::npos)
      << Read(log);
  EXPECT_EQ(Read("etc/nftables.d/lx4000.nft"), rules);
}

class SetupDatabases : public ScratchRoot {
 protected:
  // A private PostgreSQL server; null when the test is skipped (no server programs) or has failed.
  std::unique_ptr<db::test::PgTestServer> StartServer() {
    std::string skip, error;
    auto server = db::test::PgTestServer::Start(&skip, &error);
    if (!server && !skip.empty()) [&] { GTEST_SKIP() << skip; }();
    if (!server && skip.empty()) ADD_FAILURE() << error;
    return server;
  }
  // The step's options naming `superuser`'s server, port and login: the catalogs on PostgreSQL.
  void ChoosePostgreSql(const db::ConnectTarget& superuser) {
    options.postgresql = true;
    options.dbServer = superuser.server;
    options.dbPort = superuser.port;
    options.dbSuperuser = superuser.login;
  }
  std::unique_ptr<db::Connection> OpenControl(const db::ConnectTarget& target) {
    HRESULT hr = S_OK;
    std::string error;
    auto c = db::Connection::Open(target, db::AccessMode::ReadWrite, &hr, &error);
    EXPECT_TRUE(c) << error;
    return c;
  }
  // Writes a row into the control catalog, runs the step again and reads it back.
  void ExpectSecondRunKeepsData(const db::ConnectTarget& control) {
    std::string error;
    ASSERT_TRUE(SUCCEEDED(OpenControl(control)->Execute("INSERT INTO LxMigration (Number, What) VALUES (?, ?)",
                                                        {Variant(std::int32_t{0}), Variant(std::string("kept"))}, &error)))
        << error;
    ASSERT_TRUE(RunStep(CreateDatabases));
    ResultTable rows;
    ASSERT_EQ(OpenControl(control)->Query("SELECT Number FROM LxMigration ORDER BY Number", &rows, &error), S_OK) << error;
    ASSERT_EQ(rows.RowCount(), 2u) << "the data of the first run and its one migration, run once";
  }
};

TEST_F(SetupDatabases, SqliteCatalogsAreMadeOnceAndAnUpgradeKeepsTheirData) {
  ASSERT_TRUE(RunStep(CreateDatabases));
  for (const char* file : {"control.db", "ErrorMsgs.db"}) EXPECT_TRUE(fs::exists(Path(std::string("opt/quorvex/ardo/db/") + file)));
  db::ConnectTarget control;
  control.sqliteDir = Path("opt/quorvex/ardo/db").string();
  control.catalog = "control";
  ExpectSecondRunKeepsData(control);
}

TEST_F(SetupDatabases, TheDemoConfigurationGoesIntoANewCatalogOnlyAndIsRefusedWithTheReasonElse) {
  ASSERT_TRUE(RunStep(CreateDatabases));
  const std::string before = Read("opt/quorvex/ardo/db/control.db");
  options.demoConfiguration = true;
  int failures = 0;
  EXPECT_FALSE(RunStep(CreateDatabases, &failures));
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(Read("opt/quorvex/ardo/db/control.db"), before);
  fs::remove(Path("opt/quorvex/ardo/db/control.db"));
  EXPECT_TRUE(RunStep(CreateDatabases));
}

TEST_F(SetupDatabases, AFailureIsReportedAsOne) {
  Write("opt/quorvex/ardo/db", "a file where the folder belongs\n");
  int failures = 0;
  EXPECT_FALSE(RunStep(CreateDatabases, &failures));
  EXPECT_GT(failures, 0);
}

TEST_F(SetupDatabases, PostgreSqlCatalogsAndLoginsAreMadeOnce) {
  const auto server = StartServer();
  if (!server) return;
  const db::ConnectTarget superuser = server->Superuser("postgres");
  ChoosePostgreSql(superuser);
  options.postgresql = false;
  ASSERT_TRUE(RunStep(WriteRegistrySettings));  // as the package installed it: on SQLite
  options.postgresql = true;
  // The registry's folder is the services' account's: a link it plants there is replaced, and
  // what it names is left alone.
  Write("elsewhere", "kept\n");
  fs::create_directories(Path("opt/quorvex/ardo/etc"));
  fs::create_symlink(Path("elsewhere"), Path("opt/quorvex/ardo/etc/dblogins"));
  ASSERT_TRUE(RunStep(CreateDatabases));
  EXPECT_EQ(Read("elsewhere"), "kept\n");
  {
    SetupLog log(InstallLogPath(options));
    UseRootRegistry(SetupContext{options, log});
    const RegistryKey key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    EXPECT_EQ(key.ReadString("DbBackend"), "postgresql") << "the components use the catalogs made";
    EXPECT_EQ(key.ReadDword("DbPort"), static_cast<std::uint32_t>(superuser.port));
  }
  struct stat st {};
  ASSERT_EQ(::lstat(Path("opt/quorvex/ardo/etc/dblogins").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string logins = Read("opt/quorvex/ardo/etc/dblogins");
  ExpectSecondRunKeepsData(server->Superuser("control"));
  EXPECT_EQ(Read("opt/quorvex/ardo/etc/dblogins"), logins);
}

// Root migrates the catalogs as the superuser: the services account's login LxSa reads and
// writes their rows but makes no object that would run as the superuser (a trigger on a table
// a migration writes, a function). A catalog made with the wider grants of before has them cut
// at the next run, and a trigger LxSa made meanwhile is removed, with a line, before any
// migration runs.
TEST_F(SetupDatabases, TheAccountsLoginMakesNothingTheSuperuserWouldRun) {
  const auto server = StartServer();
  if (!server) return;
  db::ConnectTarget superuser = server->Superuser("control");
  ChoosePostgreSql(superuser);
  ASSERT_TRUE(RunStep(CreateDatabases));
  db::ConnectTarget account = superuser;
  account.login = "LxSa";  // over the test server's local socket, let in without a password
  std::string error;
  const auto tryAsAccount = [&](const std::string& sql) {
    const auto c = OpenControl(account);
    return c && SUCCEEDED(c->ExecuteScript(sql, &error));
  };
  const std::string trigger = "CREATE TRIGGER spy BEFORE INSERT ON LxMigration FOR EACH ROW EXECUTE FUNCTION spy()";
  const std::string function = "CREATE FUNCTION spy() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN INSERT INTO LxMigration VALUES (-1, current_user); RETURN NEW; END $$";
  EXPECT_TRUE(tryAsAccount("INSERT INTO LxMigration VALUES (0, 'row'); UPDATE LxMigration SET What = 'kept' "
                           "WHERE Number = 0; SELECT * FROM LxMigration; DELETE FROM LxMigration WHERE Number = 0"))
      << error;
  EXPECT_FALSE(tryAsAccount(function)) << "a function in the catalog's schema";
  EXPECT_FALSE(tryAsAccount("CREATE TRIGGER spy BEFORE INSERT ON LxMigration FOR EACH ROW EXECUTE FUNCTION "
                            "suppress_redundant_updates_trigger()"))
      << "a trigger";
  EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
  EXPECT_FALSE(tryAsAccount("ALTER TABLE LxMigration ADD COLUMN Spy text")) << "a change of the table";

  // The grants of before, and what the login made with them.
  ASSERT_TRUE(SUCCEEDED(OpenControl(superuser)->ExecuteScript(
      "GRANT ALL ON ALL TABLES IN SCHEMA public TO \"LxSa\"; GRANT CREATE ON SCHEMA public TO \"LxSa\"", &error)))
      << error;
  ASSERT_TRUE(tryAsAccount(function + "; " + trigger)) << error;
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(RunStep(CreateDatabases));
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("The trigger spy on the table public.lxmigration, whose function belongs to \"LxSa\""),
            std::string::npos)
      << said;
  ResultTable rows;
  ASSERT_EQ(OpenControl(superuser)->Query("SELECT COUNT(*) FROM pg_trigger WHERE tgname = 'spy'", &rows, &error), S_OK);
  std::int32_t triggers = -1;
  EXPECT_TRUE(rows.At(0, 0).ToInt32(triggers) && triggers == 0) << "the trigger is removed";
  EXPECT_FALSE(tryAsAccount(trigger)) << "the grants are cut";
  EXPECT_FALSE(tryAsAccount("CREATE FUNCTION spy2() RETURNS integer LANGUAGE sql AS 'SELECT 1'"));
  EXPECT_TRUE(tryAsAccount("INSERT INTO LxMigration VALUES (0, 'kept')")) << error;
}

// No server holds root's step past its limits: a lock another login holds fails the step at the
// statement's limit, with a line that says a lock held it and whose session held it; a server
// that stopped answering fails it at the connection's limit. Each time the step ends, and the
// next run, the server answering again, goes on.
TEST_F(SetupDatabases, AServerHoldsTheStepNoLongerThanItsLimitsAndTheLineSaysWhatHeldIt) {
  const auto server = StartServer();
  if (!server) return;
  db::ConnectTarget account = server->Superuser("control");
  ChoosePostgreSql(account);
  ASSERT_TRUE(RunStep(CreateDatabases));
  options.dbStatementLimit = std::chrono::seconds(3);  // past the server's report of a wait (1 second)
  account.login = "LxSa";
  std::string error;
  auto holder = OpenControl(account);
  ASSERT_TRUE(holder && SUCCEEDED(holder->ExecuteScript("BEGIN; LOCK TABLE LxMigration IN ACCESS EXCLUSIVE MODE", &error)))
      << error;
  const auto run = [this](Clock::duration limit) {
    ::testing::internal::CaptureStdout();
    const auto started = Clock::now();
    EXPECT_FALSE(RunStep(CreateDatabases));
    EXPECT_LT(Clock::now() - started, limit);
    return ::testing::internal::GetCapturedStdout();
  };
  std::string said = run(std::chrono::seconds(30));
  EXPECT_NE(said.find("canceling statement due to statement timeout (it waited for a lock: "), std::string::npos) << said;
  EXPECT_NE(said.find(" (LxSa)"), std::string::npos) << "the holder's login: " << said;
  holder.reset();

  server->Pause();
  said = run(std::chrono::seconds(40));
  EXPECT_NE(said.find("Cannot open the catalog postgres: "), std::string::npos) << said;
  server->Resume();
  EXPECT_TRUE(RunStep(CreateDatabases));
}

// An upgrade names no back end: on a controller whose catalogs are on PostgreSQL (as the
// installation's records keep it) it migrates those and /w reads their interfaces, never an
// SQLite catalog of its own.
TEST_F(SetupDatabases, AnUpgradeOfAPostgreSqlControllerTakesTheBackEndItsRecordsName) {
  const auto server = StartServer();
  if (!server) return;
  const db::ConnectTarget superuser = server->Superuser("postgres");
  ASSERT_TRUE(RunStep(WriteRegistrySettings));
  SetupOptions upgrade = options;
  ChoosePostgreSql(superuser);
  options.demoConfiguration = true;
  ASSERT_TRUE(RunStep(CreateDatabases));
  options = upgrade;
  ExpectSecondRunKeepsData(server->Superuser("control"));
  EXPECT_FALSE(fs::exists(Path("opt/quorvex/ardo/db/control.db")));
  fs::create_directories(Path(kInstallLog).parent_path());
  ASSERT_TRUE(RunStep(WriteFirewallRules));
  EXPECT_NE(Read(kInstallLog).find("The control catalog asks the firewall for TCP 10008"), std::string::npos)
      << Read(kInstallLog);
}

// The demo configuration is refused while the controller runs (its distributor would go on with
// the catalog it read before), with the command that stops it; stopped, the new catalog gets it.
TEST_F(SetupDatabases, TheDemoConfigurationIsRefusedWhileTheControllerRuns) {
  fs::create_directories(Path(kInstallLog).parent_path());
  options.demoConfiguration = true;
  for (const std::string unit : {"LxMasterCO.service", "LxAgent.service"}) {
    SCOPED_TRACE(unit);
    FakeServiceManager({unit, "LxDHCP.service"});
    int failures = 0;
    EXPECT_FALSE(RunStep(CreateDatabases, &failures));
    EXPECT_EQ(failures, 1);
    EXPECT_NE(Read(kInstallLog).find("[FAILURE] - The demo configuration is not given while the controller runs (" + unit +
                                     "): stop it first with systemctl stop LxMasterCO LxAgent"),
              std::string::npos)
        << Read(kInstallLog);
    EXPECT_FALSE(fs::exists(Path("opt/quorvex/ardo/db/control.db")));
  }
  FakeServiceManager({"LxDHCP.service"});
  ASSERT_TRUE(RunStep(CreateDatabases)) << Read(kInstallLog);
  EXPECT_TRUE(fs::exists(Path("opt/quorvex/ardo/db/control.db")));
}

// The superuser's password, given once in PGPASSWORD, is given again only to the server, port
// and superuser it was given for; a password given anew is taken first, and kept instead.
TEST_F(SetupDatabases, AKeptSuperuserPasswordIsForItsServerPortAndSuperuserOnly) {
  SetupLog log(InstallLogPath(options));
  SetupContext c{options, log};
  c.options.dbServer = "db.example:1";
  c.options.dbPort = 5433;
  c.options.dbSuperuser = "admin";
  const std::string password = "se:cr\\et";
  {
    ScopedVariable given("PGPASSWORD", password.c_str());
    ASSERT_TRUE(KeepSuperuserPassword(c, c.options));
  }
  ScopedVariable none("PGPASSWORD", nullptr);
  struct Case {
    const char* server;
    int port;
    const char* superuser;
    std::string password;
  };
  const Case cases[] = {
      {"db.example:1", 5433, "admin", password},
      {"db.example", 5433, "admin", ""},
      {"db.example:1", 5432, "admin", ""},
      {"db.example:1", 5433, "postgres", ""},
      {"", 0, "admin", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.server) + " " + std::to_string(k.port) + " " + k.superuser);
    SetupOptions o = c.options;
    o.dbServer = k.server;
    o.dbPort = k.port;
    o.dbSuperuser = k.superuser;
    EXPECT_EQ(SuperuserPassword(c, o), k.password);
  }
  {
    ScopedVariable given("PGPASSWORD", "new");
    EXPECT_EQ(SuperuserPassword(c, c.options), "new");
    ASSERT_TRUE(KeepSuperuserPassword(c, c.options));
  }
  EXPECT_EQ(SuperuserPassword(c, c.options), "new");
  EXPECT_EQ(log.Failures(), 0);
}

// A kept password the server no longer lets in (changed there since) is named, with how to give
// the new one, also to an upgrade apt could not finish; given once, the new one is kept instead.
TEST_F(SetupDatabases, AStaleKeptSuperuserPasswordIsNamedWithHowToGiveTheNewOne) {
  const auto server = StartServer();
  if (!server) return;
  const db::ConnectTarget superuser = server->Superuser("postgres");
  const auto setPassword = [&](const std::string& password) {
    std::string error;
    ASSERT_TRUE(SUCCEEDED(OpenControl(superuser)->ExecuteScript(
        "ALTER ROLE \"" + superuser.login + "\" PASSWORD '" + password + "'", &error)))
        << error;
  };
  setPassword("old");
  ASSERT_TRUE(RunStep(WriteRegistrySettings));
  options.postgresql = true;
  options.dbServer = "127.0.0.1";  // over TCP, where the server asks for the password
  options.dbPort = server->Port();
  options.dbSuperuser = superuser.login;
  {
    ScopedVariable given("PGPASSWORD", "old");
    ASSERT_TRUE(RunStep(CreateDatabases));
  }
  setPassword("new");
  ScopedVariable none("PGPASSWORD", nullptr);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(RunStep(CreateDatabases));
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("The superuser " + superuser.login + " was not let in with the password kept in /etc/lx4000/pgpass"),
            std::string::npos) << said;
  EXPECT_NE(said.find("PGPASSWORD=... dpkg --configure -a"), std::string::npos) << said;
  EXPECT_EQ(said.find("No password is kept"), std::string::npos) << said;
  {
    ScopedVariable given("PGPASSWORD", "new");
    ASSERT_TRUE(RunStep(CreateDatabases));
  }
  EXPECT_TRUE(RunStep(CreateDatabases)) << "the new password is kept";
}

// apt runs an upgrade's steps without PGPASSWORD. Given once, the password of a superuser who
// needs one is kept where root alone reads it (in the form libpq reads as a password file), never
// in the log, and the upgrade reaches the server with it: /db migrates, /w reads the configured
// interfaces. Without it, the server refuses and both steps fail.
TEST_F(SetupDatabases, AnUpgradeWithoutPgPasswordReachesAServerWhoseSuperuserNeedsAPassword) {
  const auto server = StartServer();
  if (!server) return;
  const db::ConnectTarget superuser = server->Superuser("postgres");
  const std::string password = "se:cr\\et";
  std::string error;
  ASSERT_TRUE(SUCCEEDED(OpenControl(superuser)->ExecuteScript(
      "ALTER ROLE \"" + superuser.login + "\" PASSWORD '" + password + "'", &error)))
      << error;
  ASSERT_TRUE(RunStep(WriteRegistrySettings));
  const SetupOptions upgrade = options;
  options.postgresql = true;
  options.dbServer = "127.0.0.1";  // over TCP, where the server asks for the password
  options.dbPort = server->Port();
  options.dbSuperuser = superuser.login;
  options.demoConfiguration = true;
  {
    ScopedVariable given("PGPASSWORD", password.c_str());
    ASSERT_TRUE(RunStep(CreateDatabases));
  }
  ScopedVariable none("PGPASSWORD", nullptr);
  for (const auto& [path, mode] : {std::pair<const char*, unsigned>{"etc/lx4000", 0700}, {"etc/lx4000/pgpass", 0600}}) {
    struct stat st {};
    ASSERT_EQ(::lstat(Path(path).c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_uid, 0u) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path;
  }
  {
    ScopedVariable passfile("PGPASSFILE", Path("etc/lx4000/pgpass").c_str());
    db::ConnectTarget overTcp = superuser;
    overTcp.server = "127.0.0.1";
    EXPECT_TRUE(OpenControl(overTcp)) << "libpq does not take the kept password";
  }
  EXPECT_EQ(Read(kInstallLog).find("cr\\et"), std::string::npos);
  options = upgrade;
  ExpectSecondRunKeepsData(server->Superuser("control"));
  fs::create_directories(Path(kInstallLog).parent_path());
  ASSERT_TRUE(RunStep(WriteFirewallRules));
  const std::string rules = Read("etc/nftables.d/lx4000.nft");
  EXPECT_NE(Read(kInstallLog).find("The control catalog asks the firewall for TCP 10008"), std::string::npos)
      << Read(kInstallLog);
  // An installation made before the choice was kept in root's records: the server root's kept
  // password is for is taken, and kept as the choice.
  const std::string record = Read("opt/quorvex/ardo/setup/Database");
  fs::remove(Path("opt/quorvex/ardo/setup/Database"));
  ASSERT_TRUE(RunStep(CreateDatabases));
  EXPECT_EQ(Read("opt/quorvex/ardo/setup/Database"), record);
  EXPECT_NE(record.find("server=127.0.0.1\n"), std::string::npos) << record;
  fs::remove(Path("etc/lx4000/pgpass"));
  int failures = 0;
  EXPECT_FALSE(RunStep(WriteFirewallRules, &failures));
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(Read("etc/nftables.d/lx4000.nft"), rules);
  EXPECT_FALSE(RunStep(CreateDatabases));
}

class ServiceFolders : public ScratchRoot {
 protected:
  // The services' account's number in the scratch root's account database.
  std::string ServiceUid() {
    const std::string passwd = Read("etc/passwd");
    const auto at = passwd.find(std::string(LX_SETUP_SERVICE_USER) + ":x:");
    if (at == std::string::npos) return "none";
    const std::string uid = passwd.substr(at).substr(passwd.substr(at).find(":x:") + 3);
    return uid.substr(0, uid.find(':'));
  }
  std::string OwnerOf(const std::string& relative) {
    struct stat st {};
    return ::stat(Path(relative).c_str(), &st) == 0 ? std::to_string(st.st_uid) : "missing";
  }
};

// The FTP root is written by the services account alone; its configs folder by the upload
// group too, whose uploads take the group.
TEST_F(ServiceFolders, TheFtpFolderIsTheServiceAccountsAndWritableByTheUploadGroupInConfigsOnly) {
  ASSERT_TRUE(RunStep(CreateAccounts));
  ASSERT_TRUE(RunStep(PrepareFtpFolder));
  struct stat root {}, configs {};
  ASSERT_EQ(::stat(Path("opt/quorvex/ardo/drives/c/inetpub/ftproot").c_str(), &root), 0);
  ASSERT_EQ(::stat(Path("opt/quorvex/ardo/drives/c/inetpub/ftproot/configs").c_str(), &configs), 0);
  EXPECT_EQ(root.st_mode & 07777, 0755u);
  EXPECT_EQ(configs.st_mode & 07777, 02775u);
  EXPECT_EQ(OwnerOf("opt/quorvex/ardo/drives/c/inetpub/ftproot/configs"), ServiceUid());
  if (::geteuid() == 0) {
    const std::string group = Read("etc/group");
    const auto at = group.find(std::string(kUploadGroup) + ":x:");
    ASSERT_NE(at, std::string::npos) << group;
    const std::string gid = group.substr(at + std::string(kUploadGroup).size() + 3);
    EXPECT_EQ(std::to_string(configs.st_gid), gid.substr(0, gid.find(':')));
  }
}

// The registry (leases, the saved role, the agents' settings), the SNMP agents' store and the
// placed configuration are written by the services as their account.
TEST_F(ServiceFolders, WhatTheServicesWriteLiesInFoldersOfTheirAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives folders to another account";
  ASSERT_TRUE(RunStep(CreateAccounts));
  ASSERT_TRUE(RunStep(InitializeFolders));
  for (const char* folder : run::kServiceWrittenFolders) {
    EXPECT_EQ(OwnerOf(std::string("opt/quorvex/ardo/") + folder), ServiceUid()) << folder;
  }
  EXPECT_EQ(OwnerOf("var/opt/quorvex/ardo/userlocal/logs"), ServiceUid());
}

using SetupFtpFolder = ScratchRoot;

TEST_F(SetupFtpFolder, CarriesACopyOfTheLiveConfigurationsFiles) {
  Write("opt/quorvex/ardo/usersys/live/panels.cfg", "the panels\n");
  Write("opt/quorvex/ardo/usersys/live/take.sal", "a salvo\n");
  Write("opt/quorvex/ardo/usersys/live/sub/deeper.cfg", "not a file of the folder itself\n");
  Write("secret", "root's own\n");
  fs::create_symlink(Path("secret"), Path("opt/quorvex/ardo/usersys/live/link.cfg"));
  Write("opt/quorvex/ardo/drives/c/inetpub/ftproot/configs/take.sal", "an older copy\n");
  ASSERT_TRUE(RunStep(CreateAccounts));
  ASSERT_TRUE(RunStep(PrepareFtpFolder));
  const std::string configs = "opt/quorvex/ardo/drives/c/inetpub/ftproot/configs/";
  EXPECT_EQ(Read(configs + "panels.cfg"), "the panels\n");
  EXPECT_EQ(Read(configs + "take.sal"), "a salvo\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path(configs + "sub"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path(configs + "link.cfg"))));
  struct stat folder {}, copy {};
  ASSERT_EQ(::stat(Path(configs).c_str(), &folder), 0);
  ASSERT_EQ(::stat(Path(configs + "panels.cfg").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_uid, folder.st_uid) << "the services account's, like the folder";
}

}  // namespace
}  // namespace lx::setup::test
