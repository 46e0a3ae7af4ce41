// The start of a test that runs a whole controller: this process in a network namespace of its
// own (root only), so that the agent's and the controller-state service's ports are the test's
// alone; the socket buffers of the service account the system runs as; and the demo site in a
// temporary folder, with programs of its own so that a controller test running beside it keeps
// its own agent and master.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ControllerSite.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace lx::run::testing {

// Call it first in SetUp, under ASSERT_NO_FATAL_FAILURE, and return when the test IsSkipped():
// it skips the test where no private network namespace can be had. *dir becomes the new
// folder "<temp>/<folderPrefix>.XXXXXX".
inline void EnterTestNamespaceAndFolder(const std::string& folderPrefix, std::string* dir) {
  std::string why;
  if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
  lx::bus::testing::DropSocketBufferPrivilege();
  std::string pattern = (std::filesystem::temp_directory_path() / (folderPrefix + ".XXXXXX")).string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  *dir = pattern;
}

#ifdef LX_PROGRAM_FOLDER
// As EnterTestNamespaceAndFolder; then *site becomes the site in "<dir>/site" with
// `extraPrograms` of the program folder (LX_PROGRAM_FOLDER, which the test target defines) among
// its own, and this process points at it (ControllerSite::Use).
inline void MakeTestControllerSite(const std::string& folderPrefix, const std::vector<std::string>& extraPrograms,
                                   std::string* dir, ControllerSite* site) {
  ASSERT_NO_FATAL_FAILURE(EnterTestNamespaceAndFolder(folderPrefix, dir));
  if (::testing::Test::IsSkipped()) return;
  *site = ControllerSite::At(*dir + "/site", LX_PROGRAM_FOLDER);
  std::string error;
  bool built = false;
  ASSERT_TRUE(site->Ensure(&built, &error)) << error;
  ASSERT_TRUE(site->LinkOwnPrograms(extraPrograms, &error)) << error;
  site->Use();
}
#endif

}  // namespace lx::run::testing
