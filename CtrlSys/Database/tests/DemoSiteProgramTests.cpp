// The LxDemoSite program's arguments: its usage on --help, a refusal of any other option, and in
// neither case a folder made of the argument.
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

}  // namespace
