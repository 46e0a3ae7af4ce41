// The local database object on the demo site, with rows added for groups, suffix descriptors,
// aliases and load edge cases: lookups, virtual-level groups, temporary mnemonics, reloads
// (also racing each other under concurrent lookups) and creation through the plug-in.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Com/Activation.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Utilities/Core/SystemPath.h"

namespace {

namespace fs = std::filesystem;
using Row = std::vector<Variant>;

// Device 12 has a name in both sections. "[Studio]" is the first alias section and so becomes
// table 513, which lets the tests tell an alias name from a show name.
constexpr const char* kExampleMnemonics = "[Show Names]\r\nDevice\t12\tCAM 1\r\n[Studio]\r\nDevice\t12\tCAM1-ST\r\n";

// Rows on top of the demo configuration (sources 1-32, destinations 33-64, levels 1-3, level
// sets 1 and 2, categories 1-4).
const lx::demo::testing::TableRows& ExtraRows() {
  static const lx::demo::testing::TableRows rows = [] {
    std::vector<Row> levels, details, groups;
    // These 18 levels and the demo's three make the 21 that the level counts below expect. Groups
    // 80, 81 and 90 get no level row of their own; they exist only through their group rows.
    for (int id : {10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 33, 34, 35, 36, 37, 50, 70, 71}) {
      levels.push_back({id, "L" + std::to_string(id)});
    }
    // Level set, level, physical level, display index, free source.
    for (int i = 0; i < 4; ++i) details.push_back({10, 10 + i, 1, i + 2, 0});  // selection 1..4
    // The display index is written one above the selection: level 20 gets 2 and so has selection
    // 1.
    for (int i = 0; i < 3; ++i) details.push_back({11, 20 + i, 1, i + 2, 0});  // selection 1..3
    const int selection[] = {1, 2, 5, 3, 4, 7, 6, 8};                          // of levels 30..37
    // Levels 32, 33 and 35, the members of group 90, get selections 5, 3 and 7, so neither the
    // lowest ID nor the row order gives the group's place.
    for (int i = 0; i < 8; ++i) details.push_back({14, 30 + i, 1, selection[i] + 1, 0});
    // A display index 0 on a later row: from there on the display index is the selection.
    for (Row r : {Row{12, 1, 1, 2, 5}, Row{12, 2, 1, 0, 5}, Row{12, 3, 1, 3, 5}}) details.push_back(r);
    // Group 50 lists level 12 twice to show that a repeated member does no harm. Group 71 contains
    // group 70, and 80 and 81 contain each other.
    for (auto [parent, child] : {std::pair{50, 11}, {50, 12}, {50, 12}, {70, 20}, {70, 21}, {71, 70}, {71, 22},
                                 {90, 32}, {90, 33}, {90, 35}, {80, 81}, {81, 80}}) {
      groups.push_back({parent, child});
    }
    // s1 and s2 are suffix IDs; the remaining six columns stay 0. Device 2 in category 5 has
    // suffixes 1 and 2, which spell "AB", while device 101 has none and is described by its index
    // 9.
    auto detail = [](int category, int device, int index, int s1, int s2) {
      return Row{category, device, index, s1, s2, 0, 0, 0, 0, 0, 0};
    };
    return lx::demo::testing::TableRows{
        {"VirtualLevel", levels},
        {"LevelSet", {{10, "GROUPED"}, {11, "NESTED"}, {12, "LATE ZERO"}, {13, "NO DETAILS"}, {14, "SCRAMBLED"}}},
        {"LevelSetDetail", details},
        {"VirtualLevelGroup", groups},
        {"Device", {{100, "GRPDEV", "", 10}, {101, "NOSET", "", 13}, {102, "BOTH", "", 1}}},
        // ID, description, device, virtual level, direction, port.
        {"PhysConn",
         {{1001, "", 100, 11, 1, 1}, {1002, "", 100, 12, 1, 1}, {1003, "", 100, 10, 2, 1}, {1004, "", 101, 1, 1, 1},
          {1005, "", 102, 1, 1, 40}, {1006, "", 102, 1, 2, 40}, {1007, "", 102, 2, 3, 41}}},
        {"Suffix", {{1, "A"}, {2, "B"}, {4, "C D"}}},
        {"Category", {{5, "SUFFIX"}, {6, "DUPS"}}},
        {"CategoryDetail",
         {detail(5, 1, 1, 1, 0), detail(5, 2, 2, 1, 2), detail(5, 3, 3, 4, 0), detail(5, 101, 9, 0, 0),
          detail(6, 5, 1, 0, 0), detail(6, 6, 1, 0, 0)}},
        // Physical level 1 (video), port 5: source 5's video connection.
        {"Alias", {{1, 5, "CAM5V"}}},
    };
  }();
  return rows;
}

std::unique_ptr<lx::db::Connection> OpenCatalog(const std::string& dir, const char* catalog) {
  lx::db::ConnectTarget t{lx::db::Backend::Sqlite, catalog, "", "", "", 0, dir, ""};
  HRESULT hr = S_OK;
  std::string error;
  auto c = lx::db::Connection::Open(t, lx::db::AccessMode::ReadWrite, &hr, &error);
  EXPECT_TRUE(c) << error;
  return c;
}

void Exec(const std::string& dir, const char* catalog, const std::string& sql) {
  std::string error;
  // The connection is a temporary that closes once the statement has run, so it is not held open
  // while a later reload reads the catalog.
  EXPECT_EQ(OpenCatalog(dir, catalog)->Execute(sql, {}, &error), S_OK) << error;
}

// The number decides where the names file is read: with 0 the manager asks a controller over the
// client protocol, with any other number it reads the local file. The setting outlives the test,
// so whoever sets 0 must set 1 again.
void SetControllerNumber(std::uint32_t n) {
  lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword("ControllerNumber", n);
}

// One site per test process: both catalogs, a registry that names them (for the plug-in's own
// settings) and says this host is controller 1, and the install tree.
struct Site {
  std::unique_ptr<lx::demo::testing::TestSite> site;
  std::string dbDir;
};

// The first call builds the site and later calls share it. Changes to its rows therefore reach the
// tests that follow, which is why tests that edit the catalog put it back.
const Site& GetSite() {
  static const Site site = [] {
    Site s;
    std::string skip, error;
    s.site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    s.dbDir = s.site->SqliteDir();
    EXPECT_EQ(lx::demo::testing::TestSite::InsertRows(*s.site->OpenOwner(), ExtraRows(), &error), S_OK) << error;
    return s;
  }();
  return site;
}

void WriteMnemonicsFile(const std::string& text) {
  // The stream is a temporary, so the text is flushed and the file closed before the function
  // returns and a reload can read it.
  std::ofstream(CLxMnemonicManager::TemporaryMnemonicsPath(), std::ios::binary | std::ios::trunc) << text;
}

// Level 10 is one of the added rows. Its name outside a test is "L10", and the tests that rename
// it restore that.
void RenameLevel10(const std::string& name) {
  Exec(GetSite().dbDir, lx::demo::kControlCatalog,
       "UPDATE VirtualLevel SET VirtualLevel_Mnemonic = '" + name + "' WHERE VirtualLevel_ID = 10");
}

// Runs `undo` when the test leaves its scope, failed or not.
struct OnExit {
  std::function<void()> undo;
  ~OnExit() { undo(); }
};

// The names file as a pipe: a reload that reads it waits in its read until Release writes.
// Declare it after the futures of the reloads it holds, so that it lets them go first.
class NamesPipe {
 public:
  NamesPipe() : m_path(CLxMnemonicManager::TemporaryMnemonicsPath()) {
    // mkfifo fails on a path that exists, so the regular names file has to go first.
    fs::remove(m_path);
    // The result is kept for Made, so the test itself can stop with ASSERT_TRUE; a constructor
    // cannot use the ASSERT macros.
    m_made = ::mkfifo(m_path.c_str(), 0600) == 0;
  }
  ~NamesPipe() {
    // Closing the write end gives a waiting reader its end of file, so its reload can finish even
    // if the test stopped before Release.
    if (m_fd >= 0) ::close(m_fd);
    ::unlink(m_path.c_str());
    // The pipe is unlinked first: opening it for writing here would block until a reader came. A
    // plain file then stands at the path again for the next test.
    WriteMnemonicsFile(kExampleMnemonics);
  }
  bool Made() const { return m_made; }
  // True once a reader has the pipe open (its write end opens only then); waits up to 10 s.
  bool AwaitReader() {
    using namespace std::chrono_literals;
    for (auto until = std::chrono::steady_clock::now() + 10s; m_fd < 0 && std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(1ms)) {
      // Opening a FIFO for writing with O_NONBLOCK fails while no reader has it open. Success
      // therefore proves that the reload has reached its file.
      m_fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
    }
    return m_fd >= 0;
  }
  // The reader gets `text` and then the end of the file.
  void Release(const std::string& text) {
    // The texts are a few dozen bytes and fit in the pipe's buffer, so the whole text goes out in
    // one write without waiting for the reader.
    EXPECT_EQ(::write(m_fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(m_fd);
    // Marks the descriptor as closed, so the destructor does not close it a second time.
    m_fd = -1;
  }

 private:
  std::string m_path;
  bool m_made = false;
  int m_fd = -1;
};

// Gives each test a newly initialised object and the example names file, on the site that all
// tests of the process share.
class LocalDB : public ::testing::Test {
 protected:
  void SetUp() override {
    GetSite();
    // Must come before InitializeDB, which loads the names from this file; a test before this one
    // may have left other names in it.
    WriteMnemonicsFile(kExampleMnemonics);
    db = MakeComObject<CLxLocalDB>();
    ASSERT_EQ(db->InitializeDB(), S_OK);
  }

  std::string Text(HRESULT (CLxLocalDB::*op)(std::int32_t, std::string*), std::int32_t id, HRESULT expected = S_OK) {
    // The marker tells an output that was cleared to "" from one the call never touched.
    std::string text = "<caller's>";
    EXPECT_EQ((db.Get()->*op)(id, &text), expected) << id;
    return text;
  }
  // Many category calls take a position and not an ID. The tests look the position up here, so
  // they do not depend on the order of the categories.
  std::int32_t CategoryIndex(std::int32_t categoryId) {
    std::int32_t index = -1;
    EXPECT_EQ(db->GetIndexForCategory(categoryId, &index), S_OK);
    return index;
  }
  LxLevelInfoList Levels(HRESULT (CLxLocalDB::*op)(std::int32_t, std::int32_t*, LxLevelInfoList*), std::int32_t id,
                         HRESULT expected = S_OK) {
    // Starting from -1 means that the call must write the count even when it fails: a refused
    // request has to give an empty list and a count of 0 to pass.
    std::int32_t count = -1;
    LxLevelInfoList levels;
    EXPECT_EQ((db.Get()->*op)(id, &count, &levels), expected) << id;
    EXPECT_EQ(count, static_cast<std::int32_t>(levels.size()));
    return levels;
  }
  LxLevelInfoList DeviceLevels(std::int32_t device, std::int32_t kind, bool usingGroups = false) {
    std::int32_t count = -1;
    LxLevelInfoList levels;
    EXPECT_EQ(usingGroups ? db->GetDeviceLevelsUsingGroups(device, kind, &count, &levels)
                          : db->GetDeviceLevels(device, kind, &count, &levels),
              S_OK);
    EXPECT_EQ(count, static_cast<std::int32_t>(levels.size()));
    return levels;
  }

  ComPtr<CLxLocalDB> db;
};

// What an unknown ID gives depends on the kind of record: E_FAIL for devices, levels, categories
// and salvos, S_FALSE for users and error texts, and S_OK for a suffix. The text is "" in each of
// these cases.
TEST_F(LocalDB, NamesByIdAndIndex) {
  struct Case {
    HRESULT (CLxLocalDB::*op)(std::int32_t, std::string*);
    std::int32_t id;
    HRESULT hr;
    const char* text;
  } cases[] = {
      {&CLxLocalDB::GetDeviceName, 1, S_OK, "SRC01"},
      {&CLxLocalDB::GetDeviceName, 32, S_OK, "BLACK"},
      {&CLxLocalDB::GetDeviceName, 9999, E_FAIL, ""},
      {&CLxLocalDB::GetLevelName, 2, S_OK, "AUD1"},
      {&CLxLocalDB::GetLevelName, 99, E_FAIL, ""},
      {&CLxLocalDB::GetCategoryName, 3, S_OK, "MON"},
      {&CLxLocalDB::GetCategoryName, 99, E_FAIL, ""},
      {&CLxLocalDB::GetCategoryNameByIndex, 3, S_OK, "TX"},
      {&CLxLocalDB::GetSystemSalvoNameByID, 1, S_OK, "DEMO"},
      {&CLxLocalDB::GetSystemSalvoNameByID, 2, E_FAIL, ""},
      {&CLxLocalDB::GetSystemSalvoPathByID, 1, S_OK, "\\quorvex\\ardo\\usersys\\live\\DEMO.sal"},
      {&CLxLocalDB::GetLxUserNameByID, 2, S_OK, "OPERATOR"},
      {&CLxLocalDB::GetLxUserNameByID, 9, S_FALSE, ""},
      {&CLxLocalDB::GetLongLxErrorMessageByID, 25, S_OK, "Invalid Argument"},
      {&CLxLocalDB::GetShortLxErrorMessageByID, 9999, S_FALSE, ""},
      {&CLxLocalDB::GetSuffixByID, 4, S_OK, "C D"},
      {&CLxLocalDB::GetSuffixByID, 3, S_OK, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.op, c.id, c.hr), c.text) << c.id;

  std::int32_t n = -1;
  EXPECT_EQ(db->GetCategoryCount(&n), S_OK);
  // Four demo categories and the two added ones.
  EXPECT_EQ(n, 6);
  EXPECT_EQ(db->GetLevelCount(&n), S_OK);
  EXPECT_EQ(n, 21);
  // Positions run from 0 to 5, so 6 is the first one past the end. n held 21 before the call, so
  // the -1 below was written by the failing call.
  EXPECT_EQ(db->GetCategoryIDByIndex(6, &n), E_FAIL);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(db->GetIndexForCategory(99, &n), E_FAIL);
  EXPECT_EQ(n, -1) << "an unknown category is no category, not the first";
  EXPECT_EQ(db->GetUserID(&n), S_OK);
  EXPECT_EQ(n, 1) << "the DEFAULT row answers for a computer without its own";
  std::string path;
  EXPECT_EQ(db->GetRemoteConfigFilePath(&path), S_OK);
  EXPECT_EQ(path, "C:\\quorvex\\ardo\\usersys\\live\\DEFAULT.300");
  EXPECT_EQ(db->GetDeviceClauseID(0, 1, &n), S_OK);
  EXPECT_EQ(n, -1);
  // A recognisable value in all three outputs shows that the refused call writes none of them.
  Variant untouched(std::int32_t{7});
  EXPECT_EQ(db->GetLevelMappingData(&untouched, &untouched, &untouched), E_FAIL);
  EXPECT_EQ(untouched, Variant(std::int32_t{7}));
  std::string alias;
  // Device 5's video connection is port 5 of physical level 1, which the added Alias row names.
  // Level 2 has no such row.
  EXPECT_EQ(db->GetDeviceNameForLevel(5, 1, &alias), S_OK);
  EXPECT_EQ(alias, "CAM5V");
  EXPECT_EQ(db->GetDeviceNameForLevel(5, 2, &alias), S_OK);
  EXPECT_EQ(alias, "SRC05") << "without an alias: the device's name";
}

TEST_F(LocalDB, GuiUserByComputerNameOrLogin) {
  const std::string dir = GetSite().dbDir;
  // Taken from the effective user ID of this process, so the row added below matches whatever
  // account runs the tests.
  const std::string login = getpwuid(geteuid())->pw_name;
  std::string error;
  ASSERT_EQ(OpenCatalog(dir, lx::demo::kControlCatalog)->Execute("INSERT INTO GUI VALUES (?, 2, 2)", {login}, &error), S_OK)
      << error;
  auto key = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  // The order of the cases matters: the last one empties the GUI table, after which neither the
  // login's row nor DEFAULT can answer.
  struct Case {
    std::uint32_t useLogin;
    const char* removeRows;
    HRESULT hr;
    std::int32_t user;
  } cases[] = {
      {0, nullptr, S_OK, 1},  // the computer has no row of its own: DEFAULT
      {1, nullptr, S_OK, 2},  // looked up by the user this process runs as
      {1, "DELETE FROM GUI", E_NOCURRENTRECORD, 0},
  };
  for (const Case& c : cases) {
    key.WriteDword("ZovirivURUUseLogin", c.useLogin);
    if (c.removeRows) Exec(dir, lx::demo::kControlCatalog, c.removeRows);
    // The setting and the rows are changed before this object is initialised, so each case is
    // answered by an object that has seen only its own state.
    auto fresh = MakeComObject<CLxLocalDB>();
    ASSERT_EQ(fresh->InitializeDB(), S_OK);
    // A failed lookup writes 0, which the start value of -1 makes visible.
    std::int32_t user = -1;
    EXPECT_EQ(fresh->GetUserID(&user), c.hr) << c.useLogin;
    EXPECT_EQ(user, c.user) << c.useLogin;
  }
  // Puts back the setting and the DEFAULT row, since the registry and the catalog are shared with
  // the tests that follow.
  key.WriteDword("ZovirivURUUseLogin", 0);
  Exec(dir, lx::demo::kControlCatalog, "INSERT INTO GUI VALUES ('DEFAULT', 1, 2)");
}

TEST_F(LocalDB, DevicesLevelsAndLevelSets) {
  struct Info {
    std::int32_t device;
    HRESULT hr;
    LxLocalDBDeviceType type;
    const char* name;
  } infos[] = {{1, S_OK, sourceDevice, "SRC01"},
               {33, S_OK, destinationDevice, "DST01"},
               {102, S_OK, sourceAndDestinationDevice, "BOTH"},
               {101, E_FAIL, sourceAndDestinationDevice, ""}};  // its level set has no detail rows
  for (const Info& i : infos) {
    // Neither start value is an expected result, so the refused device 101 shows that type and
    // name are written on failure too: the type as both source and destination, the name as "".
    LxLocalDBDeviceType type = nullDevice;
    std::string name = "x";
    EXPECT_EQ(db->GetDeviceInfo(i.device, &type, &name), i.hr) << i.device;
    EXPECT_EQ(type, i.type) << i.device;
    EXPECT_EQ(name, i.name);
  }
  EXPECT_EQ(DeviceLevels(33, kLevelKindDestination), (LxLevelInfoList{{1, 0}, {2, 1}, {3, 2}}));
  EXPECT_EQ(DeviceLevels(61, kLevelKindAll), (LxLevelInfoList{{1, 0}}));  // a video-only destination
  // Two rows on level 1 (source, destination) and one of both kinds on level 2.
  EXPECT_EQ(DeviceLevels(102, kLevelKindAll), (LxLevelInfoList{{1, 0}, {1, 0}, {2, 1}}));
  // Connection 1005 is a source on level 1 and 1007 serves both directions on level 2. Connection
  // 1006, a destination, drops out, so level 1 appears once here and twice in the full list.
  EXPECT_EQ(DeviceLevels(102, kLevelKindSource), (LxLevelInfoList{{1, 0}, {2, 1}}));
  EXPECT_TRUE(DeviceLevels(1, 4).empty());
  std::int32_t set = 0;
  EXPECT_EQ(db->GetDeviceLevelSetID(61, &set), S_OK);
  EXPECT_EQ(set, 2);
  EXPECT_EQ(db->GetDeviceLevelSetID(101, &set), E_FAIL);

  EXPECT_EQ(Levels(&CLxLocalDB::GetLevelSetLevels, 1), (LxLevelInfoList{{1, 0}, {2, 1}, {3, 2}}));
  // The display indexes in row order are 2, 0 and 3. The first row gives 2 - 1 = 1; the 0 then
  // switches the rule, so the last row keeps 3 and does not become 2.
  EXPECT_EQ(Levels(&CLxLocalDB::GetLevelSetLevels, 12), (LxLevelInfoList{{1, 1}, {2, 0}, {3, 3}}));
  EXPECT_TRUE(Levels(&CLxLocalDB::GetLevelSetLevels, 13, E_POINTER).empty());
  std::int32_t count = 0;
  std::vector<LxFreeSrcInfo> free;
  EXPECT_EQ(db->GetFreeSrcForLevelSet(1, &count, &free), S_OK);
  // Device 32, "BLACK", is the free source on each of the three levels.
  EXPECT_EQ(free, (std::vector<LxFreeSrcInfo>{{1, 32}, {2, 32}, {3, 32}}));
  std::vector<std::int32_t> system;
  EXPECT_EQ(db->GetSystemLevels(&count, &system), S_OK);
  EXPECT_EQ(count, 21);
}

TEST_F(LocalDB, CategoryListsByIndexSelectionAndDescriptor) {
  // Category 5 has suffix texts as descriptors, category 6 gives two devices the same index, and
  // the two demo categories use plain numbers.
  const std::int32_t cam = CategoryIndex(1), mon = CategoryIndex(3), suffix = CategoryIndex(5), dups = CategoryIndex(6);
  struct Case {
    const char* what;
    HRESULT hr;
    std::int32_t value, expected;
  };
  // Each case has its own slot. The clauses of a braced list are evaluated from left to right, so
  // each call has filled its slot before the next clause copies the value.
  std::int32_t v[12];
  Case cases[] = {
      {"CAM sources", db->GetDeviceCountForCategoryAtIndex(cam, 1, &v[0]), v[0], 8},
      {"MON sources", db->GetDeviceCountForCategoryAtIndex(mon, 1, &v[1]), v[1], 0},
      {"MON destinations", db->GetDeviceCountForCategoryAtIndex(mon, 2, &v[2]), v[2], 16},
      {"CAM position 3", db->GetDeviceByIndex(cam, 3, 1, &v[3]), v[3], 4},
      {"position of 4", db->GetIndexForDevice(cam, 1, 4, &v[4]), v[4], 3},
      {"selection 4", db->GetDeviceBySelectionIndex(cam, 4, &v[5]), v[5], 4},
      {"selection of 40 (not listed)", db->GetSelectionIndexForDevice(cam, 40, &v[6]), v[6], 0},
      {"text category: position of AB", db->GetSelectionIndexForDevice(suffix, 2, &v[7]), v[7], 1},
      {"text category: unlisted device", db->GetSelectionIndexForDevice(suffix, 50, &v[8]), v[8], -1},
      {"descriptor with its blank", db->GetDeviceByDescriptor(suffix, "C D", &v[9]), v[9], 3},
      {"duplicate index: first device", db->GetDeviceBySelectionIndex(dups, 1, &v[10]), v[10], 5},
      {"duplicate index: second unlisted", db->GetIndexForDevice(dups, 0, 6, &v[11]), v[11], -1},
  };
  // Positions count from 0 and selections from 1, so device 4 of CAM is at position 3 and
  // selection 4. An unlisted device gives selection 0 in a numbered category but -1 in the text
  // category.
  for (const Case& c : cases) {
    EXPECT_EQ(c.hr, S_OK) << c.what;
    EXPECT_EQ(c.value, c.expected) << c.what;
  }
  std::int32_t device = -1;
  // Device 3's suffix is stored as "C D", and only that form finds the device.
  EXPECT_EQ(db->GetDeviceByDescriptor(suffix, "CD", &device), E_FAIL) << "the returned text has no blanks";
  EXPECT_EQ(db->GetDeviceByDescriptor(suffix, "9", &device), E_FAIL) << "device 101 is not in the model";
  // Category 5 is selected by text, so a numeric selection is refused there and the device comes
  // back as 0.
  EXPECT_EQ(db->GetDeviceBySelectionIndex(suffix, 1, &device), E_FAIL);
  EXPECT_EQ(device, 0);
  EXPECT_EQ(db->GetDeviceByIndex(7, 0, 0, &device), E_FAIL);
  struct Descriptor {
    std::int32_t category, device;
    const char* text;
  } descriptors[] = {{cam, 4, "4"}, {suffix, 2, "AB"}, {suffix, 3, "CD"}, {suffix, 101, "9"}, {dups, 6, "1"},
                     {cam, 50, ""}};
  // Every request answers S_OK: a device that is not in the category, such as 50 in CAM, gets an
  // empty text and no error.
  for (const Descriptor& d : descriptors) {
    std::string text = "x";
    EXPECT_EQ(db->GetDescriptorForDevice(d.category, d.device, &text), S_OK);
    EXPECT_EQ(text, d.text) << d.device;
  }
  // Category 5 has the descriptors "A", "AB", "C D" and "9". From the start, suffix 1 leads on to
  // "A" while suffix 2 begins nothing; after "A", suffix 2 completes "AB" and suffix 4 leads
  // nowhere.
  struct DeadEnd {
    std::int32_t suffix;
    const char* descriptor;
    LxBoolean deadEnd;
  } deadEnds[] = {{1, "", lxbFalse}, {2, "A", lxbFalse}, {2, "", lxbTrue}, {4, "A", lxbTrue}, {99, "", lxbTrue}};
  for (const DeadEnd& d : deadEnds) {
    LxBoolean flag = lxbFalse;
    EXPECT_EQ(db->IsSuffixDeadEndSelection(d.suffix, 5, d.descriptor, &flag), S_OK);
    EXPECT_EQ(flag, d.deadEnd) << d.suffix << " after '" << d.descriptor << "'";
  }
}

TEST_F(LocalDB, VirtualLevelGroups) {
  // Levels 10-13 with selection 1-4 and group 50 of 11 and 12 become 10, 13, 50 with 1, 3, 2.
  EXPECT_EQ(Levels(&CLxLocalDB::GetVirtualLevelsForLevelsetUsingGroups, 10),
            (LxLevelInfoList{{10, 1}, {13, 3}, {50, 2}}));
  // Group 71 holds group 70 and level 22: the smaller group goes first, the larger replaces it.
  EXPECT_EQ(Levels(&CLxLocalDB::GetVirtualLevelsForLevelsetUsingGroups, 11), (LxLevelInfoList{{71, 1}}));
  // Members with selection 5, 3, 7: the group takes 3 and the indexes above close up.
  EXPECT_EQ(Levels(&CLxLocalDB::GetVirtualLevelsForLevelsetUsingGroups, 14),
            (LxLevelInfoList{{30, 1}, {31, 2}, {34, 4}, {36, 5}, {37, 6}, {90, 3}}));
  // No group has its members in level set 1, so the list is the same as without groups.
  EXPECT_EQ(Levels(&CLxLocalDB::GetVirtualLevelsForLevelsetUsingGroups, 1), (LxLevelInfoList{{1, 0}, {2, 1}, {3, 2}}));
  // The level set without detail rows gives S_OK and an empty list here, whereas GetLevelSetLevels
  // answers E_POINTER for it.
  EXPECT_TRUE(Levels(&CLxLocalDB::GetVirtualLevelsForLevelsetUsingGroups, 13).empty());

  // Device 100 is a source on levels 11 and 12, the two members of group 50, so the group stands
  // for both. Its connection on level 10 is a destination and shows up only in the full list.
  EXPECT_EQ(DeviceLevels(100, kLevelKindSource, true), (LxLevelInfoList{{50, 0}}));
  EXPECT_EQ(DeviceLevels(100, kLevelKindAll, true), (LxLevelInfoList{{10, 0}, {50, 0}}));

  // The direct members are numbered from 1 in ID order, and group 70 stays whole. The leaf call
  // below opens it into 20 and 21.
  EXPECT_EQ(Levels(&CLxLocalDB::GetVirtualLevelsForGroup, 71), (LxLevelInfoList{{22, 1}, {70, 2}}));
  // Level 10 is not a group, so its members are refused, while the leaf call accepts it and
  // answers with the level itself.
  EXPECT_EQ(Levels(&CLxLocalDB::GetVirtualLevelsForGroup, 10, sLxInvalidArgument).size(), 0u);
  EXPECT_EQ(Levels(&CLxLocalDB::GetLeafVirtualLevelsForGroup, 71), (LxLevelInfoList{{20, 1}, {21, 2}, {22, 3}}));
  EXPECT_EQ(Levels(&CLxLocalDB::GetLeafVirtualLevelsForGroup, 10), (LxLevelInfoList{{10, 1}}));
  EXPECT_TRUE(Levels(&CLxLocalDB::GetLeafVirtualLevelsForGroup, 80, sLxInvalidArgument).empty()) << "a cycle";

  struct InGroup {
    std::int32_t level, group;
    // A level counts as being in itself, even 7, which has no row at all. Level 20 is in 71 only
    // by way of group 70.
    bool in;
  } members[] = {{11, 50, true}, {50, 50, true}, {7, 7, true}, {20, 71, true}, {13, 50, false}, {12, 70, false}};
  for (const InGroup& m : members) {
    LxBoolean flag = lxbFalse;
    EXPECT_EQ(db->IsVirtualLevelInGroup(m.level, m.group, &flag), S_OK);
    EXPECT_EQ(flag, m.in ? lxbTrue : lxbFalse) << m.level << " in " << m.group;
  }
  // 80 is a group through its member row alone, although the level table does not have it.
  for (auto [level, group] : {std::pair{50, lxbTrue}, {80, lxbTrue}, {10, lxbFalse}}) {
    LxBoolean flag = lxbFalse;
    EXPECT_EQ(db->IsVirtualLevelAGroup(level, &flag), S_OK);
    EXPECT_EQ(flag, group) << level;
  }
}

TEST_F(LocalDB, TemporaryMnemonicsNameDevicesThroughTheirTables) {
  struct Case {
    std::int32_t table, device;
    // The cases walk the fallback: 513 has its own name for device 12, 514 is empty and falls to
    // the show names, and device 13 has no name in the file, so the database's name answers.
    const char* name;
  } cases[] = {{513, 12, "CAM1-ST"}, {514, 12, "CAM 1"}, {514, 13, "SRC13"}, {257, 12, "CAM 1"}, {0, 12, "SRC12"}};
  for (const Case& c : cases) {
    std::string name;
    EXPECT_EQ(db->GetTableDeviceName(c.table, c.device, &name), S_OK);
    EXPECT_EQ(name, c.name) << c.table << "/" << c.device;
  }
  EXPECT_EQ(Text(&CLxLocalDB::GetDeviceName, 12), "CAM1-ST") << "the object's table is the first alias table";
  std::string name;
  EXPECT_EQ(db->GetTableDeviceNameForLevel(257, 5, 1, &name), S_OK);
  EXPECT_EQ(name, "CAM5V");

  // The new file has neither an alias section nor device 12. A reload replaces the file's tables
  // and does not merge into them, so device 12 must go back to its database name.
  WriteMnemonicsFile("[Show Names]\nDevice\t13\tNEW13\n");
  EXPECT_EQ(db->NotifyMnemonicChange(), S_OK);
  EXPECT_EQ(Text(&CLxLocalDB::GetDeviceName, 13), "NEW13");
  EXPECT_EQ(Text(&CLxLocalDB::GetDeviceName, 12), "SRC12");

  // Off the controllers, with no controller to fetch the file from, the names stay.
  SetControllerNumber(0);
  // The notification still answers S_OK when the file cannot be had; only the names show that
  // nothing was replaced.
  EXPECT_EQ(db->NotifyMnemonicChange(), S_OK);
  SetControllerNumber(1);
  EXPECT_EQ(Text(&CLxLocalDB::GetDeviceName, 13), "NEW13");
}

TEST_F(LocalDB, SavedMnemonicsLoadBackFromTheSameFile) {
  CLxMnemonicManager saved;
  // Blanks separate the fields as well as tabs do. [A] becomes table 513 and [B] 514, and the long
  // name is cut to eight units already in this parse.
  saved.ParseTemporaryMnemonics("[Show Names]\nDevice 3 THREE\n[A]\n[B]\nDevice 4 LONGERTHAN8\n");
  ASSERT_TRUE(saved.SaveTemporaryMnemonics());
  // A second manager starts without tables, so what it answers below can only have come from the
  // saved file.
  CLxMnemonicManager loaded;
  ASSERT_TRUE(loaded.LoadTemporaryMnemonics());
  std::string name;
  EXPECT_TRUE(loaded.GetMnemonic(257, 3, &name));
  EXPECT_EQ(name, "THREE");
  // The empty section [A] is not written, so [B] comes back as the first alias table.
  EXPECT_TRUE(loaded.GetMnemonic(513, 4, &name));
  EXPECT_EQ(name, "LONGERTH");
  EXPECT_TRUE(loaded.GetTableName(513, &name));
  EXPECT_EQ(name, "[B]");
}

TEST_F(LocalDB, ReloadKeepsAnsweringUnderConcurrentLookups) {
  std::atomic<bool> stop{false};
  std::atomic<int> lookups{0}, wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        std::string name;
        std::int32_t count = 0;
        LxLevelInfoList levels;
        // The threads count wrong answers and leave the checking to the test's own thread. Device
        // 1 has no name in the file, so its answer is the same before, during and after each
        // reload.
        if (db->GetDeviceName(1, &name) != S_OK || name != "SRC01") ++wrong;
        if (db->GetLevelSetLevels(1, &count, &levels) != S_OK || count != 3) ++wrong;
        ++lookups;
      }
    });
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(db->NotifyDatabaseChange(), S_OK);
  stop = true;
  // The threads use the counters and the object by reference, so they must end before the totals
  // are checked and before those locals go away.
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong, 0);
  // Without this check, zero wrong answers could also mean that no lookup had run.
  EXPECT_GT(lookups, 0);
}

