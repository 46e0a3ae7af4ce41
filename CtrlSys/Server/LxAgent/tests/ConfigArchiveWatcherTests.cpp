// The configuration watcher over real folders and real archives built by bsdtar and python3.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <thread>

#include "Server/LxAgent/ConfigArchiveWatcher.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

template <class F>
bool Eventually(F condition, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

class ConfigWatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lxcfg.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    m_watched = m_root / "ftproot" / "configs";
    m_live = m_root / "usersys" / "live";
    fs::create_directories(m_live);
    m_watcher = std::make_unique<lx::agent::ConfigArchiveWatcher>(m_watched.string(), m_live.string(), nullptr, 200ms);
  }
  void TearDown() override {
    m_watcher.reset();
    fs::remove_all(m_root);
  }

  // Builds an archive from a folder of files with bsdtar, then moves it into the upload folder.
  void UploadZip(const std::string& name, const std::map<std::string, std::string>& files) {
    const fs::path source = m_root / ("src-" + name);
    for (const auto& [path, text] : files) WriteFile(source / path, text);
    const fs::path built = m_root / name;
    ASSERT_TRUE(RunCommand("cd '" + source.string() + "' && bsdtar -a -cf '" + built.string() + "' *"));
    fs::rename(built, m_watched / name);
  }

  // An archive with one crafted entry (python3's zipfile writes what it is told).
  void UploadCraftedZip(const std::string& name, const std::string& entry, bool symlink) {
    const fs::path built = m_root / name;
    const std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1],'w')\n"
        "z.writestr('good.cfg','fine')\n"
        "i=zipfile.ZipInfo(sys.argv[2])\n"
        "if sys.argv[3]=='1': i.external_attr=(0o120777<<16)\n"
        "z.writestr(i,'/etc/passwd' if sys.argv[3]=='1' else 'bad')\n"
        "z.close()\n";
    WriteFile(m_root / "craft.py", script);
    ASSERT_TRUE(RunCommand("python3 '" + (m_root / "craft.py").string() + "' '" + built.string() + "' '" + entry + "' " +
                    (symlink ? "1" : "0")));
    fs::rename(built, m_watched / name);
  }

  fs::path m_root;
  fs::path m_watched;
  fs::path m_live;
  std::unique_ptr<lx::agent::ConfigArchiveWatcher> m_watcher;
};

TEST_F(ConfigWatcher, AnUploadedArchiveBecomesTheLiveConfiguration) {
  WriteFile(m_live / "Panels" / "old.cfg", "old");
  UploadZip("site.zip", {{"Routers.cfg", "routers v2"}, {"Panels/old.cfg", "new"}, {"Panels/4701.cfg", "panel"}});
  WriteFile(m_watched / "notes.txt", "plain file");
  WriteFile(m_watched / ".hidden", "not copied");

  ASSERT_TRUE(Eventually([&] { return !fs::exists(m_watched / "site.zip"); }));
  EXPECT_EQ(ReadFile(m_live / "Routers.cfg"), "routers v2");
  EXPECT_EQ(ReadFile(m_live / "Panels" / "old.cfg"), "new");  // folder names kept: no collisions
  EXPECT_EQ(ReadFile(m_live / "Panels" / "4701.cfg"), "panel");
  ASSERT_TRUE(Eventually([&] { return fs::exists(m_live / "notes.txt"); }));
  EXPECT_EQ(ReadFile(m_live / "notes.txt"), "plain file");
  EXPECT_FALSE(fs::exists(m_live / ".hidden"));
}

TEST_F(ConfigWatcher, ABadArchiveChangesNothingAndIsKept) {
  WriteFile(m_live / "Routers.cfg", "current");
  const fs::path escaped = m_root / "usersys" / "escaped.cfg";
  const struct {
    const char* name;
    const char* entry;
    bool symlink;
  } crafted[] = {
      {"climb.zip", "../escaped.cfg", false},
      {"absolute.zip", "/tmp/lx-agent-absolute.cfg", false},
      {"link.zip", "Routers.cfg", true},
  };
  for (const auto& c : crafted) UploadCraftedZip(c.name, c.entry, c.symlink);
  WriteFile(m_watched / "broken.zip", "this is no archive");
  UploadZip("late.zip", {{"Late.cfg", "late"}});  // a good one beside them still applies

  ASSERT_TRUE(Eventually([&] { return !fs::exists(m_watched / "late.zip"); }));
  EXPECT_EQ(ReadFile(m_live / "Late.cfg"), "late");
  for (const auto& c : crafted) EXPECT_TRUE(fs::exists(m_watched / c.name)) << c.name;
  EXPECT_TRUE(fs::exists(m_watched / "broken.zip"));
  EXPECT_FALSE(fs::exists(escaped));
  EXPECT_FALSE(fs::exists("/tmp/lx-agent-absolute.cfg"));
  EXPECT_FALSE(fs::is_symlink(m_live / "Routers.cfg"));
  EXPECT_EQ(ReadFile(m_live / "Routers.cfg"), "current");
  EXPECT_FALSE(fs::exists(m_live / "good.cfg"));  // nothing of a refused archive is applied
}

TEST_F(ConfigWatcher, AnArchiveThatCannotBePlacedWholeChangesNothing) {
  WriteFile(m_live / "Routers.cfg", "current");
  WriteFile(m_live / "Panels", "a file where the archive has a folder");
  UploadZip("site.zip", {{"Routers.cfg", "new"}, {"Zones.cfg", "zones"}, {"Panels/4701.cfg", "panel"}});
  UploadZip("zlate.zip", {{"Late.cfg", "late"}});  // archives are taken in name order

  ASSERT_TRUE(Eventually([&] { return !fs::exists(m_watched / "zlate.zip"); }));
  EXPECT_TRUE(fs::exists(m_watched / "site.zip"));
  EXPECT_EQ(ReadFile(m_live / "Routers.cfg"), "current");
  EXPECT_FALSE(fs::exists(m_live / "Zones.cfg"));
  for (const fs::directory_entry& entry : fs::directory_iterator(m_live)) {
    EXPECT_EQ(entry.path().filename().string().find(".lxnew~"), std::string::npos) << entry.path();
  }
}

TEST_F(ConfigWatcher, AnArchiveThatUnpacksPastTheLimitIsRefused) {
  m_watcher = std::make_unique<lx::agent::ConfigArchiveWatcher>(m_watched.string(), m_live.string(), nullptr, 200ms,
                                                                64 * 1024);
  UploadZip("bomb.zip", {{"Huge.cfg", std::string(1024 * 1024, '0')}});
  UploadZip("late.zip", {{"Late.cfg", std::string(32 * 1024, 'x')}});  // taken after bomb.zip

  ASSERT_TRUE(Eventually([&] { return !fs::exists(m_watched / "late.zip"); }));
  EXPECT_TRUE(fs::exists(m_watched / "bomb.zip"));
  EXPECT_FALSE(fs::exists(m_live / "Huge.cfg"));
  EXPECT_EQ(fs::file_size(m_live / "Late.cfg"), 32u * 1024);
}

TEST_F(ConfigWatcher, UploadsAreHandledOnceTheyComeToRest) {
  // Changes closer together than the quiet period are handled together, after the last one.
  for (int i = 0; i < 5; ++i) {
    WriteFile(m_watched / ("part" + std::to_string(i) + ".cfg"), "x");
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(m_live / "part0.cfg")) << i;
  }
  EXPECT_TRUE(Eventually([&] { return fs::exists(m_live / "part4.cfg"); }, 2s));
  EXPECT_TRUE(fs::exists(m_live / "part0.cfg"));
}

}  // namespace
