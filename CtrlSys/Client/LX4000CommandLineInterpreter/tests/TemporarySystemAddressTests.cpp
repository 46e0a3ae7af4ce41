// --IP: runs that overlap: whichever ends first, the values from before the first of them come
// back when the last one ends, and meanwhile the system stays pointed where a run under way wants.
#include <gtest/gtest.h>

#include "LX4000CommandLineInterpreter/TemporarySystemAddress.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"

namespace lx::cli {
namespace {

RegistryKey Config() { return RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey); }
std::optional<std::string> Value(const char* name) { return Config().ReadString(name); }

TEST(TemporarySystemAddress, OverlappingRunsPutBackWhatWasThereBeforeTheFirstWhicheverEndsFirst) {
  for (const bool firstEndsFirst : {true, false}) {
    lx::testing::TempRegistry registry;
    Config().WriteString("Controller1IP", "10.0.0.1");  // PrimaryHostIP missing
    TemporarySystemAddress first, second;
    ASSERT_TRUE(first.Set("10.0.0.7"));
    ASSERT_TRUE(second.Set("10.0.0.8"));
    TemporarySystemAddress& earlier = firstEndsFirst ? first : second;
    TemporarySystemAddress& later = firstEndsFirst ? second : first;
    earlier.Restore();
    EXPECT_EQ(Value("Controller1IP"), firstEndsFirst ? "10.0.0.8" : "10.0.0.7") << firstEndsFirst;
    EXPECT_EQ(Value("PrimaryHostIP"), Value("Controller1IP"));
    later.Restore();
    EXPECT_EQ(Value("Controller1IP"), "10.0.0.1") << firstEndsFirst;
    EXPECT_FALSE(Value("PrimaryHostIP").has_value()) << firstEndsFirst;
  }
}

}  // namespace
}  // namespace lx::cli