// Each round changes the database and the names file, then reloads both at once: the snapshot
// in service afterwards has the latest of each, and lookups meanwhile answer the one or the other.
TEST_F(LocalDB, RacingReloadsKeepTheLatestModelAndNamesWhileLookupsGoOn) {
  // Declared first and so destroyed last: level 10 gets its name back after the test has used it
  // in all rounds.
  OnExit restore{[] { RenameLevel10("L10"); }};
  std::atomic<bool> stop{false};
  std::atomic<int> lookups{0}, wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        std::string device, level;
        LxLocalDBDeviceType type = nullDevice;
        std::int32_t count = 0;
        LxLevelInfoList levels;
        // Both the first name and any round's name are right while reloads run. An error, an empty
        // text or the plain "SRC12" would mean that a lookup saw a half-made state.
        if (db->GetDeviceInfo(12, &type, &device) != S_OK || type != sourceDevice ||
            !(device == "CAM1-ST" || device.starts_with("ROUND"))) {
          ++wrong;
        }
        if (db->GetLevelName(10, &level) != S_OK || !(level == "L10" || level.starts_with("R"))) ++wrong;
        if (db->GetLevelSetLevels(1, &count, &levels) != S_OK || count != 3) ++wrong;
        ++lookups;
      }
    });
  }
  for (int round = 1; round <= 6; ++round) {
    const std::string tag = std::to_string(round);
    // The file and the row are both changed before either reload starts, so each reload can see
    // both changes and no order of the two excuses an old value.
    WriteMnemonicsFile("[Show Names]\nDevice\t12\tROUND" + tag + "\n");
    RenameLevel10("R" + tag);
    // One reload runs on its own thread and the other on the test's, so the two overlap in a
    // different way from round to round.
    std::thread names([&] { EXPECT_EQ(db->NotifyMnemonicChange(), S_OK); });
    EXPECT_EQ(db->NotifyDatabaseChange(), S_OK);
    // Both reloads must be over before the checks, which ask for the new device name and the new
    // level name together, whichever of them published last.
    names.join();
    EXPECT_EQ(Text(&CLxLocalDB::GetDeviceName, 12), "ROUND" + tag);
    EXPECT_EQ(Text(&CLxLocalDB::GetLevelName, 10), "R" + tag);
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(lookups, 0);
}

