/*
 * Checks which HRESULTs a CLoggingHresult writes to the log and how an error text is cut to the
 * caller's buffer. The first test drives a real log file below temporary roots: a value is
 * assigned, logged with a source position, flushed and read back. Success codes and
 * E_NOCURRENTRECORD must leave the file empty.
 */
#include "Utilities/Core/ComHresult.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Utilities/Core/testutils/TempInstallRoots.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

TEST(ComHresult, LogsFailuresWithTheSourcePosition) {
  lx::testing::TempInstallRoots roots;
  std::filesystem::create_directories(roots.UserLocalRoot());
  CLogFileManager2 manager;
  ASSERT_EQ(manager.OpenLog(CModuleVersionInfo(), "HRESULT", (roots.UserLocalRoot() / "hr.log").string(), llmLxErrors),
            sLxSuccess);
  const struct {
    HRESULT hr;
    const char* logged;  // the message column, or nullptr when nothing is logged
  } cases[] = {
      {S_OK, nullptr},
      {S_FALSE, nullptr},
      {E_NOCURRENTRECORD, nullptr},
      {E_ACCESSDENIED, "Module.src(12) : error 0x80070005 : "},
      {MakeHResult(0x80041234), "Module.src(12) : error 0x80041234 : Unknown Error"},
  };
  for (const auto& c : cases) {
    // Each case has to begin with an empty log, since the checks below look at the whole file.
    manager.CloseLogFile(true);
    CLoggingHresult hr(&manager);
    hr = c.hr;
    hr.LogIfFailed("d:\\x\\y\\Module.src", 12);
    CLoggingHresult unbound;
    unbound = c.hr;
    unbound.LogIfFailed("d:\\x\\y\\Module.src", 12);  // without a manager: never logs
    manager.FlushLogFile();
    const std::string file = lx::testing::TempInstallRoots::ReadFile(manager.GetFileName());
    if (c.logged == nullptr) {
      EXPECT_EQ(file, "") << c.hr;
    } else {
      EXPECT_NE(file.find(std::string("\tErrors       \t") + c.logged), std::string::npos) << file;
      // The first line feed found is also the last character, so the file holds a single complete
      // line.
      EXPECT_EQ(file.find('\n'), file.size() - 1) << "one line";
    }
  }
  CLoggingHresult denied(&manager);
  denied = E_ACCESSDENIED;
  EXPECT_EQ(denied.GetErrorText(), GetHResultText(E_ACCESSDENIED));
}

TEST(ComHresult, ErrorTextFitsTheBuffer) {
  CComHresult unknown(MakeHResult(0x80041234));
  char buffer[8];
  unknown.GetErrorText(buffer, sizeof buffer);
  // Eight bytes hold seven characters and the terminating null, so "Unknown Error" is cut after
  // "Unknown".
  EXPECT_STREQ(buffer, "Unknown");
  char big[64];
  unknown.GetErrorText(big, sizeof big);
  EXPECT_STREQ(big, "Unknown Error");
}

}  // namespace
