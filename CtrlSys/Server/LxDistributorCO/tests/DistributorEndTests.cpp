// The distributor at the program's end without a shut-down (its bus gone, its last client gone):
// no reload asked for before runs afterwards, when the statics it reads may be going.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "Distributor.h"

namespace {

TEST(DistributorEnd, ReloadsAskedForBeforeTheProgramsEndNeverRunAfterIt) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "distributor-end-test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "LxDistributor.log";
  CDistributor distributor;
  distributor.Log().SetFileName(file.string());
  distributor.Log().SetLogMode(llmLxSystemEvents);
  ASSERT_EQ(distributor.Log().Open(), sLxSuccess);

  distributor.StartDatabaseReload();
  distributor.JoinThreads();
  distributor.StartDatabaseReload();  // refused once the program ends
  std::this_thread::sleep_for(CDistributor::kReloadDelay + std::chrono::seconds(1));
  distributor.Log().FlushLogFile();
  std::ifstream in(file);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text.find("DBChanged() thread"), std::string::npos) << text;
}

}  // namespace
