// The registration's stamp changes with each thing it reads or wrote, and only then.
#include "RegistrationStamp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ControllerSite.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "SystemRegistration.h"

namespace {

namespace fs = std::filesystem;

// Builds a throwaway tree of small text files under the names the registration expects, plus one
// class entry, so a test can alter one input at a time and compare stamps.
class RegistrationStampTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lxstamp.XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, hence the writable string; m_dir is set only once
    // the folder exists.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    for (const fs::path& folder : {Bin(), Modules(), Services()}) fs::create_directories(folder);
    // Programs without a registration switch get no file here.
    for (const lx::run::SystemProgram& program : lx::run::SystemPrograms())
      if (lx::run::HasRegistration(program)) Write(Bin() / program.program, "program");
    for (const std::string& module : lx::run::SystemModules()) Write(Modules() / module, "module");
    Write(Services() / "com.quorvex.LXDB.service", "[D-BUS Service]\n");
    SetClassValue("{1}", "InprocServer32");
  }
  void TearDown() override { fs::remove_all(m_dir); }

  fs::path Bin() const { return m_dir / "bin"; }
  fs::path Modules() const { return m_dir / "lib"; }
  fs::path Services() const { return m_dir / "services"; }
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
  static void SetClassValue(const std::string& clsid, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The empty name addresses the key's default value. The size counts the terminating null, so
    // "InprocServer32" is written as 15 bytes.
    ASSERT_EQ(RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  std::string Stamp() const { return lx::run::RegistrationStamp(Bin(), Modules(), Services()); }

  lx::testing::TempRegistry m_registry;
  fs::path m_dir;
};

// The cases run in order on one tree and each keeps its effect: the module removed in the third
// stays gone for the rest. That is why the stamp to compare with is taken anew for each case.
TEST_F(RegistrationStampTest, EveryChangeToWhatTheRegistrationReadsOrWroteChangesIt) {
  // Calling front() on an empty list is undefined, so this has to stop the test first.
  ASSERT_FALSE(lx::run::SystemModules().empty());
  const fs::path module = Modules() / lx::run::SystemModules().front();
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"a module rebuilt to the same size", [&] {
         // "MODULE" is six bytes, as "module" was, so size cannot reveal the change; the rename
         // puts a different file at the same path.
         Write(Modules() / "new", "MODULE");
         fs::rename(Modules() / "new", module);
       }},
      {"a module grown", [&] { Write(module, "a longer module"); }},
      {"a module gone", [&] { fs::remove(module); }},
      {"a service file removed", [&] { fs::remove(Services() / "com.quorvex.LXDB.service"); }},
      {"a service file added", [&] { Write(Services() / "other.service", "x"); }},
      {"a class value changed", [&] { SetClassValue("{1}", "LocalServer32"); }},
      {"a class added", [&] { SetClassValue("{2}", "InprocServer32"); }},
  };
  for (const Case& c : cases) {
    const std::string before = Stamp();
    // Without this check, a stamp that differed on every call would pass all the comparisons
    // below.
    EXPECT_EQ(Stamp(), before) << "nothing changed before " << c.what;
    c.change();
    EXPECT_NE(Stamp(), before) << c.what;
  }
}

}  // namespace
