/*
 * Exercises a Win32-style registry kept in text files, through the RegistryKey wrapper, the raw
 * Reg* calls and the config readers. Each fixture test gets its own temporary registry, makes keys
 * and values through a handle, and then reads them back through another handle or as raw file
 * text, so memory and file are both checked. Several tests rewrite, replace or remove the file
 * between calls, because an open handle has to follow what is on disk. Later tests cover file
 * modes and owners, separate storage of secrets, planted links and FIFOs, lock waits and process
 * exit; some of these need root and skip otherwise.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Sys/testutils/AsAccount.h"

using lx::RegistryKey;
using lx::testing::TempRegistry;

namespace {

// Hive text written by hand starts with this. The two line breaks make it two lines long, which
// matters where a test checks a reported line number.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n\n";

// GoogleTest builds a new fixture object for each test, so no test sees keys left by an earlier
// one.
class Registry : public ::testing::Test {
 protected:
  // Gives the paths of the hive files and their folder; tests use them to look at or replace files
  // behind the registry's back.
  TempRegistry m_registry;
};

}  // namespace

TEST_F(Registry, EveryTypeRoundTripsThroughTheFile) {
  {
    // The inner block closes this handle before the file is read, so the checks below go through a
    // new one.
    auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\Test");
    ASSERT_TRUE(key) << key.Status();
    EXPECT_EQ(key.WriteDword("Dword", 0xDEADBEEF), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteQword("Qword", 0x0102030405060708ull), ERROR_SUCCESS);
    // Backslashes and quotes have to be escaped in the file, and \xC3\xA9 is one accented letter
    // of two UTF-8 bytes; all must come back unchanged.
    EXPECT_EQ(key.WriteString("Sz", "C:\\quorvex\\ardo \"x\" \xC3\xA9"), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteString("Lines", "one\ntwo"), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteString("Expand", "%ROOT%\\bin", REG_EXPAND_SZ), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteMultiString("Multi", {"a", "b c"}), ERROR_SUCCESS);
    // An empty list and, below, an empty binary must come back as present but empty. Reads give an
    // optional, and a missing one would not equal an empty vector.
    EXPECT_EQ(key.WriteMultiString("NoneMulti", {}), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteBinary("Binary", std::vector<std::uint8_t>(200, 0x5A)), ERROR_SUCCESS);
    EXPECT_EQ(key.WriteBinary("Empty", {}), ERROR_SUCCESS);
    // The empty name stands for the key's default value, which the file spells as @ rather than as
    // a quoted name.
    EXPECT_EQ(key.WriteString("", "default"), ERROR_SUCCESS);
  }
  // A fresh reading of the file (as another process would do) sees the same values.
  std::string text = TempRegistry::ReadFile(m_registry.MachineFile());
  TempRegistry::WriteFile(m_registry.MachineFile(), text);
  auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\Test");
  ASSERT_TRUE(key);
  EXPECT_EQ(key.ReadDword("Dword"), 0xDEADBEEFu);
  EXPECT_EQ(key.ReadQword("Qword"), 0x0102030405060708ull);
  EXPECT_EQ(key.ReadString("Sz"), "C:\\quorvex\\ardo \"x\" \xC3\xA9");
  EXPECT_EQ(key.ReadString("Lines"), "one\ntwo");
  EXPECT_EQ(key.ReadString("Expand"), "%ROOT%\\bin");
  EXPECT_EQ(key.ReadMultiString("Multi"), (std::vector<std::string>{"a", "b c"}));
  EXPECT_EQ(key.ReadMultiString("NoneMulti"), std::vector<std::string>{});
  EXPECT_EQ(key.ReadBinary("Binary"), std::vector<std::uint8_t>(200, 0x5A));
  EXPECT_EQ(key.ReadBinary("Empty"), std::vector<std::uint8_t>{});
  EXPECT_EQ(key.ReadString(""), "default");
  // Pins the file format itself: numbers in lower-case hex of eight digits, and the default value
  // under @.
  EXPECT_NE(text.find("\"Dword\"=dword:deadbeef\n"), std::string::npos) << text;
  EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos) << text;
}

TEST_F(Registry, TypedReadsOfMissingOrOtherTypesAreEmpty) {
  auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "K");
  ASSERT_EQ(key.WriteDword("D", 1), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteString("S", "1"), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteBinary("B", {1, 0, 0, 0}), ERROR_SUCCESS);
  // WriteDword takes a whole number and cannot produce a short one, so the raw call stores a
  // REG_DWORD of two bytes. ReadDword must then give nothing rather than half a number.
  BYTE two[2] = {1, 0};
  ASSERT_EQ(RegSetValueEx(key.Get(), "ShortDword", 0, REG_DWORD, two, 2), ERROR_SUCCESS);
  EXPECT_FALSE(key.ReadDword("S"));
  // The bytes 1, 0, 0, 0 would be the number 1 in little-endian order, but the stored type is
  // binary and the type decides.
  EXPECT_FALSE(key.ReadDword("B"));
  EXPECT_FALSE(key.ReadDword("ShortDword"));
  EXPECT_FALSE(key.ReadDword("Missing"));
  EXPECT_FALSE(key.ReadString("D"));
  EXPECT_FALSE(key.ReadQword("D"));
  EXPECT_FALSE(key.ReadBinary("S"));
  EXPECT_FALSE(key.ReadMultiString("S"));
  // Reading through a key that failed to open gives an empty result, so callers may chain Open and
  // a read without a check between them.
  EXPECT_FALSE(RegistryKey::Open(HKEY_LOCAL_MACHINE, "Missing").ReadDword("D"));
  EXPECT_EQ(RegistryKey::Open(HKEY_LOCAL_MACHINE, "Missing").Status(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, QueryReportsSizesAndShortBuffers) {
  auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "K");
  ASSERT_EQ(key.WriteString("S", "hello"), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // With no data buffer the call succeeds and reports type and size, which is how a caller learns
  // how much to allocate.
  EXPECT_EQ(RegQueryValueEx(key.Get(), "S", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Five letters and the terminating zero: the stored size of a string counts the terminator.
  EXPECT_EQ(size, 6u);
  BYTE small[3];
  size = sizeof small;
  // Three bytes cannot hold six. The call fails, yet size is overwritten with the 6 bytes needed,
  // so the caller can retry.
  EXPECT_EQ(RegQueryValueEx(key.Get(), "S", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  BYTE buffer[16];
  size = sizeof buffer;
  // size has to be set back to the buffer's size before this call, since the failed one changed
  // it. The lower-case name also finds the value.
  EXPECT_EQ(RegQueryValueEx(key.Get(), "s", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "hello");
  // A buffer without a size pointer is refused, as the call could not know how much it may write.
  EXPECT_EQ(RegQueryValueEx(key.Get(), "S", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueEx(key.Get(), "Nope", nullptr, nullptr, buffer, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG");
  ASSERT_EQ(key.WriteDword("ControllerNumber", 1), ERROR_SUCCESS);
  // Path and value name both differ in case from the first write, so this must overwrite the
  // existing value and not add a second one.
  ASSERT_EQ(RegistryKey::Open(HKEY_LOCAL_MACHINE, "software\\QUORVEX\\ctrlsys\\Config", KEY_ALL_ACCESS)
                .WriteDword("CONTROLLERNUMBER", 2),
            ERROR_SUCCESS);
  EXPECT_EQ(RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUORVEX\\CTRLSYS\\CONFIG").ReadDword("controllernumber"), 2u);
  // One name remains, in the spelling of the first write, though the data is now that of the
  // second.
  EXPECT_EQ(key.ValueNames(), std::vector<std::string>{"ControllerNumber"});
  DWORD disposition = 0;
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\quorvex", 0, nullptr, 0, KEY_READ, nullptr, &h, &disposition),
            ERROR_SUCCESS);
  // The disposition tells an existing key from a new one; a path differing in case alone counts as
  // existing.
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(h);
  // Header and value are searched as one piece, which proves the first spelling of both, the new
  // number 2, and that the value comes directly under its key.
  EXPECT_NE(TempRegistry::ReadFile(m_registry.MachineFile()).find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG]\n"
                                                                   "\"ControllerNumber\"=dword:00000002\n"),
            std::string::npos);
}

TEST_F(Registry, EnumeratesKeysByNameAndValuesInWrittenOrder) {
  auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "E");
  for (const char* name : {"b", "C", "a"}) ASSERT_TRUE(key.CreateSubKey(name));
  for (const char* name : {"z", "Y", "x"}) ASSERT_EQ(key.WriteDword(name, 0), ERROR_SUCCESS);
  // Sub-keys sort without regard to case. Plain byte order would put C first, since capitals come
  // before small letters in ASCII.
  EXPECT_EQ(key.SubKeyNames(), (std::vector<std::string>{"a", "b", "C"}));
  // Values are not sorted: they keep the order in which they were written.
  EXPECT_EQ(key.ValueNames(), (std::vector<std::string>{"z", "Y", "x"}));

  char name[8];
  DWORD size = sizeof name;
  // Three sub-keys have the indexes 0 to 2, so index 3 ends an enumeration.
  EXPECT_EQ(RegEnumKeyEx(key.Get(), 3, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // One byte has room for the terminator alone, while the name a needs two.
  size = 1;
  EXPECT_EQ(RegEnumKeyEx(key.Get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  DWORD type = 0, cb = 0;
  size = sizeof name;
  EXPECT_EQ(RegEnumValue(key.Get(), 1, name, &size, nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Y");
  // The size goes in as the buffer's capacity with the terminator and comes out as the name's
  // length without it, so it must be set again before each call.
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(cb, 4u);
  size = sizeof name;
  EXPECT_EQ(RegEnumValue(key.Get(), 3, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  FILETIME written{};
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyEx(key.Get(), 0, name, &size, nullptr, nullptr, nullptr, &written), ERROR_SUCCESS);
  // A FILETIME counts 100 ns steps from 1601. Its low half overflows after about seven minutes, so
  // a real time has a high half above zero, and a zero here means no time was filled in.
  EXPECT_GT(written.dwHighDateTime, 0u);
}

TEST_F(Registry, DeletesValuesKeysAndTrees) {
  auto root = RegistryKey::Create(HKEY_LOCAL_MACHINE, "D");
  // One call makes the three levels. The leaf's handle stays open on purpose, to see later how it
  // behaves once its key is gone.
  auto leaf = root.CreateSubKey("Tree\\Branch\\Leaf");
  ASSERT_EQ(leaf.WriteDword("v", 1), ERROR_SUCCESS);
  ASSERT_EQ(root.WriteDword("keep", 1), ERROR_SUCCESS);
  ASSERT_EQ(root.WriteDword("drop", 1), ERROR_SUCCESS);

  EXPECT_EQ(root.DeleteValue("DROP"), ERROR_SUCCESS);
  EXPECT_EQ(root.DeleteValue("drop"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(root.Get(), "Tree"), ERROR_ACCESS_DENIED);  // it has sub-keys
  // A path deletes its last part alone: Tree and Branch stay, and the leaf could go because it had
  // no sub-keys.
  EXPECT_EQ(RegDeleteKey(root.Get(), "Tree\\Branch\\Leaf"), ERROR_SUCCESS);
  // The wrapper turns the deleted key into an empty result; the raw call on the same handle tells
  // the reason, ERROR_KEY_DELETED.
  EXPECT_EQ(leaf.ReadDword("v"), std::nullopt);
  EXPECT_EQ(RegQueryValueEx(leaf.Get(), "v", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
  ASSERT_TRUE(root.CreateSubKey("Tree\\Other\\Deep"));
  // Unlike RegDeleteKey above, this removes a key together with what lies below it, here Branch
  // and Other\Deep.
  EXPECT_EQ(root.DeleteTree("tree"), ERROR_SUCCESS);
  EXPECT_EQ(root.SubKeyNames(), std::vector<std::string>{});
  EXPECT_EQ(root.DeleteTree("tree"), ERROR_FILE_NOT_FOUND);
  // Deleting a sub-tree leaves the parent's own values alone.
  EXPECT_EQ(root.ValueNames(), std::vector<std::string>{"keep"});

  ASSERT_TRUE(root.CreateSubKey("Again"));
  EXPECT_EQ(RegDeleteTree(root.Get(), nullptr), ERROR_SUCCESS);  // empties the key itself
  // With a null sub-key the contents go, here Again and keep, but the key stays and its handle
  // remains usable.
  EXPECT_TRUE(RegistryKey::Open(HKEY_LOCAL_MACHINE, "D"));
  EXPECT_EQ(root.SubKeyNames(), std::vector<std::string>{});
  EXPECT_EQ(root.ValueNames(), std::vector<std::string>{});
}

TEST_F(Registry, RefusesWhatItCannotDoOrStore) {
  // The access asked for limits what the handle may do afterwards, not the making of the key
  // itself.
  auto readOnly = RegistryKey::Create(HKEY_LOCAL_MACHINE, "R", KEY_READ);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(readOnly.WriteDword("v", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(readOnly.DeleteTree("x"), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(readOnly.CreateSubKey("new"));
  // A refused CreateSubKey returns an empty key that carries the error, so the cause can still be
  // asked for.
  EXPECT_EQ(readOnly.CreateSubKey("new").Status(), ERROR_ACCESS_DENIED);

  auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "W");
  // 0xFF cannot occur in UTF-8 text; the zero is the terminator, so the encoding is the one thing
  // wrong.
  const BYTE notUtf8[] = {0xFF, 0};
  EXPECT_EQ(RegSetValueEx(key.Get(), "bad", 0, REG_SZ, notUtf8, 2), ERROR_INVALID_PARAMETER);
  // Four bytes are announced but no data is given; the call must refuse before reading from the
  // null pointer.
  EXPECT_EQ(RegSetValueEx(key.Get(), "bad", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  // The file holds names and values in lines, and a line break in a name is refused, whereas one
  // in a string's data is stored.
  EXPECT_EQ(key.WriteDword("two\nlines", 1), ERROR_INVALID_PARAMETER);
  // An empty string marks the end of a multi-string, so one among the elements would cut the list
  // short when read back.
  EXPECT_EQ(key.WriteMultiString("m", {"a", ""}), ERROR_INVALID_PARAMETER);
  // The first three paths have an empty part in the middle, at the front and at the end; the last
  // has a line break.
  for (const char* path : {"a\\\\b", "\\a", "a\\", "x\ny"}) {
    EXPECT_EQ(RegistryKey::Create(HKEY_LOCAL_MACHINE, path).Status(), ERROR_INVALID_PARAMETER) << path;
  }
  // An empty sub-key would mean the predefined root itself, which cannot be deleted.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_INVALID_PARAMETER);

  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "W", 0, KEY_READ, &h), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  // A closed handle has to be recognised as such, both on a second close and on a query, rather
  // than reach freed data.
  EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueEx(h, "v", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  // Predefined roots are not opened by the caller, so closing one succeeds and leaves it usable.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(Registry, SeesWhatAnotherProcessWroteAndStartsEmptyWithoutAFile) {
  EXPECT_FALSE(std::filesystem::exists(m_registry.MachineFile()));
  EXPECT_FALSE(RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE"));
  auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "Live");
  ASSERT_EQ(key.WriteDword("n", 1), ERROR_SUCCESS);
  // The handle opened before the loop is used throughout, so each read has to notice that the file
  // below it was replaced.
  for (std::uint32_t n = 2; n < 6; ++n) {
    // Same size and (often) the same time stamp as before: only the file's identity differs.
    char line[64];
    // Eight hex digits for each number keep the file's length the same from one round to the next.
    std::snprintf(line, sizeof line, "[HKEY_LOCAL_MACHINE\\Live]\n\"n\"=dword:%08x\n", n);
    TempRegistry::WriteFile(m_registry.MachineFile(), kHeader + std::string(line));
    EXPECT_EQ(key.ReadDword("n"), n);
  }
  std::filesystem::remove(m_registry.MachineFile());
  // A removed file means an empty hive: the handle is still known, but its key no longer exists.
  EXPECT_EQ(RegQueryValueEx(key.Get(), "n", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
}

TEST_F(Registry, MalformedLinesAreReportedAndSurviveAWrite) {
  TempRegistry::WriteFile(m_registry.MachineFile(), std::string(kHeader) +
                                                        "[HKEY_LOCAL_MACHINE\\M]\n"
                                                        "\"good\"=dword:00000001\n"
                                                        "\"bad\"=dword:xyz\n");
  auto problems = lx::GetRegistryFileProblems(HKEY_LOCAL_MACHINE);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].line, 5);
  EXPECT_EQ(problems[0].file, m_registry.MachineFile().string());
  EXPECT_EQ(problems[0].text, "\"bad\"=dword:xyz");

  auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "M");
  EXPECT_EQ(key.ReadDword("good"), 1u);
  ASSERT_EQ(key.WriteDword("new", 2), ERROR_SUCCESS);
  std::string text = TempRegistry::ReadFile(m_registry.MachineFile());
  // The write rebuilds the file and keeps the unreadable line as a comment, so its text is not
  // lost and the next reading no longer reports it.
  EXPECT_NE(text.find("; \"bad\"=dword:xyz\n"), std::string::npos) << text;
  EXPECT_TRUE(lx::GetRegistryFileProblems(HKEY_LOCAL_MACHINE).empty());
}

TEST_F(Registry, HivesAreSeparateAndClassesRootIsUnderMachine) {
  ASSERT_EQ(RegistryKey::Create(HKEY_CURRENT_USER, "SOFTWARE\\Quorvex\\KC5390").WriteDword("WindowPos_L", 5), ERROR_SUCCESS);
  // Classes root has no hive of its own: what is written here is found again under
  // SOFTWARE\Classes of the machine hive.
  ASSERT_EQ(RegistryKey::Create(HKEY_CLASSES_ROOT, "CLSID\\{X}").WriteString("", "x.so"), ERROR_SUCCESS);
  EXPECT_FALSE(RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\KC5390"));
  EXPECT_EQ(RegistryKey::Open(HKEY_CURRENT_USER, "software\\quorvex\\kc5390").ReadDword("WindowPos_L"), 5u);
  EXPECT_EQ(RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{x}").ReadString(""), "x.so");
  EXPECT_TRUE(std::filesystem::exists(m_registry.UserFile()));
}

TEST_F(Registry, DirectoryComesFromTheEnvironment) {
  // Three sources in order of precedence: LX_REGISTRY_DIR, then etc below LX_INSTALL_ROOT, then a
  // built-in path. Nothing after the unset may touch a hive, as it would reach a folder outside
  // the fixture's.
  EXPECT_EQ(lx::GetRegistryDirectory(), m_registry.Dir().string());
  ::unsetenv("LX_REGISTRY_DIR");
  ::setenv("LX_INSTALL_ROOT", "/srv/ardo", 1);
  EXPECT_EQ(lx::GetRegistryDirectory(), "/srv/ardo/etc");
  ::unsetenv("LX_INSTALL_ROOT");
  EXPECT_EQ(lx::GetRegistryDirectory(), "/opt/quorvex/ardo/etc");
}

TEST_F(Registry, WritesToAnUnwritableFolderAreRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "P");
  ASSERT_EQ(key.WriteDword("v", 1), ERROR_SUCCESS);
  // Read and search rights let the existing file be opened, but no file can be created or renamed
  // in the folder.
  std::filesystem::permissions(m_registry.Dir(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(key.WriteDword("v", 2), ERROR_ACCESS_DENIED);
  // A refused write must not leave its new value in memory: readers still get 1, as the file says.
  EXPECT_EQ(key.ReadDword("v"), 1u);
  // Gives the rights back so that the folder can be emptied and removed afterwards.
  std::filesystem::permissions(m_registry.Dir(), std::filesystem::perms::owner_all);
}

// The machine hive's file is read by every account (operators' tools read it); its secrets'
// file by its owner and group alone, a new one 0640, a rewritten one keeping the mode it was
// given. Whoever writes them, both stay the folder's account's (root's setup writes the services'
// registry).
TEST_F(Registry, ANewHiveIsReadByItsOwnerAndGroupAloneAndAHiveStaysItsFoldersAccounts) {
  const std::filesystem::path hive = m_registry.MachineFile();
  const std::filesystem::path secrets = m_registry.Dir() / "HKLM.secrets.reg";
  const auto write = [](DWORD value) {
    return RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\P").WriteDword("v", value);
  };
  // A file that cannot be examined yields 07777, a mode that none of the checks expects, so a
  // missing file fails them.
  const auto modeOf = [&](const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
  };
  ASSERT_EQ(write(1), ERROR_SUCCESS);
  EXPECT_EQ(modeOf(hive), 0644u) << "a new hive";
  EXPECT_EQ(modeOf(secrets), 0640u) << "a new hive's secrets";
  // Each mode also serves as the number written (0600 is 384, 0644 is 420), so both rounds really
  // change the hive. The secrets' file must keep the mode it was given, even a wider one than a
  // new file gets.
  for (const mode_t given : {0600u, 0644u}) {
    ASSERT_EQ(::chmod(secrets.c_str(), given), 0);
    ASSERT_EQ(write(given), ERROR_SUCCESS);
    EXPECT_EQ(modeOf(secrets), given) << std::oct << given;
    EXPECT_EQ(modeOf(hive), 0644u);
  }
  // The mode checks above have already run for ordinary accounts; giving files away below takes
  // root.
  if (::geteuid() != 0) GTEST_SKIP() << "the owner is kept by root alone";
  constexpr uid_t kOther = 65534;
  constexpr gid_t kOtherGroup = 65533;
  ASSERT_EQ(::chown(m_registry.Dir().c_str(), kOther, kOtherGroup), 0);
  // With the old file gone, the next write has to create one, and root's new file must be given
  // the folder's owner and group.
  std::filesystem::remove(hive);
  ASSERT_EQ(write(2), ERROR_SUCCESS);
  struct stat made {};
  ASSERT_EQ(::stat(hive.c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, kOther) << "a new hive is the folder's account's";
  EXPECT_EQ(made.st_gid, kOtherGroup);
  // Group 0 differs from the folder's 65533, so the check after the next write tells keeping the
  // file's own group from copying the folder's.
  ASSERT_EQ(::chown(hive.c_str(), kOther, 0), 0);
  ASSERT_EQ(write(3), ERROR_SUCCESS);
  struct stat rewritten {};
  ASSERT_EQ(::stat(hive.c_str(), &rewritten), 0);
  EXPECT_EQ(rewritten.st_uid, kOther) << "a rewritten hive keeps its owner";
  EXPECT_EQ(rewritten.st_gid, 0u) << "and its group";
  EXPECT_EQ(RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\P").ReadDword("v"), 3u);
}

// The SNMP agent's communities and pass phrases lie in the secrets' file alone, everything else
// in the hive's file; readers see one hive. A hive written before the secrets had a file of their
// own (all in one file, 0640) has them moved out, none lost, at its next write, even one that
// changes nothing.
TEST_F(Registry, TheSecretsLieInAFileOfTheirOwnAndAnOldHiveHasThemMovedOutAtItsNextWrite) {
  constexpr const char* kAgent = "SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config";
  const std::string secretTexts[] = {"Comm-7Q", "Pub-7Q", "Auth-7Q", "Priv-7Q"};
  // Written by hand, as the registry itself would already split it: ordinary values and secrets
  // together, in a key and in a sub-key two levels down.
  TempRegistry::WriteFile(m_registry.MachineFile(),
                          std::string(kHeader) +
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config]\n"
                              "\"ListeningPort\"=dword:000000a1\n\"v2Community\"=\"Comm-7Q\"\n\"PublicCommunity\"=\"Pub-7Q\"\n\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config\\Users\\MD5DES_Admin]\n"
                              "\"Authentication\"=\"MD5\"\n\"AuthPassPhrase\"=\"Auth-7Q\"\n\"PrivPassPhrase\"=\"Priv-7Q\"\n\n");
  ASSERT_EQ(::chmod(m_registry.MachineFile().c_str(), 0640), 0);
  // Called before and after the move: the same reads must give the same answers wherever the
  // values are stored.
  const auto expectAll = [&] {
    const RegistryKey agent = RegistryKey::Open(HKEY_LOCAL_MACHINE, kAgent);
    EXPECT_EQ(agent.ReadString("v2Community"), "Comm-7Q");
    EXPECT_EQ(agent.ReadString("PublicCommunity"), "Pub-7Q");
    EXPECT_EQ(agent.ReadDword("ListeningPort"), 0xa1u);
    const RegistryKey user = agent.OpenSubKey("Users\\MD5DES_Admin");
    EXPECT_EQ(user.ReadString("AuthPassPhrase"), "Auth-7Q");
    EXPECT_EQ(user.ReadString("PrivPassPhrase"), "Priv-7Q");
    EXPECT_EQ(user.ReadString("Authentication"), "MD5");
  };
  expectAll();
  // A write that changes nothing moves them out too.
  ASSERT_EQ(RegistryKey::Create(HKEY_LOCAL_MACHINE, kAgent).WriteDword("ListeningPort", 0xa1), ERROR_SUCCESS);
  const std::string hive = TempRegistry::ReadFile(m_registry.MachineFile());
  const std::string secrets = TempRegistry::ReadFile(m_registry.Dir() / "HKLM.secrets.reg");
  // Both halves matter: gone from the readable file, and present in the other, so nothing was lost
  // on the way.
  for (const std::string& secret : secretTexts) {
    EXPECT_EQ(hive.find(secret), std::string::npos) << hive;
    EXPECT_NE(secrets.find(secret), std::string::npos) << secrets;
  }
  EXPECT_NE(hive.find("\"ListeningPort\"=dword:000000a1"), std::string::npos) << hive;
  // Authentication sits beside the pass phrases but is no secret, so the split goes by value and
  // not by key.
  EXPECT_NE(hive.find("\"Authentication\"=\"MD5\""), std::string::npos) << hive;
  EXPECT_EQ(secrets.find("ListeningPort"), std::string::npos) << secrets;
  expectAll();
  // A new secret goes to the secrets' file, and one deleted goes from it.
  const RegistryKey agent = RegistryKey::Open(HKEY_LOCAL_MACHINE, kAgent, KEY_READ | KEY_WRITE);
  ASSERT_EQ(agent.WriteString("v2Community", "New-7Q"), ERROR_SUCCESS);
  ASSERT_EQ(agent.DeleteValue("PublicCommunity"), ERROR_SUCCESS);
  EXPECT_NE(TempRegistry::ReadFile(m_registry.Dir() / "HKLM.secrets.reg").find("New-7Q"), std::string::npos);
  // Looked for in the secrets' file, since a deletion that updated the hive's file alone would
  // bring the value back at the next reading.
  EXPECT_EQ(TempRegistry::ReadFile(m_registry.Dir() / "HKLM.secrets.reg").find("Pub-7Q"), std::string::npos);
  EXPECT_EQ(TempRegistry::ReadFile(m_registry.MachineFile()).find("New-7Q"), std::string::npos);
}

// An account that may not read the secrets' file (an operator's) reads the rest of the hive
// without a word about it, and is refused a write, which would lose the secrets.
TEST_F(Registry, AnAccountThatMayNotReadTheSecretsReadsTheRestAndWritesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "reading as another account needs root";
  constexpr const char* kAgent = "SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config";
  const RegistryKey agent = RegistryKey::Create(HKEY_LOCAL_MACHINE, kAgent);
  ASSERT_EQ(agent.WriteString("v2Community", "Comm-7Q"), ERROR_SUCCESS);
  ASSERT_EQ(agent.WriteDword("ListeningPort", 161), ERROR_SUCCESS);
  ::chmod(m_registry.Dir().c_str(), 0755);
  // Replaced by copies, so that the child's hive is read anew as the other account.
  for (const char* name : {"HKLM.reg", "HKLM.secrets.reg"}) {
    const std::filesystem::path file = m_registry.Dir() / name;
    const std::filesystem::path copy = m_registry.Dir() / (std::string(name) + ".copy");
    std::filesystem::copy_file(file, copy);
    // The copy must carry the original's mode, or the secrets could become readable to the other
    // account and the test would prove nothing.
    std::filesystem::permissions(copy, std::filesystem::status(file).permissions());
    std::filesystem::rename(copy, file);
  }
  constexpr uid_t kNobody = 65534;
  const auto read = lx::testing::RunAsAccount(kNobody, kNobody, [&] {
    const RegistryKey key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kAgent, KEY_READ | KEY_WRITE);
    // Each failed check sets its own bit, so the exit code names them together: 3 means the port
    // was not read and a secret was.
    int code = 0;
    if (key.ReadDword("ListeningPort") != 161u) code |= 1;
    if (key.ReadString("v2Community").has_value()) code |= 2;
    // Asked again after the secret, because the hidden value must not spoil later reads of the
    // same hive.
    if (key.ReadDword("ListeningPort") != 161u) code |= 1;
    if (key.WriteDword("ListeningPort", 162) == ERROR_SUCCESS) code |= 4;
    return code;
  }, {2});
  const std::string& said = read.output;
  EXPECT_EQ(read.code, 0) << "1: the rest not read, 2: a secret read, 4: written; stderr: " << said;
  EXPECT_EQ(said.find("HKLM.secrets.reg cannot be opened"), std::string::npos) << said;
  // Back under root's account both values must be as first written, which shows the refused write
  // changed neither file.
  EXPECT_EQ(RegistryKey::Open(HKEY_LOCAL_MACHINE, kAgent).ReadString("v2Community"), "Comm-7Q");
  EXPECT_EQ(RegistryKey::Open(HKEY_LOCAL_MACHINE, kAgent).ReadDword("ListeningPort"), 161u);
}

// The registry's folder may be another account's: a link it plants for the lock file makes a
// write fail, and nothing is made where the link points.
TEST_F(Registry, AWriteNeverFollowsALinkPlantedForTheLock) {
  // The target does not exist, so an open that creates files and follows links would make it, and
  // its absence afterwards is the proof.
  const std::filesystem::path target = m_registry.Dir() / "planted-target";
  std::filesystem::create_symlink(target, m_registry.Dir() / "HKLM.reg.lock");
  EXPECT_NE(RegistryKey::Create(HKEY_LOCAL_MACHINE, "P").WriteDword("v", 1), ERROR_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(Registry, CtrlSysConfigReaders) {
  // A missing key gives 0 and an empty string, so these readers cannot tell an absent value from
  // one stored as such.
  EXPECT_EQ(ReadControllerNumber(), 0u);  // no key at all
  EXPECT_EQ(ReadCtrlSysConfigString("PrimaryHostIP"), "");
  auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  ASSERT_EQ(key.WriteDword("ControllerNumber", 2), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteString("PrimaryHostIP", "10.1.2.3"), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteString("Expand", "%X%", REG_EXPAND_SZ), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteString("Long", std::string(300, 'x')), ERROR_SUCCESS);
  std::string wide;
  // Each letter takes two bytes, so 300 of them make 600 bytes; this tells a limit in characters
  // from one in bytes.
  for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";
  ASSERT_EQ(key.WriteString("Wide", wide), ERROR_SUCCESS);
  ASSERT_EQ(key.WriteBinary("Binary", {1, 0, 0, 0}), ERROR_SUCCESS);

  struct DwordCase {
    const char* name;
    std::uint32_t expected;
  };
  // A value of another type counts as missing: text and binary both give 0, even binary bytes that
  // would spell 1.
  for (const auto& c : {DwordCase{"ControllerNumber", 2}, DwordCase{"PrimaryHostIP", 0}, DwordCase{"Binary", 0},
                        DwordCase{"Missing", 0}}) {
    EXPECT_EQ(ReadCtrlSysConfigDword(c.name), c.expected) << c.name;
  }
  EXPECT_EQ(ReadControllerNumber(), 2u);

  struct StringCase {
    const char* name;
    std::string expected;
  };
  // Strings are cut at 260 characters, not bytes: Long keeps 260 bytes, Wide keeps 520, and no
  // letter is split. Expandable text comes back with its percent signs untouched.
  for (const auto& c : {StringCase{"PrimaryHostIP", "10.1.2.3"}, StringCase{"Expand", "%X%"},
                        StringCase{"Long", std::string(260, 'x')}, StringCase{"Wide", wide.substr(0, 520)},
                        StringCase{"ControllerNumber", ""}, StringCase{"Missing", ""}}) {
    EXPECT_EQ(ReadCtrlSysConfigString(c.name), c.expected) << c.name;
  }
}

// A thread that still reads the registry while the process's statics are destroyed at exit (a log
// forwarder activating its server, a saved-state writer) finds the hive and the handle table
// alive: the exit is clean (a sanitizer build reports any use of freed memory as a failed exit).
TEST_F(Registry, AReaderThreadDuringExitFindsTheRegistryAlive) {
  {
    auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\AtExit");
    ASSERT_TRUE(key) << key.Status();
    ASSERT_EQ(key.WriteDword("Value", 1), ERROR_SUCCESS);
  }
  // In this style the test program is started anew and this test runs again up to the statement,
  // so the child has no threads or locks inherited in mid-use.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::thread([] {
          // The loop has no end and the thread is detached, so it is still opening and closing
          // keys while exit destroys the statics. The 20 ms pause gives it time to start.
          for (;;) {
            HKEY h = nullptr;
            // Opening and closing uses the hive and the handle table in turn, so both have to
            // outlive the statics.
            if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\AtExit", 0, KEY_READ, &h) == ERROR_SUCCESS) {
              RegCloseKey(h);
            }
          }
        }).detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The registry's folder may be one another account writes (the services' own, where root's setup
// reads and writes too): a link, a FIFO or a second name of someone's file planted in the place of
// the hive file or of its lock is neither followed, read, waited on nor written through. The call
// is refused at once, with the reason.
TEST_F(Registry, ALinkAFifoOrASecondNameInThePlaceOfTheHiveOrItsLockIsRefusedAtOnce) {
  enum class Plant { Link, SecondName, Fifo };
  struct Case {
    const char* name;
    const char* entry;
    Plant plant;
  };
  const Case cases[] = {
      {"a link as the hive", "HKLM.reg", Plant::Link},
      {"a second name as the hive", "HKLM.reg", Plant::SecondName},
      {"a FIFO as the hive", "HKLM.reg", Plant::Fifo},
      {"a link as the lock", "HKLM.reg.lock", Plant::Link},
      {"a second name as the lock", "HKLM.reg.lock", Plant::SecondName},
      {"a FIFO as the lock", "HKLM.reg.lock", Plant::Fifo},
  };
  // A well-formed hive on purpose: if the planted file were read, Secret would be found and the
  // case would fail.
  const std::string secretText = std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\Planted]\n\"Secret\"=\"leaked\"\n";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A case passes when Secret reads as absent and Create fails with ERROR_ACCESS_DENIED, with the
  // planted path named in the refusal. Blocking on the FIFO would end in the alarm's signal, which
  // is not exit code 0.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::error_code ec;
    // Clears what the previous case planted or the registry made; the error code lets a missing
    // file pass.
    for (const char* name : {"HKLM.reg", "HKLM.reg.lock"}) std::filesystem::remove(m_registry.Dir() / name, ec);
    // Lies outside the registry's folder, like someone else's file. The process id keeps test
    // processes running at once from sharing it.
    const std::filesystem::path secret = m_registry.Dir().parent_path() / ("lxreg-secret-" + std::to_string(::getpid()));
    TempRegistry::WriteFile(secret, secretText);
    const std::filesystem::path planted = m_registry.Dir() / k.entry;
    if (k.plant == Plant::Link) std::filesystem::create_symlink(secret, planted);
    if (k.plant == Plant::SecondName) std::filesystem::create_hard_link(secret, planted);
    if (k.plant == Plant::Fifo) ASSERT_EQ(::mkfifo(planted.c_str(), 0644), 0);
    // In a process of its own, ended by an alarm should it wait on the FIFO.
    EXPECT_EXIT(
        {
          ::alarm(5);
          const bool unread =
              !RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\Planted").ReadString("Secret").has_value();
          const RegistryKey key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\Planted");
          const bool refused = !key && key.Status() == ERROR_ACCESS_DENIED &&
                               lx::GetRegistryRefusal().find(planted.string()) != std::string::npos;
          std::exit(unread && refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(TempRegistry::ReadFile(secret), secretText);
    // A hard link adds a name to the file, making 2; a symbolic link or a FIFO does not, leaving
    // 1.
    EXPECT_EQ(std::filesystem::hard_link_count(secret), k.plant == Plant::SecondName ? 2u : 1u);
    std::filesystem::remove(secret, ec);
  }
}

// A write waits for another process's write, but not for ever: a holder that keeps the hive's
// lock (stuck, or an account stalling root's setup) gets the write refused with the reason once
// the lock wait has passed, and the hive is left as it was.
TEST_F(Registry, AWriteWaitsForTheLockOnlyAsLongAsTheLockWait) {
  struct Case {
    const char* name;
    int heldMs;
    LONG result;
  };
  const Case cases[] = {
      {"a writer's short hold is waited for", 100, ERROR_SUCCESS},
      {"a hold past the wait is refused", 60'000, ERROR_TIMEOUT},
  };
  // Lies between the two holds: 100 ms ends well within it, 60 s far beyond it.
  constexpr auto kWait = std::chrono::milliseconds(400);
  lx::SetRegistryLockWait(kWait);
  const std::string lock = (m_registry.Dir() / "HKLM.reg.lock").string();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The position in the table gives Held0 and Held1, so the end of the test can tell which write
    // took effect.
    const std::string subKey = "SOFTWARE\\Quorvex\\Held" + std::to_string(&k - cases);
    // Through this pipe the holder reports that it has the lock. Without it Create might get there
    // first and meet no lock at all.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      // The lock file may not exist yet, so the holder creates it if needed. The lock goes when
      // the process ends and its descriptor closes.
      const int fd = ::open(lock.c_str(), O_RDONLY | O_CREAT, 0644);
      const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
      (void)!::write(ready[1], held ? "1" : "0", 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(k.heldMs));
      ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    // Blocks until the holder has tried for the lock, so the time measured below starts with the
    // lock held.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, '1');
    const auto start = std::chrono::steady_clock::now();
    const RegistryKey key = RegistryKey::Create(HKEY_LOCAL_MACHINE, subKey);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(key.Status(), k.result);
    if (k.result == ERROR_TIMEOUT) {
      // The refusal may come neither before the 400 ms have passed nor much later: 5.4 s is the
      // upper limit, leaving room for a slow machine.
      EXPECT_GE(took, kWait);
      EXPECT_LT(took, kWait + std::chrono::seconds(5));
      // The reason has to name the lock file, so that whoever reads it can find the holder.
      EXPECT_NE(lx::GetRegistryRefusal().find(lock), std::string::npos) << lx::GetRegistryRefusal();
      ::kill(holder, SIGKILL);
    }
    int status = 0;
    // Reaps the holder before the next case. The long holder was killed above, or this would wait
    // out its 60 s.
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  }
  // The waited-for write made its key, and the refused one left no trace.
  EXPECT_TRUE(RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\Held0"));
  EXPECT_FALSE(RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\Held1"));
  // The wait is set outside the fixture and would otherwise stay at 400 ms for tests that follow
  // in this process.
  lx::SetRegistryLockWait(std::chrono::seconds(30));
}
