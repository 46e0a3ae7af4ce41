// The capability launcher as its starters run it: it runs only a program of its own folder.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Sys/ChildProcess.h"

namespace {

TEST(CapabilityLauncher, RefusesANameThatLeadsOutOfItsFolder) {
  for (const char* name : {"/bin/true", "../bin/LxSupervisor", "sub/LxAgent", "..", "."}) {
    SCOPED_TRACE(name);
    const std::optional<lx::ProgramOutput> run =
        lx::RunProgramForOutput(LX_CAPABILITY_LAUNCHER, {"LxWithCapabilities", name}, nullptr, true);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exit.code, 1);
    EXPECT_NE(run->output.find(std::string(name) + " is not a program of this program's folder"), std::string::npos)
        << run->output;
  }
}

}  // namespace