// While a mnemonics reload waits in its read of the names file, lookups answer from the names
// in service.
TEST_F(LocalDB, LookupsDoNotWaitForAMnemonicsReloadReadingItsFile) {
  using namespace std::chrono_literals;
  // A future from std::async waits for its task when it is destroyed. The futures stand before the
  // pipe so that, if an ASSERT leaves early, the pipe goes first and frees the reload they wait
  // for.
  std::future<HRESULT> reload;
  std::future<std::string> lookup;
  NamesPipe pipe;
  ASSERT_TRUE(pipe.Made());
  reload = std::async(std::launch::async, [&] { return db->NotifyMnemonicChange(); });
  ASSERT_TRUE(pipe.AwaitReader()) << "the reload never opened the names file";
  lookup = std::async(std::launch::async, [&] { return Text(&CLxLocalDB::GetDeviceName, 12); });
  // The wait is limited because the pipe is released only afterwards: a lookup that did wait for
  // the reload would otherwise hang the test for good.
  const bool answered = lookup.wait_for(5s) == std::future_status::ready;
  // Released before any check, so that the reload, and a lookup that might be waiting for it, can
  // finish and both get calls below return.
  pipe.Release("[Show Names]\nDevice\t12\tPIPED\n");
  EXPECT_TRUE(answered) << "a lookup waited for the reload's file read";
  EXPECT_EQ(lookup.get(), "CAM1-ST");
  EXPECT_EQ(reload.get(), S_OK);
  // Once the reload is done its names are in service. The new file has no alias section, so the
  // show name answers for device 12.
  EXPECT_EQ(Text(&CLxLocalDB::GetDeviceName, 12), "PIPED");
}

