// /RegServer and /UnregServer of a local server: the class registration and the service file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Interfaces/LxBusTest.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Registry/RegistryKey.h"

namespace {

namespace fs = std::filesystem;

class LocalServerRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lxreg.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    ::setenv("LX_INSTALL_ROOT", m_root.c_str(), 1);
    ::unsetenv("LX_REGISTRY_DIR");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

  static std::optional<int> Run(lx::bus::LocalServer& server, const char* arg) {
    char program[] = "LxBusTestServer";
    std::string text = arg;
    char* argv[] = {program, text.data(), nullptr};
    return server.HandleRegistrationArgs(2, argv);
  }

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
  for (auto [reg, unreg] : forms) {
    ASSERT_EQ(Run(server, reg), 0) << reg;
    EXPECT_TRUE(Registered()) << reg;
    std::ifstream in(ServiceFile());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Name=com.quorvex.LxBusTestServer\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Exec=\"" + fs::read_symlink("/proc/self/exe").string() + "\""), std::string::npos)
        << text.str();
    ASSERT_EQ(Run(server, unreg), 0) << unreg;
    EXPECT_FALSE(Registered()) << unreg;
    EXPECT_FALSE(fs::exists(ServiceFile())) << unreg;
  }
  for (const char* other : {"RegServer", "/Embedding", "--regserverx"}) {
    EXPECT_EQ(Run(server, other), std::nullopt) << other;
  }
  EXPECT_FALSE(Registered());
}

TEST(BusNames, ComeFromTheProgramFileName) {
  EXPECT_EQ(lx::bus::BusNameForProgram("/opt/quorvex/ardo/bin/LxRtrServerCO"), "com.quorvex.LxRtrServerCO");
  EXPECT_EQ(lx::bus::BusNameForProgram("LXDB.exe"), "com.quorvex.LXDB");
  EXPECT_EQ(lx::bus::BusNameForProgram("/x/7zip tool"), "com.quorvex._7zip_tool");
}

}  // namespace
