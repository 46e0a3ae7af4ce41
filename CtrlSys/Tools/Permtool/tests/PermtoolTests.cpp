// Permtool as a user runs it, on files of a scratch folder, its results read back with getfacl.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Platform/Sys/ChildProcess.h"
#include "PermtoolArgs.h"
#include "PermtoolWalk.h"

namespace lx::permtool {
namespace {

namespace fs = std::filesystem;

// Each test gets a scratch folder of its own holding a file f (0644) and an empty directory d
// (0755), and runs Permtool, setfacl and getfacl on them as child processes. Results are judged by
// exit code, output and the ACL read back.
class PermtoolRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the XXXXXX in place, so it needs this writable string;
    // the folder's path is read from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "lxperm.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    std::ofstream(m_dir / "f") << "x";
    // The modes are set outright because the umask would otherwise decide them, and the expected
    // ACLs spell out the base entries they give: 0644 reads back as user::rw- group::r--
    // other::r--.
    fs::permissions(m_dir / "f", fs::perms(0644));
    fs::create_directory(m_dir / "d");
    fs::permissions(m_dir / "d", fs::perms(0755));
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // The program's standard output (with its standard error too when `withErrors`).
  ProgramOutput Run(const std::string& program, std::vector<std::string> arguments, bool withErrors = false) {
    arguments.insert(arguments.begin(), program);
    // The program's name is passed as argument 0 as well. When no result comes back, the failure
    // is recorded and a default result returned, so the test goes on.
    std::optional<ProgramOutput> out = RunProgramForOutput(program, arguments, nullptr, withErrors);
    EXPECT_TRUE(out) << program;
    return out.value_or(ProgramOutput{});
  }
  int Permtool(std::vector<std::string> arguments) { return Run(LX_PERMTOOL, std::move(arguments)).exit.code; }
  // The ACL as getfacl shows it, entries only, one a line joined by blanks.
  std::string Getfacl(const std::string& name) {
    // Numeric ids keep the expected strings free of account names: daemon reads back as user:1.
    const std::string text = Run("/usr/bin/getfacl", {"--omit-header", "--numeric", Path(name)}).output;
    std::string joined;
    // getfacl ends its listing with an empty line, so the joined text ends in more than one blank;
    // the loop below strips them.
    for (char c : text) joined += c == '\n' ? ' ' : c;
    while (!joined.empty() && joined.back() == ' ') joined.pop_back();
    return joined;
  }
  void Setfacl(const std::string& name, const std::string& spec) {
    // A failed ASSERT leaves only this helper: the test is marked failed but its next statements
    // still run.
    ASSERT_EQ(Run("/usr/bin/setfacl", {"-m", spec, Path(name)}).exit.code, 0) << spec;
  }
  std::string Path(const std::string& name) const { return (m_dir / name).string(); }