// A model reload asked for while a mnemonics reload waits in its file read is not published
// over by it: the later publication has the new model.
TEST_F(LocalDB, AMnemonicsReloadDoesNotPublishOverAModelReloadAskedMeanwhile) {
  using namespace std::chrono_literals;
  // Runs after the pipe and both futures are gone, so the controller number and the level's name
  // change back only when no reload is running any more.
  OnExit restore{[] {
    SetControllerNumber(1);
    RenameLevel10("L10");
  }};
  std::future<HRESULT> names, model;
  NamesPipe pipe;
  ASSERT_TRUE(pipe.Made());
  names = std::async(std::launch::async, [&] { return db->NotifyMnemonicChange(); });
  ASSERT_TRUE(pipe.AwaitReader()) << "the reload never opened the names file";
  // The rename comes after the names reload has opened its file, so a model taken into service
  // before that moment still has "L10".
  RenameLevel10("R1");
  // Off the controllers a load fetches the file from a controller and so leaves the pipe alone.
  SetControllerNumber(0);
  model = std::async(std::launch::async, [&] { return db->NotifyDatabaseChange(); });
  model.wait_for(500ms);  // time for it to publish, were it not to wait for the mnemonics reload
  pipe.Release("[Show Names]\nDevice\t12\tPIPED\n");
  EXPECT_EQ(names.get(), S_OK);
  EXPECT_EQ(model.get(), S_OK);
  // "L10" here would mean that the names reload, finishing late, had put the older model back in
  // service.
  EXPECT_EQ(Text(&CLxLocalDB::GetLevelName, 10), "R1");
}

