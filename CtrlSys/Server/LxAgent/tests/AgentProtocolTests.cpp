// The agent program on its own network namespace, spoken to by a python3 peer: the agent
// protocol's reading rules, reply ports, the refusal of unknown senders and of host changes
// while they are switched off, the registry requests, and discovery's device types.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "BusTestEnvironment.h"
#include "Interfaces/LXAGENTLib.h"
#include "Platform/Com/Activation.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/ChildProcess.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

using namespace std::chrono_literals;
using lx::testing::TwoControllerNetwork;

constexpr const char* kAck = "<?xml VERSION=\"1.0\"?><LXAP><LXAP_ACK></LXAP_ACK></LXAP>";
constexpr const char* kEmptyNack = "<?xml VERSION=\"1.0\"?><LXAP><LXAP_NACK></LXAP_NACK></LXAP>";

std::string Reply(const std::string& opcode, const std::string& content) {
  return "<?xml VERSION=\"1.0\"?><LXAP><" + opcode + ">" + content + "</" + opcode + "></LXAP>";
}

// What the peer heard: per case, (local port, source port, datagram).
struct Heard {
  int localPort;
  int sourcePort;
  std::string data;
};

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct Case {
  std::string send;       // text, or bytes in hex when hex is set
  bool hex = false;
  int fromPort = 7000;
  double wait = 0.4;
};

