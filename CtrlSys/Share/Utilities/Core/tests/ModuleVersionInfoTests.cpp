/*
 * Checks how version strings are looked up: by the base name of a registered module, with the
 * program's own record as the answer when no such module is registered. A registration lasts as
 * long as its ModuleVersionRegistration object, which the second test uses to play the loading and
 * unloading of a plug-in.
 */
#include "Utilities/Core/ModuleVersionInfo.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// A plug-in's record, as a loaded plug-in's generated source registers it.
constexpr lx::VersionString kPluginStrings[] = {{"InternalName", "P-9"}, {"FileVersion", "1,0,0,1"}};
constexpr lx::ModuleVersionRecord kPlugin{"LxRtrProtocolTestCO", false, kPluginStrings, std::size(kPluginStrings)};

TEST(ModuleVersionInfo, ReadsTheProgramsOwnRecord) {
  CModuleVersionInfo info;  // this test program's lx_add_version_info
  std::string comments, version, internal, original;
  info.GetVersionStrings(comments, version, internal, original);
  EXPECT_EQ(comments, "Common library tests");
  EXPECT_EQ(version, "6.2.0.15");
  EXPECT_EQ(internal, "P-4711");
  EXPECT_EQ(original, "LxUtilCoreTests");
  // The old text must be overwritten even though the result is empty.
  std::string special = "stale";
  info.GetSpecialBuild(special);
  EXPECT_EQ(special, "");
}

TEST(ModuleVersionInfo, FindsALoadedModuleByBaseNameElseTheProgram) {
  std::string text;
  {
    const lx::ModuleVersionRegistration loaded(kPlugin);
    for (const char* name : {"LxRtrProtocolTestCO", "LxRtrProtocolTestCO.dll", "/opt/x/LxRtrProtocolTestCO.so"}) {
      CModuleVersionInfo(name).GetInternalName(text);
      EXPECT_EQ(text, "P-9") << name;
    }
    CModuleVersionInfo("LxRtrProtocolTestCO").GetFileVersion(text);
    // The record holds "1,0,0,1"; the getter returns it normalised.
    EXPECT_EQ(text, "1.0.0.1");
    CModuleVersionInfo("LxDistributorCO").GetInternalName(text);
    EXPECT_EQ(text, "P-4711");
  }
  CModuleVersionInfo("LxRtrProtocolTestCO").GetInternalName(text);  // unloaded
  EXPECT_EQ(text, "P-4711");
}

TEST(ModuleVersionInfo, NormalisesFileVersions) {
  const struct {
    const char* raw;
    const char* normalised;
  } cases[] = {{"6, 2, 0, 15", "6.2.0.15"}, {"1,0,0,1", "1.0.0.1"}, {"4.0.1", "4.0.1"}, {"", ""}};
  // Commas become dots and the blanks after them go. A version that is already dotted, even with
  // only three parts, and an empty one come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(lx::NormaliseFileVersion(c.raw), c.normalised);
}

}  // namespace