TEST_F(LocalDB, FailedReloadKeepsTheGoodModelAndSaysSo) {
  const std::string dir = GetSite().dbDir;
  // With the table renamed, the query for the virtual levels fails, which makes the whole model
  // load fail.
  Exec(dir, lx::demo::kControlCatalog, "ALTER TABLE VirtualLevel RENAME TO VirtualLevelAway");
  // The destructor renames the table back however the test ends; the other tests need it to load a
  // model.
  struct Restore {
    std::string dir;
    ~Restore() { Exec(dir, lx::demo::kControlCatalog, "ALTER TABLE VirtualLevelAway RENAME TO VirtualLevel"); }
  } restore{dir};
  EXPECT_EQ(db->NotifyDatabaseChange(), E_FAIL);
  // The reload reported E_FAIL, yet level set 1 still has its three levels from the model loaded
  // in SetUp.
  EXPECT_EQ(Levels(&CLxLocalDB::GetLevelSetLevels, 1).size(), 3u);

  // Without a good model, the failed one is put in service: counts answer, checked lookups refuse.
  auto fresh = MakeComObject<CLxLocalDB>();
  EXPECT_EQ(fresh->InitializeDB(), E_FAIL);
  std::int32_t n = -1;
  EXPECT_EQ(fresh->GetCategoryCount(&n), S_OK);
  EXPECT_EQ(n, 0);
  std::vector<LxLevelInfoList::value_type> levels;
  EXPECT_EQ(fresh->GetLevelSetLevels(1, &n, &levels), E_FAIL);
  // The missing output pointer is reported as E_POINTER even though this object has no good model.
  EXPECT_EQ(fresh->GetLxUserNameByID(1, nullptr), E_POINTER);
}