class AgentOnTheWire : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
    m_net = std::make_unique<TwoControllerNetwork>();
    if (!m_net->Ok()) GTEST_SKIP() << "could not build the namespaces (ip netns)";
    m_bus.SetUp();
    m_busUp = true;
    Config().WriteString("Controller1IP", m_net->Address(1));
    Config().WriteDword("ControllerNumber", 1);
    ASSERT_EQ(std::system((std::string(LX_AGENT_PROGRAM) + " -RegServer").c_str()), 0);
  }
  void TearDown() override {
    StopAgent();
    if (m_busUp) m_bus.TearDown();
  }

  static lx::RegistryKey Config() { return lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey); }

  void StartAgent() {
    m_agent = ::fork();
    if (m_agent == 0) {
      ::execlp("ip", "ip", "netns", "exec", m_net->Namespace(1).c_str(), LX_AGENT_PROGRAM, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  void StopAgent() {
    if (m_agent <= 0) return;
    ::kill(m_agent, SIGTERM);
    ::waitpid(m_agent, nullptr, 0);
    m_agent = 0;
  }

  // Runs the peer in one controller's namespace against the agent's port; per case what it heard.
  std::vector<std::vector<Heard>> Exchange(int peerController, int agentPort, const std::vector<Case>& cases,
                                           const Case& probe) {
    const std::string file = m_bus.Root() + "/cases.json";
    std::ostringstream json;
    // A peer on another host also hears what the agent sends to its port 6556 there.
    const std::string listen = peerController == 1 ? "[]" : "[6556]";
    json << "{\"to\": [\"" << m_net->Address(1) << "\", " << agentPort << "], \"listen\": " << listen
         << ", \"probe\": ";
    json << CaseJson(probe) << ", \"cases\": [";
    for (std::size_t i = 0; i < cases.size(); ++i) json << (i ? ", " : "") << CaseJson(cases[i]);
    json << "]}";
    std::ofstream(file) << json.str();
    const std::string command = m_net->Exec(peerController, std::string("python3 ") + LX_UDP_PEER + " " + file);
    std::vector<std::vector<Heard>> heard(cases.size());
    FILE* out = ::popen(command.c_str(), "r");
    char line[70000];
    while (out != nullptr && std::fgets(line, sizeof line, out) != nullptr) {
      std::istringstream fields(line);
      std::size_t index = 0;
      Heard h{};
      std::string hex;
      if (fields >> index >> h.localPort >> h.sourcePort >> hex && index < heard.size()) {
        h.data = FromHex(hex);
        heard[index].push_back(h);
      }
    }
    if (out != nullptr) ::pclose(out);
    return heard;
  }

  static std::string CaseJson(const Case& c) {
    std::ostringstream json;
    json << "{\"" << (c.hex ? "hex" : "send") << "\": " << JsonText(c.send) << ", \"from\": " << c.fromPort
         << ", \"wait\": " << c.wait << "}";
    return json.str();
  }
  // Asked until the agent answers, from a port of its own.
  static Case Probe() { return {Query("probe"), false, 7999}; }
  // Whether the agent answers a request from the other controller (within the probe's time).
  bool AgentAnswers() { return !Exchange(2, 6556, {{Query("probe")}}, Probe())[0].empty(); }

  static std::string Query(const std::string& service) {
    return "<LXAP_SVCQUERYLX><NAME>" + service + "</NAME></LXAP_SVCQUERYLX>";
  }

  std::unique_ptr<TwoControllerNetwork> m_net;
  lx::bus::testing::BusTestEnvironment m_bus;
  bool m_busUp = false;
  pid_t m_agent = 0;
};

TEST_F(AgentOnTheWire, ReadsDocumentsByItsRulesAndRepliesToTheRequestersPort) {
  StartAgent();
  const std::string stopped = Reply("LXAP_SVCQUERYRSP", "STOPPED");
  const struct {
    const char* what;
    std::string document;
    std::size_t replies;
  } rules[] = {
      {"complete document", "<?xml VERSION=\"1.0\"?><LXAP>" + Query("NoSuchService") + "</LXAP>", 1},
      {"no declaration and no root", Query("NoSuchService"), 1},
      {"inside an unknown element", "<WRAP><X>" + Query("NoSuchService") + "</X></WRAP>", 1},
      {"two opcode elements", "<LXAP>" + Query("A") + Query("B") + "</LXAP>", 2},
      {"the first element never ends", "<LXAP_SVCQUERYLX><NAME>A</NAME>", 0},
      {"an attribute makes another name", "<LXAP_SVCQUERYLX a=\"1\"><NAME>A</NAME></LXAP_SVCQUERYLX>", 0},
      {"an empty-element opcode is skipped", "<LXAP_SVCQUERYLX/>", 0},
      {"text after a NUL is not read", std::string("<LXAP_ACK></LXAP_ACK>") + '\0' + Query("A"), 0},
  };
  std::vector<Case> cases;
  for (const auto& rule : rules) cases.push_back({rule.document});
  const auto heard = Exchange(2, 6556, cases, Probe());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(heard[i].size(), rules[i].replies) << rules[i].what;
    for (const Heard& h : heard[i]) {
      EXPECT_EQ(h.data, stopped) << rules[i].what;
      EXPECT_EQ(h.localPort, 7000) << rules[i].what;  // the port the request came from
      EXPECT_EQ(h.sourcePort, 6556) << rules[i].what;
    }
  }
}

TEST_F(AgentOnTheWire, ImageNamesGoToTheAgentPortOfTheRequester) {
  const std::filesystem::path bin = std::filesystem::path(m_bus.Root()) / "bin";
  std::filesystem::create_directories(bin);
  const std::string program = (bin / "LxRtrAgentTestProcess").string();
  std::filesystem::copy_file(LX_TEST_PROCESS_PROGRAM, program);
  StartAgent();
  // The agent answers on the wire once it serves on the bus. A request on the bus before that
  // (this test's or the process's registration) would have the bus start a second agent, outside
  // the namespace, which would then hold the registration the agent asked here never sees.
  ASSERT_TRUE(AgentAnswers());
  // Held to the end: started without a service registration, the agent ends with its last
  // object, which this test's would be while the process has not yet registered.
  ComPtr<ILxAgent2Itf> agent;
  ASSERT_EQ(CoCreateInstance(CLSID_LxAgentImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxAgent2Itf::kIid, agent.PutVoid()),
            S_OK);
  std::string error;
  const std::unique_ptr<lx::ChildProcess> child = lx::ChildProcess::Start(program, {}, &error);
  ASSERT_TRUE(child) << error;
  const pid_t process = child->Pid();
  bool registered = false;
  for (const auto until = std::chrono::steady_clock::now() + 30s;
       !registered && std::chrono::steady_clock::now() < until;) {
    ComPtr<ILxProcessItf> object;
    LxStatus status = sLxRetry;
    registered = SUCCEEDED(agent->GetProcessItf("", process, object.Put(), &status)) && status == sLxSuccess;
    if (!registered) std::this_thread::sleep_for(50ms);  // the process registers at its own pace
  }
  ASSERT_TRUE(registered);
  const std::string pid = std::to_string(process);
  const auto heard = Exchange(2, 6556,
                              {{"<LXAP_GETIMAGE><PID>" + pid + "</PID><PID>1</PID></LXAP_GETIMAGE>"},
                               {"<LXAP_GETIMAGE><PID>999999</PID></LXAP_GETIMAGE>"},
                               {"<LXAP_GETPROCPTR><PID>" + pid + "</PID></LXAP_GETPROCPTR>"}},
                              Probe());
  child->Stop(SIGTERM);
  ASSERT_EQ(heard[0].size(), 1u);  // for the first PID only
  EXPECT_EQ(heard[0][0].localPort, 6556);
  EXPECT_EQ(heard[0][0].data, Reply("LXAP_IMAGEDATA", "<HOST_NAME>" + m_net->Address(1) + "</HOST_NAME><PID>" + pid +
                                                          "</PID><NAME>LxRtrAgentTestProcess</NAME>"));
  EXPECT_TRUE(heard[1].empty());  // an unknown process has no name
  ASSERT_EQ(heard[2].size(), 1u);  // object references do not leave the host
  EXPECT_EQ(heard[2][0].data, kEmptyNack);
}

TEST_F(AgentOnTheWire, HostChangesAreRefusedWhileSwitchedOffAndFromUnknownSenders) {
  lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\Probe").WriteDword("Kept", 7);
  const std::string read = "<LXAP_READREG><NAME>Probe</NAME></LXAP_READREG>";
  const std::string remove = "<LXAP_DELETEREG><NAME>Probe</NAME><NAME>Any</NAME></LXAP_DELETEREG>";

  StartAgent();  // AgentRemoteControl is not set
  auto heard = Exchange(1, 6556, {{read}, {remove}}, Probe());
  for (const auto& replies : heard) {
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].data, kEmptyNack);
  }
  StopAgent();

  Config().WriteDword("AgentRemoteControl", 1);
  StartAgent();
  // Controller 2's address is not configured: an unknown sender.
  heard = Exchange(2, 6556, {{read}, {remove}, {"<LXAP_TERMPROC><PID>1</PID></LXAP_TERMPROC>"}}, Probe());
  ASSERT_EQ(heard[0].size(), 1u);
  EXPECT_EQ(heard[0][0].data, kEmptyNack);
  ASSERT_EQ(heard[1].size(), 1u);
  EXPECT_EQ(heard[1][0].data, kEmptyNack);
  ASSERT_EQ(heard[2].size(), 1u);
  EXPECT_EQ(heard[2][0].data, kEmptyNack);
  EXPECT_EQ(lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\Probe").ReadDword("Kept"), 7u);
}

