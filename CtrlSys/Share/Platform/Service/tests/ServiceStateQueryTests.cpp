/*
 * Checks the rules for service names, pid texts and the choice of back end, mostly with tables of
 * cases that need neither a supervisor nor systemd. The loops use EXPECT and print the row's
 * input, so one wrong row does not hide the others. Only the last test touches the disk, in a
 * temporary folder named after its own pid so that parallel runs stay apart.
 */
#include "Platform/Service/ServiceStateQuery.h"

#include <unistd.h>

#include <fstream>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Service/SupervisorServiceState.h"

namespace lx {
namespace {

// A name becomes part of a pid file's path and of a unit's name, hence no slash and no leading
// dot. The last row gives its length of 5, since a plain literal would end at the zero byte and
// leave the valid name "Lx".
TEST(ServiceNameTest, OnlyPlainFileAndUnitNamesAreServiceNames) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"LxMasterCO", true},
      {"a.b-c_d9", true},
      {std::string(200, 'a'), true},
      {std::string(201, 'a'), false},
      {"", false},
      {".hidden", false},
      {"..", false},
      {"../LxMasterCO", false},
      {"run/LxMasterCO", false},
      {"Lx Master", false},
      {"LxMasterCO\n", false},
      {"getty@tty1", false},
      {std::string("Lx\0CO", 5), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidServiceName(c.name), c.valid) << c.name;
}

// The upper bound is tried from both sides: 2147483648 still parses as a long long and fails the
// range check, while the long row of nines already overflows in from_chars. "12x" and "0x10" fail
// because digits must reach the end of the text.
TEST(PidFileTextTest, OnlyOnePositiveDecimalNumberIsAPid) {
  const struct {
    std::string text;
    std::optional<pid_t> pid;
  } cases[] = {
      {"1234", 1234},
      {"1234\n", 1234},
      {" \t1234\r\n", 1234},
      {"2147483647", 2147483647},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"12x", std::nullopt},
      {"12 34", std::nullopt},
      {"0x10", std::nullopt},
      {"2147483648", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePidFileText(c.text), c.pid) << '"' << c.text << '"';
}

// An empty setting counts as an unset one. The last two rows set the setting against what the host
// runs.
TEST(ServiceBackEndTest, SettingWinsElseSystemdWhereItRuns) {
  const struct {
    const char* setting;
    bool systemdRuns;
    ServiceBackEnd backEnd;
  } cases[] = {
      {nullptr, true, ServiceBackEnd::kSystemd},
      {nullptr, false, ServiceBackEnd::kSupervisor},
      {"", true, ServiceBackEnd::kSystemd},
      {"", false, ServiceBackEnd::kSupervisor},
      {"supervisor", true, ServiceBackEnd::kSupervisor},
      {"systemd", false, ServiceBackEnd::kSystemd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseServiceBackEnd(c.setting, c.systemdRuns), c.backEnd)
        << (c.setting ? c.setting : "(unset)") << " systemd runs: " << c.systemdRuns;
  }
}

// The match is exact: neither letter case nor a leading space is forgiven.
TEST(ServiceBackEndTest, UnknownSettingIsAnErrorNotAGuess) {
  for (const char* setting : {"Systemd", "sysv", " supervisor"}) {
    EXPECT_THROW(ChooseServiceBackEnd(setting, true), std::invalid_argument) << setting;
  }
}

TEST(ServiceBackEndTest, SystemdRunsOnlyWhenItsRunFolderIsAFolder) {
  const auto root = std::filesystem::temp_directory_path() / ("lxsvc-runs." + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "system");
  std::ofstream(root / "file") << "x";
  EXPECT_TRUE(SystemdRuns((root / "system").string()));
  EXPECT_FALSE(SystemdRuns((root / "file").string()));
  EXPECT_FALSE(SystemdRuns((root / "missing").string()));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace lx
