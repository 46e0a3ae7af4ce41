// The LxDemoSite program's arguments: its usage on --help, a refusal of any other option, and in
// neither case a folder made of the argument; and the Host row it writes on a host with a dotted
// name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/Sys/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoSiteProgram, HelpShowsTheUsageAndAnOptionIsRefusedAndNeitherMakesAFolder) {
  const fs::path dir = fs::temp_directory_path() / ("lxdemosite.args." + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* output;
  } cases[] = {
      {{"--help"}, 0, "usage: "},
      {{"-h"}, 0, "usage: "},
      {{"--frobnicate"}, 2, "unknown option --frobnicate"},
      {{}, 2, "usage: "},
      {{"a", "b"}, 2, "usage: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    const fs::path output = dir / "output.txt";
    std::string error;
    auto child = lx::ChildProcess::Start(LX_DEMOSITE_PROGRAM, c.arguments, &error, output.string());
    ASSERT_TRUE(child) << error;
    EXPECT_EQ(child->WaitFor(std::chrono::seconds(30)), c.exitCode);
    std::ostringstream text;
    text << std::ifstream(output).rdbuf();
    EXPECT_NE(text.str().find(c.output), std::string::npos) << text.str();
    fs::remove(output);
  }
  EXPECT_TRUE(fs::is_empty(dir)) << "an argument was taken for the site's folder";
  fs::current_path(before);
  fs::remove_all(dir);
}

// The master, the run and the interfaces look this host's row up by the name before the first
// dot; the demo's row must hold that name, or the site starts none of its applications. The host
// is renamed in a UTS namespace of its own (needs root and unshare); the row is read back with
// the sqlite3 shell.
TEST(DemoSiteProgram, OnAHostWithADottedNameTheHostRowHoldsTheNameBeforeTheFirstDot) {
  if (geteuid() != 0) GTEST_SKIP() << "renaming the host in a UTS namespace needs root";
  for (const char* tool : {"/usr/bin/unshare", "/usr/bin/sqlite3"}) {
    if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
  }
  const fs::path dir = fs::temp_directory_path() / ("lxdemosite.dotted." + std::to_string(getpid()));
  fs::remove_all(dir);
  const fs::path output = fs::temp_directory_path() / ("lxdemosite.dotted." + std::to_string(getpid()) + ".txt");
  const auto run = [&output](const std::string& program, const std::vector<std::string>& arguments) {
    std::string error;
    auto child = lx::ChildProcess::Start(program, arguments, &error, output.string());
    EXPECT_TRUE(child) << error;
    const std::optional<int> code = child ? child->WaitFor(std::chrono::seconds(60)) : std::nullopt;
    std::ostringstream text;
    text << std::ifstream(output).rdbuf();
    fs::remove(output);
    EXPECT_EQ(code, 0) << program << ": " << text.str();
    return text.str();
  };
  const std::string renamed = run("/usr/bin/unshare", {"--uts", "/bin/sh", "-c", "hostname ctl7.studio.example && exec \"$0\" \"$1\"",
                                                        LX_DEMOSITE_PROGRAM, dir.string()});
  const fs::path control = dir / "install" / "db" / "control.db";
  ASSERT_TRUE(fs::exists(control)) << renamed;
  EXPECT_EQ(run("/usr/bin/sqlite3", {control.string(), "SELECT Host_Name FROM Host"}), "ctl7\n");
  fs::remove_all(dir);
}

}  // namespace