 private:
  fs::path m_dir;
};

// daemon is uid 1 and bin uid 2 on every Debian host; users is gid 100.
TEST_F(PermtoolRun, ChangesMatchGetfacl) {
  struct Case {
    const char* name;
    const char* target;
    const char* before;  // setfacl -m spec, or ""
    std::vector<std::string> arguments;
    const char* after;
  };
  // The mask is the union of the named entries and the owning group. In the second case daemon
  // holds w and E adds r, giving rw-, and rw- with the group's r-- makes the mask rw-. Revoking
  // drops the entry, while denying keeps it with no rights (user:1:---). With /X the grant to bin
  // is passed over, as bin has no entry, and daemon's r becomes rw-.
  const Case cases[] = {
      {"grant on a file", "f", "", {"/E", "/G", "daemon:R"},
       "user::rw- user:1:r-x group::r-- mask::r-x other::r--"},
      {"a grant adds to the user's entry", "f", "u:daemon:w", {"/E", "/G", "daemon:E"},
       "user::rw- user:1:rw- group::r-- mask::rw- other::r--"},
      {"a group by its name", "f", "", {"/E", "/G", "users:F"},
       "user::rw- group::r-- group:100:rwx mask::rwx other::r--"},
      {"replace drops the other users", "f", "u:bin:rwx", {"/P", "daemon:F", "/Y"},
       "user::rw- user:1:rwx group::r-- mask::rwx other::r--"},
      {"revoke", "f", "u:daemon:rwx,u:bin:r", {"/E", "/R", "daemon"},
       "user::rw- user:2:r-- group::r-- mask::r-- other::r--"},
      {"deny", "f", "u:daemon:rwx", {"/E", "/D", "daemon"}, "user::rw- user:1:--- group::r-- mask::r-- other::r--"},
      {"replacing with N denies", "f", "", {"/P", "daemon:N", "bin:F", "/Y"},
       "user::rw- user:1:--- user:2:rwx group::r-- mask::rwx other::r--"},
      {"existing entries only", "f", "u:daemon:r", {"/X", "/G", "bin:F", "daemon:W"},
       "user::rw- user:1:rw- group::r-- mask::rw- other::r--"},
      {"a directory: spec for itself, perm for what it holds", "d", "", {"/E", "/G", "daemon:E;F"},
       "user::rwx user:1:rwx group::r-x mask::rwx other::r-x default:user::rwx default:user:1:r-- "
       "default:group::r-x default:mask::r-x default:other::r-x"},
      {"T: nothing inherits", "d", "", {"/E", "/G", "daemon:R;TF"},
       "user::rwx user:1:rwx group::r-x mask::rwx other::r-x"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Every case starts from a new folder, since an ACL left by the one before would change its
    // result. The first pass discards the folder the framework made, and the framework removes the
    // last.
    TearDown();
    SetUp();
    // An empty spec leaves the target with its three base entries alone.
    if (*k.before) Setfacl(k.target, k.before);
    std::vector<std::string> arguments = k.arguments;
    arguments.insert(arguments.begin(), Path(k.target));
    EXPECT_EQ(Permtool(arguments), 0);
    EXPECT_EQ(Getfacl(k.target), k.after);
  }
}

TEST_F(PermtoolRun, RefusalsLeaveTheFileAsItWas) {
  struct Case {
    std::vector<std::string> arguments;  // after the target f
    int code;
  };
  // The exit code is the errno itself. The refused lines cover a missing list or mode, repeated or
  // conflicting flags, unknown flags, malformed rights and an account named twice; an unknown
  // account gives ENOENT instead.
  const Case cases[] = {
      {{"/G"}, EINVAL},
      {{"/G", "/E"}, EINVAL},
      {{"/E", "/X", "/G", "daemon:R"}, EINVAL},
      {{"/T", "/T"}, EINVAL},
      {{"/G", "daemon:R", "/G", "bin:R"}, EINVAL},
      {{"daemon:R"}, EINVAL},
      {{"/Z"}, EINVAL},
      {{"/E", "/G", "daemon"}, EINVAL},
      {{"/E", "/G", "daemon:R:W"}, EINVAL},
      {{"/E", "/G", "daemon:R;T"}, EINVAL},
      {{"/E", "/G", "daemon:TR"}, EINVAL},
      {{"/E", "/G", "daemon:N"}, EINVAL},
      {{"/E", "/G", "daemon:N;R"}, EINVAL},  // no rights for the file: a grant that takes access away
      {{"/E", "/G", "daemon:P"}, EINVAL},
      {{"/E", "/G", "daemon:R", "bin:R", "daemon:F"}, EINVAL},
      {{"/E", "/G", "no-such-account-here:R"}, ENOENT},
      {{"/P", "daemon:F"}, 0},  // the question, answered by an empty line: declined
  };
  // Read once for the whole table: the cases share one f without a reset, because none of them may
  // change it.
  const std::string before = Getfacl("f");
  for (const Case& k : cases) {
    std::vector<std::string> arguments = k.arguments;
    arguments.insert(arguments.begin(), Path("f"));
    std::string text;
    for (const auto& a : k.arguments) text += a + " ";
    SCOPED_TRACE(text);
    EXPECT_EQ(Permtool(arguments), k.code);
    EXPECT_EQ(Getfacl("f"), before);
  }
  // Without a target the command line is refused, whether it is empty or starts with a flag; a
  // well-formed one whose file is missing gives ENOENT.
  EXPECT_EQ(Permtool({}), EINVAL);
  EXPECT_EQ(Permtool({"/G", "daemon:R"}), EINVAL);
  EXPECT_EQ(Permtool({Path("missing"), "/E", "/G", "daemon:R"}), ENOENT);
}

TEST_F(PermtoolRun, ShowsEachEntryWithItsRights) {
  // "u:bin:-" makes an entry without rights, which must be shown as N rather than left out.
  Setfacl("f", "u:daemon:rwx,u:bin:-,g:users:w");
  const ProgramOutput out = Run(LX_PERMTOOL, {Path("f")});
  EXPECT_EQ(out.exit.code, 0);
  // Lines after the first are indented by the path's length, so the entries stand in one column.
  const std::string pad(Path("f").size(), ' ');
  // rfind at position 0 tests for a prefix. The owner is expected to be root, so the test has to
  // run as root.
  EXPECT_EQ(out.output.rfind(Path("f") + " user:root:(special access:)\n", 0), 0u) << out.output;
  EXPECT_NE(out.output.find(pad + " user:daemon:F\n"), std::string::npos) << out.output;
  EXPECT_NE(out.output.find(pad + " user:bin:N\n"), std::string::npos) << out.output;
  // Write alone has no letter of its own: the entry says special access and lists the right on the
  // next line, indented by the width of everything before the rights.
  const std::string users = pad + " group:users:";
  EXPECT_NE(out.output.find(users + "(special access:)\n" + std::string(users.size(), ' ') + "WRITE\n"),
            std::string::npos)
      << out.output;
  // " other:" is 6 characters shorter than " group:users:" (7 against 13), hence the narrower
  // indent. The listing ends with an empty line.
  EXPECT_TRUE(out.output.ends_with(pad + " other:(special access:)\n" + std::string(users.size() - 6, ' ') + "READ\n\n"))
      << out.output;
}

TEST_F(PermtoolRun, ATreeWalkChangesEveryMatchBelowTheFolder) {
  fs::create_directories(Path("d/sub"));
  std::ofstream(Path("d/sub/a.cfg")) << "x";
  std::ofstream(Path("d/b.cfg")) << "x";
  std::ofstream(Path("d/c.txt")) << "x";
  // The pattern has to match in d itself (b.cfg) and one level down (a.cfg). R reads back as r-x.
  EXPECT_EQ(Permtool({Path("d/*.cfg"), "/T", "/E", "/G", "daemon:R"}), 0);
  EXPECT_NE(Getfacl("d/sub/a.cfg").find("user:1:r-x"), std::string::npos);
  EXPECT_NE(Getfacl("d/b.cfg").find("user:1:r-x"), std::string::npos);
  EXPECT_EQ(Getfacl("d/c.txt").find("user:1"), std::string::npos);
}

TEST_F(PermtoolRun, ATreeWalkLeavesLinksAloneAsSetfaclDoes) {
  fs::create_directories(Path("d/sub"));
  std::ofstream(Path("d/sub/in")) << "x";
  // This folder lies beside d, so a walk of d could reach it only through the links made below.
  fs::create_directory(Path("outside"));
  std::ofstream(Path("outside/file")) << "x";
  fs::create_symlink(Path("outside/file"), Path("d/sub/to-file"));
  fs::create_symlink(Path("outside"), Path("d/to-folder"));
  const std::string file = Getfacl("outside/file");
  const std::string folder = Getfacl("outside");
  // setfacl -R goes first as the yardstick: the targets must come through it unchanged before
  // Permtool is held to the same.
  ASSERT_EQ(Run("/usr/bin/setfacl", {"-R", "-m", "u:daemon:rx", Path("d")}).exit.code, 0);
  ASSERT_EQ(Getfacl("outside/file"), file) << "setfacl -R passes links over";
  ASSERT_EQ(Getfacl("outside"), folder);
  // The links are met in three ways: below a folder named outright, as a match of a plain
  // wildcard, and as a match of a wildcard with the tree flag.
  const std::vector<std::vector<std::string>> runs = {
      {Path("d"), "/T", "/E", "/G", "bin:R"},
      {Path("d/sub/*"), "/E", "/G", "bin:R"},
      {Path("d/*"), "/T", "/E", "/G", "bin:R"},
  };
  for (const auto& arguments : runs) {
    SCOPED_TRACE(arguments[0]);
    EXPECT_EQ(Permtool(arguments), 0);
    EXPECT_NE(Getfacl("d/sub/in").find("user:2:r-x"), std::string::npos);
    EXPECT_EQ(Getfacl("outside/file"), file);
    EXPECT_EQ(Getfacl("outside"), folder);
  }
}

TEST_F(PermtoolRun, ANameWithTheTreeFlagIsFoundInEveryFolderBelowAndNoMatchIsAnError) {
  fs::create_directories(Path("d/sub/deeper"));
  // The folder d/sub between the two a.cfg files holds none, so the search must go on through a
  // folder without a match.
  for (const char* file : {"d/a.cfg", "d/sub/deeper/a.cfg", "d/b.cfg"}) std::ofstream(Path(file)) << "x";
  EXPECT_EQ(Permtool({Path("d/a.cfg"), "/T", "/E", "/G", "daemon:R"}), 0);
  EXPECT_NE(Getfacl("d/a.cfg").find("user:1:r-x"), std::string::npos);
  EXPECT_NE(Getfacl("d/sub/deeper/a.cfg").find("user:1:r-x"), std::string::npos);
  EXPECT_EQ(Getfacl("d/b.cfg").find("user:1"), std::string::npos);
  // No match is an error with a wildcard or a plain name, with or without the tree flag, and also
  // when the ACLs are only to be shown.
  const std::vector<std::vector<std::string>> nothing = {
      {Path("d/*.none"), "/E", "/G", "daemon:R"}, {Path("d/*.none"), "/T", "/E", "/G", "daemon:R"},
      {Path("d/none"), "/T", "/E", "/G", "daemon:R"}, {Path("d/*.none")}};
  for (const auto& arguments : nothing) EXPECT_EQ(Permtool(arguments), ENOENT) << arguments[0];
}

TEST_F(PermtoolRun, AnErrorIsSaidOnceNamingWhatIsMissing) {
  const std::string accountMissing = "no-such-account-here: no user or group of this name\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{Path("f"), "/E", "/G", "no-such-account-here:R"}, accountMissing},
      {{Path("f"), "/E", "/R", "no-such-account-here"}, accountMissing},
      {{Path("f"), "/E", "/D", "daemon", "no-such-account-here"}, accountMissing},
      {{Path("no-such-folder"), "/E", "/G", "daemon:R"}, Path("no-such-folder") + ": " + std::strerror(ENOENT) + "\n"},
  };
  for (const auto& [arguments, said] : cases) {
    // Standard error is captured too and the whole output compared, so a second message or a usage
    // text would fail the case.
    const ProgramOutput out = Run(LX_PERMTOOL, arguments, true);
    EXPECT_EQ(out.exit.code, ENOENT);
    EXPECT_EQ(out.output, said);
  }
}

TEST_F(PermtoolRun, AnEditWithoutListsRewritesEachFileAsItIs) {
  // The named entry and its mask give the rewrite something to lose: a file with base entries
  // alone would not show it.
  Setfacl("f", "u:daemon:rwx");
  const std::string before = Getfacl("f");
  const ProgramOutput out = Run(LX_PERMTOOL, {Path("f"), "/E"});
  EXPECT_EQ(out.exit.code, 0);
  EXPECT_EQ(out.output, "processed file: " + Path("f") + "\n");
  EXPECT_EQ(Getfacl("f"), before);
}

TEST_F(PermtoolRun, TheUsageWaitsAfterAScreenful) {
  const std::string usage = UsageText();
  std::size_t page = 0;
  for (int line = 0; line < 22; ++line) page = usage.find('\n', page) + 1;
  const ProgramOutput out = Run(LX_PERMTOOL, {});
  EXPECT_EQ(out.exit.code, EINVAL);
  EXPECT_EQ(out.output, usage.substr(0, page) + "Press ENTER to continue...\n" + usage.substr(page));
}

TEST(PermtoolWildcard, MatchesAsAShellPatternDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // The pattern must cover the whole name: "*a*b" takes "xaxxb" as x, a, xx, b but fails on
  // "xaxxbc" for the c left over. "?" needs exactly one character, so "a?c" refuses "ac".
  const Case cases[] = {{"*", "a", true},       {"*.cfg", "x.cfg", true}, {"*.cfg", "x.cfgx", false},
                        {"a?c", "abc", true},   {"a?c", "ac", false},     {"*a*b", "xaxxb", true},
                        {"*a*b", "xaxxbc", false}, {"", "", true}};
  for (const Case& k : cases) EXPECT_EQ(WildcardMatch(k.pattern, k.name), k.match) << k.pattern << " " << k.name;
}

}  // namespace
}  // namespace lx::permtool
