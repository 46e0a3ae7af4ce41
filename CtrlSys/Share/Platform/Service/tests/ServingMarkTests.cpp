/*
 * Tests the mark file by which a process tells that it serves, with the test process itself as the
 * marked program. Each test gets a fresh run folder and reads the mark back through
 * IsMarkedServing or MarkedApplications. The first tests drive ServingMark directly; the last
 * drives ServedApplications, which asks a callback per application and brings the mark up to date
 * on Add, Look and Remove. Contents the classes would not write are put into the file by hand.
 */
#include "Platform/Service/ServingMark.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

extern char** environ;

namespace lx {
namespace {

namespace fs = std::filesystem;

// Taken from the running executable, so that the name fits this process's pid whatever the test
// binary is called.
std::string OwnProgram() { return fs::read_symlink("/proc/self/exe").filename().string(); }

class ServingMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's final name over the X's, so it needs a string it may change.
    std::string pattern = (fs::temp_directory_path() / "lxserving.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_run = pattern;
  }
  void TearDown() override { fs::remove_all(m_run); }

  bool Marked(pid_t pid) const { return IsMarkedServing(m_run, OwnProgram(), pid); }

  std::string m_run;
};

TEST_F(ServingMarkTest, MarksThisProcessOnlyWhileItServes) {
  // Held in an optional so that reset() can end the mark's life in mid-test while the file is
  // still checked.
  std::optional<ServingMark> mark(std::in_place, OwnProgram(), m_run);
  EXPECT_FALSE(Marked(::getpid())) << "a program serves only once it says so";
  mark->Set(true);
  EXPECT_TRUE(Marked(::getpid()));
  EXPECT_FALSE(Marked(::getppid())) << "the mark is of its own pid";
  EXPECT_FALSE(IsMarkedServing(m_run, OwnProgram() + "X", ::getpid())) << "nor of another program";
  mark->Set(false);
  EXPECT_FALSE(Marked(::getpid()));
  EXPECT_FALSE(fs::exists(ServingMarkPath(m_run, OwnProgram())));
  mark->Set(true);
  mark.reset();
  EXPECT_FALSE(fs::exists(ServingMarkPath(m_run, OwnProgram()))) << "its end removes the mark";
}

// A program killed while it served leaves its mark: a pid that no longer runs the program, or
// that a mark does not name, serves nothing; nor does a mark's file that is not one.
TEST_F(ServingMarkTest, ALeftOrForeignMarkCountsAsNone) {
  pid_t ended = 0;
  char* argv[] = {const_cast<char*>("true"), nullptr};
  ASSERT_EQ(::posix_spawn(&ended, "/bin/true", nullptr, nullptr, argv, environ), 0);
  // Reaped before its pid is used: the number is then that of a process that has ended, not of a
  // zombie still listed in /proc.
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string path = ServingMarkPath(m_run, OwnProgram());
  for (const std::string& text : {std::to_string(ended) + "\n", std::string("not a pid\n"), std::string()}) {
    SCOPED_TRACE(text);
    std::ofstream(path) << text;
    EXPECT_FALSE(Marked(ended));
    EXPECT_FALSE(Marked(::getpid()));
  }
  // The file has to go before a folder can take its name; the path then exists but is no regular
  // file.
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_FALSE(Marked(::getpid()));
}

TEST_F(ServingMarkTest, AFolderThatCannotBeWrittenLeavesNoMark) {
  ServingMark mark(OwnProgram(), m_run + "/missing");
  mark.Set(true);
  EXPECT_FALSE(IsMarkedServing(m_run + "/missing", OwnProgram(), ::getpid()));
  fs::create_directory(m_run + "/missing");
  // The same value as the Set that failed, so a repeated Set(true) must still try to write.
  mark.Set(true);
  EXPECT_TRUE(IsMarkedServing(m_run + "/missing", OwnProgram(), ::getpid())) << "a later Set writes it";
}

// The mark of a process of several applications lists those that serve now, and apart those that
// cannot on this host and those that have not tried their peer yet, as each tells; the run reads the lists only from the process's own mark.
TEST_F(ServingMarkTest, ListsTheApplicationsThatServeNowAndThoseThatCannot) {
  using Ids = std::set<std::int32_t>;
  // The callbacks capture these by reference: assigning to them changes what an application tells,
  // without the mark being touched.
  ServingState first = ServingState::kNotYet;
  ServingState second = ServingState::kServes;
  // Only the addresses matter, as the keys that pair Remove with Add; the values are not read.
  int who[2] = {};
  std::optional<ServedApplications> served(std::in_place, OwnProgram(), m_run);
  served->Add(&who[0], 12, [&first] { return first; });
  const auto marked = [this] { return MarkedApplications(m_run, OwnProgram(), ::getpid()); };
  EXPECT_FALSE(marked()) << "no application serves yet";
  served->Add(&who[1], 7, [&second] { return second; });
  ASSERT_TRUE(marked());
  EXPECT_EQ(marked()->appIds, Ids({7}));
  first = ServingState::kServes;
  EXPECT_EQ(marked()->appIds, Ids({7})) << "a change is written only once told";
  served->Look();
  EXPECT_EQ(marked()->appIds, Ids({7, 12}));
  EXPECT_TRUE(Marked(::getpid()));
  EXPECT_FALSE(MarkedApplications(m_run, OwnProgram(), ::getppid()));
  served->Remove(&who[1]);
  EXPECT_EQ(marked()->appIds, Ids({12}));
  // Application 12 is now the only one left, so the mark stays for its absent list alone while
  // appIds is empty.
  first = ServingState::kAbsent;
  served->Look();
  ASSERT_TRUE(marked()) << "an application that cannot serve here is told too";
  EXPECT_EQ(marked()->appIds, Ids{});
  EXPECT_EQ(marked()->absent, Ids({12}));
  first = ServingState::kUntried;
  served->Look();
  ASSERT_TRUE(marked()) << "an application that has not tried its peer yet is told too";
  EXPECT_EQ(marked()->absent, Ids{});
  EXPECT_EQ(marked()->untried, Ids({12}));
  served.reset();
  EXPECT_FALSE(fs::exists(ServingMarkPath(m_run, OwnProgram()))) << "its end removes the mark";
  // The first line is the pid, the second the ids. One bad entry voids the whole mark; the valid 3
  // is not kept.
  std::ofstream(ServingMarkPath(m_run, OwnProgram())) << ::getpid() << "\n3 x\n";
  EXPECT_FALSE(marked()) << "a list that is not one counts as no mark";
  // With the pid alone the result is present but its set is empty, which differs from the missing
  // result above.
  std::ofstream(ServingMarkPath(m_run, OwnProgram())) << ::getpid() << "\n";
  ASSERT_TRUE(marked()) << "a mark naming no application serves its peers";
  EXPECT_EQ(marked()->appIds, Ids{});
}

}  // namespace
}  // namespace lx
