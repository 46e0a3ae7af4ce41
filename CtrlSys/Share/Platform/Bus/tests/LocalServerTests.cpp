// /RegServer and /UnregServer of a local server: the class registration and the service file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "Interfaces/LxBusTest.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Registry/RegistryKey.h"
#include "ServiceStartLine.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh install root and a private bus address through environment variables,
// which SetUp sets again before each test. A test registers or unregisters through LocalServer,
// then checks the outcome with Registered for the class key and ServiceFile for the file the bus
// reads.
class LocalServerRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lxreg.XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the name is copied to m_root only
    // afterwards. If it fails, SetUp ends before the environment is touched.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    ::setenv("LX_INSTALL_ROOT", m_root.c_str(), 1);
    ::unsetenv("LX_REGISTRY_DIR");
    ::unsetenv("LX_BUS_SERVICE_DIR");
    ::setenv("LX_BUS_ADDRESS", ("unix:path=" + m_root + "/bus").c_str(), 1);  // a private bus
  }
  void TearDown() override {
    // With an error code remove_all reports a failed clean-up instead of throwing, so it cannot
    // fail a test.
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

  // Passes the switch as main would receive it, in writable copies because argv holds plain char
  // pointers. An empty result means the argument is no registration switch, which differs from 0,
  // a switch carried out.
  static std::optional<int> Run(lx::bus::LocalServer& server, const char* arg) {
    char program[] = "LxBusTestServer";
    std::string text = arg;
    char* argv[] = {program, text.data(), nullptr};
    return server.HandleRegistrationArgs(2, argv);
  }

  // Asks for the directory on each call, so the path follows the environment of that moment.
  static std::string ServiceFile() {
    return lx::bus::ServiceDirectory() + "/com.quorvex.LxBusTestServer.service";
  }
  static bool Registered() {
    return static_cast<bool>(lx::RegistryKey::Open(
        HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(CLSID_LxBusTest) + "\\LocalServer32"));
  }

  std::string m_root;
};

TEST_F(LocalServerRegistration, SwitchesInEitherFormAndAnyCase) {
  lx::bus::LocalServer server("LxBusTestServer", {{&kLxBusTestClass, "LxBusTest Class", nullptr}});
  const std::pair<const char*, const char*> forms[] = {
      {"/RegServer", "/UnregServer"}, {"-regserver", "-UNREGSERVER"}, {"/REGSERVER", "-UnRegServer"}};
  // Each pair undoes its own registration, so the next one starts from nothing and cannot pass on
  // what an earlier one left. The null factory is enough, as no object is made.
  for (auto [reg, unreg] : forms) {
    ASSERT_EQ(Run(server, reg), 0) << reg;
    EXPECT_TRUE(Registered()) << reg;
    std::ifstream in(ServiceFile());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Name=com.quorvex.LxBusTestServer\n"), std::string::npos) << text.str();
    // The start line is expected to name the file of the running process, not the bare program
    // name that Run passes as argv[0].
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(text.str().find(lx::bus::testing::ExpectedServiceStartLine(self)), std::string::npos) << text.str();
    ASSERT_EQ(Run(server, unreg), 0) << unreg;
    EXPECT_FALSE(Registered()) << unreg;
    EXPECT_FALSE(fs::exists(ServiceFile())) << unreg;
  }
  // Near misses: no leading sign, another switch, and a doubled dash with an extra letter.
  for (const char* other : {"RegServer", "/Embedding", "--regserverx"}) {
    EXPECT_EQ(Run(server, other), std::nullopt) << other;
  }
  EXPECT_FALSE(Registered());
}

// /RegServer writes where the bus the program uses reads; a system bus also learns the account.
TEST_F(LocalServerRegistration, ServiceFileGoesWhereTheBusInUseReads) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> environment;
    std::string directory;
  } cases[] = {
      {"private bus", {{"LX_BUS_ADDRESS", "unix:path=/x"}}, m_root + "/share/dbus-1/services"},
      {"session bus", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"}, {"XDG_DATA_HOME", m_root + "/data"}},
       m_root + "/data/dbus-1/services"},
      {"started by the system bus", {{"DBUS_STARTER_ADDRESS", "unix:path=/x"}, {"DBUS_STARTER_BUS_TYPE", "system"}},
       "/usr/share/dbus-1/system-services"},
      {"system bus, configured folder", {{"LX_BUS_SERVICE_DIR", m_root + "/system-services"}},
       m_root + "/system-services"},
  };
  const char* settings[] = {"LX_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DBUS_STARTER_BUS_TYPE",
                            "DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_HOME", "LX_BUS_SERVICE_DIR"};
  for (const Case& c : cases) {
    // Without this, case two would still see the LX_BUS_ADDRESS of case one. After the loop only
    // the last case's LX_BUS_SERVICE_DIR is set, and the registration below relies on it, so the
    // configured system folder has to stay last.
    for (const char* name : settings) ::unsetenv(name);
    for (const auto& [name, value] : c.environment) ::setenv(name, value.c_str(), 1);
    EXPECT_EQ(lx::bus::ServiceDirectory(), c.directory) << c.what;
  }
  // The system bus's service file, written into the configured folder.
  lx::bus::LocalServer server("LxBusTestServer", {{&kLxBusTestClass, "LxBusTest Class", nullptr}});
  ASSERT_EQ(server.Register("/opt/lx/bin/LxBusTestServer"), S_OK);
  std::ifstream in(m_root + "/system-services/com.quorvex.LxBusTestServer.service");
  std::stringstream text;
  text << in.rdbuf();
  // The line breaks on both sides make this match a whole line. LX_SERVICE_USER has to be a string
  // literal to be joined here.
  EXPECT_NE(text.str().find("\nUser=" LX_SERVICE_USER "\n"), std::string::npos) << text.str();
  EXPECT_EQ(server.Unregister(), S_OK);
  ::unsetenv("LX_BUS_SERVICE_DIR");
}

// The folder and ".exe" are dropped and a space becomes an underscore. An element of a D-Bus name
// may not begin with a digit, hence the underscore before "7zip".
TEST(BusNames, ComeFromTheProgramFileName) {
  EXPECT_EQ(lx::bus::BusNameForProgram("/opt/quorvex/ardo/bin/LxRtrServerCO"), "com.quorvex.LxRtrServerCO");
  EXPECT_EQ(lx::bus::BusNameForProgram("LXDB.exe"), "com.quorvex.LXDB");
  EXPECT_EQ(lx::bus::BusNameForProgram("/x/7zip tool"), "com.quorvex._7zip_tool");
}

}  // namespace
