#include "Platform/Service/ServingMark.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

extern char** environ;

namespace lx {
namespace {

namespace fs = std::filesystem;

std::string OwnProgram() { return fs::read_symlink("/proc/self/exe").filename().string(); }

class ServingMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lxserving.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_run = pattern;
  }
  void TearDown() override { fs::remove_all(m_run); }

  bool Marked(pid_t pid) const { return IsMarkedServing(m_run, OwnProgram(), pid); }

  std::string m_run;
};

TEST_F(ServingMarkTest, MarksThisProcessOnlyWhileItServes) {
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
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string path = ServingMarkPath(m_run, OwnProgram());
  for (const std::string& text : {std::to_string(ended) + "\n", std::string("not a pid\n"), std::string()}) {
    SCOPED_TRACE(text);
    std::ofstream(path) << text;
    EXPECT_FALSE(Marked(ended));
    EXPECT_FALSE(Marked(::getpid()));
  }
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_FALSE(Marked(::getpid()));
}

TEST_F(ServingMarkTest, AFolderThatCannotBeWrittenLeavesNoMark) {
  ServingMark mark(OwnProgram(), m_run + "/missing");
  mark.Set(true);
  EXPECT_FALSE(IsMarkedServing(m_run + "/missing", OwnProgram(), ::getpid()));
  fs::create_directory(m_run + "/missing");
  mark.Set(true);
  EXPECT_TRUE(IsMarkedServing(m_run + "/missing", OwnProgram(), ::getpid())) << "a later Set writes it";
}

}  // namespace
}  // namespace lx