TEST_F(AgentOnTheWire, CommandsRunOnlyAllowedProgramsWithTheirArgumentsAsTheyAre) {
  const std::string root = m_bus.Root();
  Config().WriteDword("AgentRemoteControl", 1);
  Config().WriteString("AgentShellPrograms", "/usr/bin/touch");
  StartAgent();
  const std::string command = "<LXAP_EXECSHELL><COMMAND>/usr/bin/touch " + root + "/made \"" + root +
                              "/a;touch " + root + "/injected\"</COMMAND><COMMAND>/bin/sh -c \"touch " + root +
                              "/shell\"</COMMAND><COMMAND></COMMAND></LXAP_EXECSHELL>";
  const std::string fromUnknown = "<LXAP_EXECSHELL><COMMAND>/usr/bin/touch " + root + "/unknown</COMMAND></LXAP_EXECSHELL>";
  // The query after each command answers once the commands before it have ended.
  auto heard = Exchange(1, 6556, {{command}, {Query("A")}}, Probe());
  EXPECT_TRUE(heard[0].empty()) << "a command gets no reply";
  ASSERT_EQ(heard[1].size(), 1u);
  heard = Exchange(2, 6556, {{fromUnknown}, {Query("A")}}, Probe());
  ASSERT_EQ(heard[0].size(), 1u);
  EXPECT_EQ(heard[0][0].data, kEmptyNack);
  EXPECT_TRUE(std::filesystem::exists(root + "/made"));
  for (const char* never : {"/injected", "/shell", "/unknown"}) EXPECT_FALSE(std::filesystem::exists(root + never)) << never;
}

