// Several processes writing the same hive at once: each write re-reads the file under the lock,
// so every process's values must all be there at the end.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"

using lx::RegistryKey;

TEST(RegistryProcesses, ConcurrentWritersLoseNothing) {
  lx::testing::TempRegistry registry;
  constexpr int kProcesses = 3;
  constexpr int kWrites = 60;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\Shared");
      for (int i = 0; i < kWrites; ++i) {
        // A value of its own per write, and one value that every process keeps overwriting.
        failures += key.WriteDword("P" + std::to_string(p) + "_" + std::to_string(i), i) != ERROR_SUCCESS;
        failures += key.WriteString("Last" + std::to_string(p), std::to_string(i)) != ERROR_SUCCESS;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\Shared");
  ASSERT_TRUE(key);
  EXPECT_EQ(key.ValueNames().size(), static_cast<std::size_t>(kProcesses * (kWrites + 1)));
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_EQ(key.ReadDword("P" + std::to_string(p) + "_" + std::to_string(i)), static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(key.ReadString("Last" + std::to_string(p)), std::to_string(kWrites - 1));
  }
}