TEST_F(LocalDB, ErrorTextsAreReadOncePerProcess) {
  Exec(GetSite().dbDir, lx::demo::kErrorMsgsCatalog, "UPDATE ErrMsgs SET ErrMsgs_English = 'Changed' WHERE ErrMsgs_ID = 25");
  ASSERT_EQ(db->NotifyDatabaseChange(), S_OK);
  // The text was read by the first successful load of this process, at the latest in SetUp. The
  // reload above finds the table filled and does not ask the catalog again.
  EXPECT_EQ(Text(&CLxLocalDB::GetLongLxErrorMessageByID, 25), "Invalid Argument");
  Exec(GetSite().dbDir, lx::demo::kErrorMsgsCatalog,
       "UPDATE ErrMsgs SET ErrMsgs_English = 'Invalid Argument' WHERE ErrMsgs_ID = 25");
}

TEST(LocalDBModel, MnemonicTablesAndPortsComeFromTheDatabase) {
  GetSite();
  // An empty file leaves the show names and aliases without entries, so the names below come from
  // the database alone.
  WriteMnemonicsFile("");
  DBContext model;
  CLxMnemonicManager m;
  model.Load(&m);
  ASSERT_TRUE(model.IsLoaded());
  // Positions count from 0 while IDs come from the rows: position 0 of table 3, the destinations,
  // is device 33. Table 513 is empty and lists all devices, so 33 stands there at position 32.
  struct Entry {
    std::int32_t table, index, id;
    const char* name;
  } entries[] = {{0, 0, 1, "SRC01"}, {1, 1, 2, "AUD1"}, {2, 0, 1, "SRC01"}, {3, 0, 33, "DST01"},
                 {4, 0, 1, "CAM"}, {5, 0, 1, "DEMO"}, {513, 32, 33, "DST01"}};
  for (const Entry& e : entries) {
    std::int32_t id = 0;
    std::string name;
    EXPECT_TRUE(m.GetMnemonicByIndex(e.table, e.index, &id, &name)) << e.table;
    EXPECT_EQ(id, e.id) << e.table;
    EXPECT_EQ(name, e.name) << e.table;
  }
  // The same port can hold a source and a destination: port 5 has devices 5 and 37. Connection
  // 1007 has direction 3, so device 102 answers on both sides of port 41. Port 99 is free and must
  // leave the -1 as it was.
  struct Port {
    bool source;
    std::int32_t physLevel, port, device;
  } ports[] = {{true, 1, 5, 5}, {false, 1, 5, 37}, {true, 2, 41, 102}, {false, 2, 41, 102}, {false, 3, 99, -1}};
  for (const Port& p : ports) {
    std::int32_t device = -1;
    std::string name;
    const bool found = p.source ? m.GetSourcePortMnemonic(0, p.physLevel, p.port, &device, &name)
                                : m.GetDestinationPortMnemonic(0, p.physLevel, p.port, &device, &name);
    EXPECT_EQ(found, p.device != -1) << p.physLevel << "/" << p.port;
    EXPECT_EQ(device, p.device) << p.physLevel << "/" << p.port;
  }
}

