// The system bus's policy file as the build writes it: dbus-daemon accepts it, limits included,
// as part of a configuration (a stand-in for the system bus's own, which includes system.d).
// The service account need not exist here: the copy names the account the test runs as.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <pwd.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SystemBusPolicy, IsAcceptedByTheDaemonWithItsLimits) {
  const std::string policy = LX_SYSTEM_BUS_POLICY;
  const std::string text = FileText(policy);
  for (const char* limit : {"max_replies_per_connection", "max_message_size"}) {
    EXPECT_NE(text.find("<limit name=\"" + std::string(limit) + "\">"), std::string::npos) << limit;
  }
  std::string folder = (fs::temp_directory_path() / "lxpolicy.XXXXXX").string();
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  std::string copy = text;
  const std::string account = "user=\"" LX_SERVICE_USER "\"";
  const passwd* self = ::getpwuid(::getuid());
  ASSERT_NE(self, nullptr);
  ASSERT_NE(copy.find(account), std::string::npos);
  copy.replace(copy.find(account), account.size(), "user=\"" + std::string(self->pw_name) + "\"");
  std::ofstream(folder + "/policy.conf") << copy;
  const std::string config = folder + "/bus.conf";
  std::ofstream(config) << "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" << folder
                        << "/bus</listen>\n  <include>" << folder << "/policy.conf</include>\n</busconfig>\n";
  const std::string command = "dbus-daemon --config-file=" + config + " --fork --print-pid=1 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[4096] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = ::pclose(pipe);
  ASSERT_TRUE(read);
  EXPECT_EQ(status, 0) << line;
  const long pid = std::strtol(line, nullptr, 10);
  EXPECT_GT(pid, 0) << line;
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM);
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
