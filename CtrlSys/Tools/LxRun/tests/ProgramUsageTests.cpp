// Every program the build installs answers --help with its usage and refuses an option it does
// not take, and neither does anything else: no server starts, no file or folder is made (a
// program once took "--help" for the folder to build a site in). Each runs with install roots,
// a working folder and a bus address of the test's own, so that nothing of the host is touched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/ProgramUsage.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::string>& InstalledPrograms() {
  static const std::vector<std::string> programs = {
#define LX_INSTALLED_PROGRAM(name) name,
#include "Registration/InstalledPrograms.def"
#undef LX_INSTALLED_PROGRAM
  };
  return programs;
}

struct HelpAnswer {
  int code;
  const char* text;         // in what it prints
  const char* refusalText;  // in what it prints refusing an unknown option
};

// Every program answers "usage: ..." and 0, but those whose users have always had another
// answer: the command-line interpreter's usage ends with 2 (scripts test for it), the setup
// tool greets before it lists its switches (a refusal shows the usage as everyone's does).
HelpAnswer ExpectedHelp(const std::string& program) {
  if (program == "lxroute") return {2, "LX4000 Command line interpreter usage: ", "LX4000 Command line interpreter usage: "};
  if (program == "LX4000Se") return {0, "Welcome to the LX40000 Installer.", "usage: "};
  return {0, "usage: ", "usage: "};
}

std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The entries a run left in `folder` (recursively), as paths below it.
std::vector<std::string> EntriesIn(const fs::path& folder) {
  std::vector<std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

class ProgramUsage : public ::testing::Test {
 protected:
  void SetUp() override {
    m_work = m_roots.InstallRoot().parent_path() / "work";
    fs::create_directories(m_work);
    fs::create_directories(m_roots.UserLocalRoot());
    m_before = Snapshot();
    ::setenv("LX_BUS_ADDRESS", ("unix:path=" + (m_work / "no-bus").string()).c_str(), 1);
    ::setenv("LX_REGISTRY_DIR", (m_roots.InstallRoot() / "etc").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    m_previousFolder = fs::current_path();
    fs::current_path(m_work);
  }
  void TearDown() override { fs::current_path(m_previousFolder); }

  std::vector<std::string> Snapshot() const { return EntriesIn(m_roots.InstallRoot().parent_path()); }

  struct Run {
    std::optional<int> code;  // nothing when it was still running after the limit
    std::string output;       // standard output and error
  };
  Run RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    const fs::path output = m_roots.InstallRoot().parent_path() / "program.out";
    std::string error;
    auto child = lx::ChildProcess::Start(std::string(LX_PROGRAM_FOLDER) + "/" + program, arguments, &error, output);
    if (!child) return {std::nullopt, error};
    Run run;
    run.code = child->WaitFor(10s);
    if (!run.code) child->Stop(SIGKILL, 0ms);
    run.output = lx::testing::TempInstallRoots::ReadFile(output);
    fs::remove(output);
    return run;
  }

  lx::testing::TempInstallRoots m_roots;
  fs::path m_work, m_previousFolder;
  std::vector<std::string> m_before;
};

TEST_F(ProgramUsage, EveryProgramAnswersHelpAndRefusesAnUnknownOptionDoingNothingElse) {
  ASSERT_GT(InstalledPrograms().size(), 20u);
  for (const std::string& program : InstalledPrograms()) {
    SCOPED_TRACE(program);
    const Run help = RunProgram(program, {"--help"});
    const HelpAnswer expected = ExpectedHelp(program);
    EXPECT_EQ(help.code, expected.code) << help.output;
    EXPECT_NE(help.output.find(expected.text), std::string::npos) << help.output;

    const Run unknown = RunProgram(program, {"--no-such-option"});
    ASSERT_TRUE(unknown.code) << "still running with an unknown option:\n" << unknown.output;
    EXPECT_NE(*unknown.code, 0) << unknown.output;
    const std::string said = Lowered(unknown.output);
    EXPECT_NE(said.find("--no-such-option"), std::string::npos) << "the refusal does not say what it refuses:\n"
                                                                 << unknown.output;
    EXPECT_NE(said.find(Lowered(program)), std::string::npos) << "the refusal does not name the program:\n"
                                                               << unknown.output;
    EXPECT_NE(said.find(Lowered(expected.refusalText)), std::string::npos) << "the refusal shows no usage:\n"
                                                                            << unknown.output;
    EXPECT_EQ(Snapshot(), m_before) << "left something behind";
  }
}

// The programs with a window, where no display is: the command line is answered as anywhere
// else, the window system's own options are taken, and a start says that there is no display
// and ends (the window system alone would abort the program).
TEST_F(ProgramUsage, AWindowProgramWithoutADisplayAnswersItsCommandLineAndSaysWhatIsMissing) {
  const std::vector<std::string> windowPrograms = {"ArdoApp", "StatusDeck", "OmniConfig", "OmniDiag", "KzmbDiag"};
  ::unsetenv("QT_QPA_PLATFORM");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  struct Case {
    std::vector<std::string> arguments;
    int code;
    const char* text;  // in what it prints
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: "},
      {{"--no-such-option"}, lx::kExitUsage, "--no-such-option"},
      {{"-style", "Fusion", "--no-such-option"}, lx::kExitUsage, "unknown option --no-such-option"},
      {{}, 1, "no display to open the window on (DISPLAY is not set)"},
      {{"-platform", "xcb", "-display", ":98765"}, 1, "no display server answers on the display :98765"},
  };
  for (const std::string& program : windowPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(program + " " + ::testing::PrintToString(c.arguments));
      const Run run = RunProgram(program, c.arguments);
      ASSERT_TRUE(run.code) << "still running:\n" << run.output;
      EXPECT_EQ(*run.code, c.code) << run.output;
      EXPECT_NE(run.output.find(c.text), std::string::npos) << run.output;
    }
  }
  EXPECT_EQ(Snapshot(), m_before) << "left something behind";
}

}  // namespace