TEST(LocalDBWithoutModel, OnlyTheModelFreeMethodsAnswer) {
  GetSite();
  // InitializeDB is not called on this object, so it has no model, not even a failed one.
  auto db = MakeComObject<CLxLocalDB>();
  std::string name = "kept";
  EXPECT_EQ(db->GetDeviceName(1, &name), E_FAIL);
  // Without a model the output keeps the caller's text; with a model, an unknown device clears it
  // to "".
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(db->NotifyMnemonicChange(), E_FAIL);
  std::int32_t count = 5;
  LxLevelInfoList levels;
  EXPECT_EQ(db->GetVirtualLevelsForGroup(50, &count, &levels), E_FAIL);
  EXPECT_EQ(count, 5);
  LxBoolean flag = lxbTrue;
  EXPECT_EQ(db->IsVirtualLevelAGroup(10, &flag), S_OK);
  EXPECT_EQ(flag, lxbTrue) << "left as the caller set it";
  ResultTable rows;
  // The query goes to the database and not through the model, so it works before any load.
  ASSERT_EQ(db->DoGenericSQL("", "select Device_Mnemonic from Device where Device_ID = 1", &rows), S_OK);
  EXPECT_EQ(rows.At(0, 0), Variant("SRC01"));
}

TEST(LocalDBPlugin, RegistersAndServesTheClass) {
  GetSite();
  void* module = dlopen(LX_LOCALDB_PLUGIN, RTLD_NOW);
  ASSERT_NE(module, nullptr) << dlerror();
  // The entry points are exported with C linkage, so dlsym finds them under their plain names.
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  auto unreg = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllUnregisterServer"));
  ASSERT_TRUE(reg && unreg);
  // Registration must come first: the lookup by ProgID and the creation below both depend on the
  // entries it writes.
  ASSERT_EQ(reg(), S_OK);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID("LxLocalDBObj.LxLocalDB", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_LxLocalDB);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  {
    // The inner block releases the object before the class is unregistered and before
    // CoUninitialize ends COM on this thread.
    ComPtr<ILxLocalDB6Itf> db;
    ASSERT_EQ(CoCreateInstance(CLSID_LxLocalDB, nullptr, CLSCTX_INPROC_SERVER, ILxLocalDB6Itf::kIid, db.PutVoid()),
              S_OK);
    ASSERT_EQ(db->InitializeDB(), S_OK);
    std::string name;
    EXPECT_EQ(db->GetDeviceName(2, &name), S_OK);
    EXPECT_EQ(name, "SRC02");
  }
  EXPECT_EQ(unreg(), S_OK);
  ComPtr<ILxLocalDB6Itf> gone;
  // The shared object is still loaded at this point, so the refusal comes from the removed
  // registration and not from a missing library.
  EXPECT_EQ(CoCreateInstance(CLSID_LxLocalDB, nullptr, CLSCTX_INPROC_SERVER, ILxLocalDB6Itf::kIid, gone.PutVoid()),
            REGDB_E_CLASSNOTREG);
  CoUninitialize();
}

}  // namespace