TEST_F(AgentOnTheWire, ServiceControlAnswersOnceTheSupervisorHasActed) {
  const std::filesystem::path root = m_bus.Root();
  std::filesystem::create_directories(root / "bin");
  std::filesystem::create_directories(root / "state");
  std::filesystem::copy_file(LX_SUPERVISOR_PROGRAM, root / "bin" / "LxSupervisor");
  std::filesystem::copy_file(LX_CAPABILITY_LAUNCHER, root / "bin" / "LxWithCapabilities");
  // The stand-in plays the native-protocol interface, whose service (LxExternalNP) the supervisor
  // runs by its program's name; a copy under another name is a program of the folder, no service.
  std::filesystem::copy_file(LX_TEST_SERVICE_PROGRAM, root / "bin" / "LxNPExternal");
  std::filesystem::copy_file(LX_TEST_SERVICE_PROGRAM, root / "bin" / "LxTestService");
  ::setenv("LX_USERLOCAL_ROOT", (root / "userlocal").c_str(), 1);
  ::setenv("LX_SERVICE_CONTROL", "supervisor", 1);
  ::setenv("LX_TEST_SERVICE_STATE", (root / "state").c_str(), 1);
  const pid_t supervisor = ::fork();
  if (supervisor == 0) {
    const std::string program = (root / "bin" / "LxSupervisor").string();
    ::execl(program.c_str(), program.c_str(), "LxNPExternal", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto starts = [&] {
    std::ifstream log(root / "state" / "LxNPExternal.log");
    std::string all((std::istreambuf_iterator<char>(log)), {});
    std::size_t count = 0;
    for (std::size_t at = all.find("started"); at != std::string::npos; at = all.find("started", at + 1)) ++count;
    return count;
  };
  for (int i = 0; i < 500 && starts() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(starts(), 1u);

  const auto control = [](const std::string& name, const std::string& command) {
    return "<LXAP_CONTROLLX><NAME>" + name + "</NAME><COMMAND>" + command + "</COMMAND></LXAP_CONTROLLX>";
  };
  StartAgent();  // AgentRemoteControl is not set
  auto heard = Exchange(1, 6556, {{control("LxExternalNP", "STOP")}}, Probe());
  ASSERT_EQ(heard[0].size(), 1u);
  EXPECT_EQ(heard[0][0].data, kEmptyNack);
  StopAgent();

  Config().WriteDword("AgentRemoteControl", 1);
  StartAgent();
  const std::string ok = Reply("LXAP_SERVICERSP", "OK");
  const std::vector<Case> cases = {
      {control("LxExternalNP", "START")},
      {control("LxExternalNP", "STOP"), false, 7000, 2},
      {Query("LxExternalNP")},
      {control("LxExternalNP", "STOP")},
      {control("LxExternalNP", "START")},
      {control("LxExternalNP", "RESTART"), false, 7000, 6},  // a pause of 3 s between stop and start
      {control("LxNothing", "START")},
      {control("sh", "STOP")},
      {control("LxTestService", "START")},
      {control("LxExternalNP", "PAUSE")},
  };
  heard = Exchange(1, 6556, cases, Probe());
  heard.push_back(Exchange(2, 6556, {{control("LxExternalNP", "STOP")}}, Probe())[0]);
  StopAgent();
  ::kill(supervisor, SIGTERM);
  ::waitpid(supervisor, nullptr, 0);

  const std::vector<std::string> expected = {
      Reply("LXAP_SERVICERSP", "STARTED"), ok, Reply("LXAP_SVCQUERYRSP", "STOPPED"), Reply("LXAP_SERVICERSP", "STOPPED"),
      ok, ok, Reply("LXAP_SERVICERSP", "ERROR"), Reply("LXAP_SERVICERSP", "ERROR"), Reply("LXAP_SERVICERSP", "ERROR"),
      Reply("LXAP_SERVICERSP", "ERROR"),
      kEmptyNack /* controller 2 is not configured */};
  ASSERT_EQ(heard.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(heard[i].size(), 1u) << i;
    EXPECT_EQ(heard[i][0].data, expected[i]) << i;
  }
  EXPECT_EQ(starts(), 3u) << "started by the supervisor, by START and by RESTART";
}

TEST_F(AgentOnTheWire, RegistryRequestsStayBelowTheSystemsKey) {
  Config().WriteDword("AgentRemoteControl", 1);
  StartAgent();
  std::vector<Case> cases = {
      {"<LXAP_WRITEREG><NAME>\\Site\\\\Panels\\</NAME>"
       "<REG_VALUE><NAME>Count</NAME><VALUE>12x</VALUE><DATA_FORMAT>NUMBER</DATA_FORMAT></REG_VALUE>"
       "<REG_VALUE><NAME>Old</NAME><VALUE></VALUE><DATA_FORMAT>SUBKEY</DATA_FORMAT></REG_VALUE>"
       "<REG_VALUE><NAME>Label</NAME><VALUE>Studio-A</VALUE><DATA_FORMAT>STRING</DATA_FORMAT></REG_VALUE>"
       "</LXAP_WRITEREG>"},
      {"<LXAP_WRITEREG><NAME>Site</NAME>"
       "<REG_VALUE><NAME>..\\..\\Escaped</NAME><VALUE></VALUE><DATA_FORMAT>SUBKEY</DATA_FORMAT></REG_VALUE>"
       "</LXAP_WRITEREG>"},
      {"<LXAP_READREG><NAME>Site\\Panels</NAME></LXAP_READREG>"},
      {"<LXAP_WRITEREG><NAME>..\\Outside</NAME></LXAP_WRITEREG>"},
      {"<LXAP_DELETEREG><NAME>Site</NAME></LXAP_DELETEREG>"},
      {"<LXAP_DELETEREG><NAME>Site\\Panels</NAME><NAME>Old</NAME></LXAP_DELETEREG>", false, 7100},
      {"<LXAP_DELETEREG><NAME>Site\\Panels</NAME><NAME>NeverThere</NAME></LXAP_DELETEREG>"},
  };
  // Each answer follows the registry's writes to disk, which a loaded machine can hold up past the
  // usual wait: a late answer would be heard in the next case's time.
  for (Case& c : cases) c.wait = 2.0;
  const auto heard = Exchange(1, 6556, cases, Probe());
  ASSERT_EQ(heard.size(), cases.size());
  for (const auto& replies : heard) ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(heard[0][0].data, kAck);
  EXPECT_EQ(heard[1][0].data, Reply("LXAP_NACK", "Unable to create key ..\\..\\Escaped"));
  EXPECT_EQ(heard[2][0].data,
            Reply("LXAP_REGREADRSP", "<NAME>Site\\Panels</NAME><REG_VALUE><NAME>Count</NAME><VALUE>12</VALUE></REG_VALUE>"
                                     "<REG_VALUE><NAME>Label</NAME><VALUE>Studio-A</VALUE></REG_VALUE>"));
  EXPECT_EQ(heard[3][0].data, Reply("LXAP_NACK", "Unable to open key ..\\Outside"));
  EXPECT_EQ(heard[4][0].data, Reply("LXAP_NACK", "Unable to delete key "));
  EXPECT_EQ(heard[5][0].data, kAck);
  EXPECT_EQ(heard[5][0].localPort, 7100);
  EXPECT_EQ(heard[6][0].data, kAck);

  const lx::RegistryKey panels = lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\Site\\Panels");
  ASSERT_TRUE(panels);
  EXPECT_EQ(panels.ReadDword("Count"), 12u);
  EXPECT_FALSE(panels.OpenSubKey("Old"));
  EXPECT_FALSE(lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Escaped"));
  EXPECT_FALSE(lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Outside"));
}

TEST_F(AgentOnTheWire, DiscoveryAnswersWithTheControllersDeviceType) {
  const struct {
    std::uint32_t controllerNumber;
    const char* productName;
    std::uint32_t expected;
  } setups[] = {{1, "LX4000", 144}, {2, "LX4000", 145}, {0, "LX4000", 145}, {1, "LX400", 147}};
  for (const auto& setup : setups) {
    Config().WriteDword("ControllerNumber", setup.controllerNumber);
    Config().WriteString("ProductName", setup.productName);
    StartAgent();
    const std::string request = "00000014" "0000004d" "00000010" "00000900";  // sequence 77
    const std::string foreign = "00000015" "0000004e" "00000010" "00000900";  // another source ID
    const auto heard = Exchange(2, 49999, {{foreign, true, 7200, 0.3}, {request, true, 7200}}, {request, true, 7999});
    StopAgent();
    ASSERT_EQ(heard[1].size(), 1u) << setup.expected;
    const Heard& reply = heard[1][0];
    EXPECT_TRUE(heard[0].empty());
    EXPECT_EQ(reply.localPort, 7200);
    EXPECT_EQ(reply.sourcePort, 49999);
    ASSERT_EQ(reply.data.size(), 28u);
    const auto word = [&](int i) {
      std::uint32_t w = 0;
      for (int b = 0; b < 4; ++b) w = w << 8 | static_cast<unsigned char>(reply.data[i * 4 + b]);
      return w;
    };
    EXPECT_EQ(word(0), 20u);
    EXPECT_EQ(word(2), 28u);
    EXPECT_EQ(word(3), 0x80000900u);
    EXPECT_EQ(word(4), 77u);
    EXPECT_EQ(word(5), 1u);
    EXPECT_EQ(word(6), setup.expected);
  }
}

}  // namespace
