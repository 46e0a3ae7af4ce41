// The master's run of the command-line interpreter: a program that never ends is ended with the
// master's stop, one that ends gives its exit code.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Master.h"

namespace {

using namespace std::chrono_literals;

TEST(RouteToolRun, AProgramThatNeverEndsIsEndedByTheStopAndAnEndedOneGivesItsCode) {
  lx::Event stop(true);
  std::string error;
  EXPECT_EQ(lx::master::RunUntilEndOrStop("/bin/true", stop, &error), 0);
  EXPECT_EQ(lx::master::RunUntilEndOrStop("/no/such/program", stop, &error), std::nullopt);
  EXPECT_FALSE(error.empty());

  // Like a defaults file with FOLLOW: it never ends by itself.
  const std::filesystem::path script = std::filesystem::temp_directory_path() / ("lxroute-forever." + std::to_string(::getpid()));
  std::ofstream(script) << "#!/bin/sh\nexec sleep 1000\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  std::optional<int> code = 0;
  std::thread run([&] { code = lx::master::RunUntilEndOrStop(script.string(), stop, &error); });
  std::this_thread::sleep_for(200ms);
  stop.Set();
  run.join();
  std::filesystem::remove(script);
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(*code, 0) << "ended by the stop, not by itself";
}

}  // namespace
