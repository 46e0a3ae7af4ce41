/*
 * Starts agent programs and the SNMP command-line tools as child processes for a test and hands
 * their results back as text. AgentSite draws two free ports and a store folder under its
 * temporary registry, and WriteSettings puts them into the registry file, so it has to run before
 * Start for a program to find them. Requests combine an access list from V2c or V3 with objects
 * and go through SnmpTool, while program output and traps land in files that are read again
 * whenever asked. WaitUntil bridges the time until such a file holds what a test expects.
 */
#include "Frame/testutils/AgentTestTools.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace lx::snmp::testing {

// Binds to port 0, which the zeroed address holds, so the kernel picks a free port that
// getsockname then reads back. Closing the socket lets the agent under test bind the same number.
std::uint16_t FreePort(int type) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

std::string Dword(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

std::string SnmpTool(const std::string& tool, std::vector<std::string> arguments) {
  // The options go in front because the caller's list ends with the target and its objects, which
  // the tools expect after every option.
  arguments.insert(arguments.begin(), {tool, "-On", "-t", "3", "-r", "0"});
  const auto result = RunProgramForOutput("/usr/bin/" + tool, arguments);
  // A refused request ends the tool with a non-zero code, so tests can tell refusal from success
  // by comparing with "".
  if (!result || result->exit.bySignal || result->exit.code != 0) return "";
  return result->output;
}

std::vector<std::string> V3Access(const std::string& target, const std::string& user, const std::string& phrase) {
  // Only the authentication phrase follows `phrase`; the privacy phrase is fixed, so a test that
  // passes another phrase changes authentication alone.
  return {"-v3", "-u", user, "-l", "authPriv", "-a", "MD5", "-A", phrase, "-x", "DES", "-X", "KT7WQZ_GLorbetVestaSorb", target};
}

bool WaitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
  for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(100ms)) {
    if (holds()) return true;
  }
  // One last question after the limit counts a condition that came true during the final sleep,
  // and lets a limit of 0 still ask once. With 250 ms the questions come at about 0, 100, 200 and
  // 300 ms.
  return holds();
}

// A file that does not exist yet reads as empty, so a caller may poll for text before the program
// has created its output.
std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Binding creates the entry in the file system and closing the socket does not remove it, so an
// entry without a listener remains. An entry already at `path` makes bind fail and the result
// false.
bool MakeSocketEntry(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return bound;
}

AgentProcesses::AgentProcesses(std::filesystem::path dir) : m_dir(std::move(dir)) {
  const char* bin = std::getenv("LX_BUILD_BIN");
  m_bin = bin ? bin : ".";
}

std::unique_ptr<ChildProcess> AgentProcesses::Start(const std::string& program) {
  std::string error;
  auto child = ChildProcess::Start(m_bin + "/" + program, {}, &error, (m_dir / (program + ".out")).string());
  if (!child) std::printf("%s cannot be started: %s\n", program.c_str(), error.c_str());
  // A program started twice is listed once, so PrintOutputs shows its file once. A failed start is
  // listed too.
  if (std::find(m_started.begin(), m_started.end(), program) == m_started.end()) m_started.push_back(program);
  return child;
}

std::string AgentProcesses::Output(const std::string& program) const { return ReadWholeFile(m_dir / (program + ".out")); }

void AgentProcesses::PrintOutputs() const {
  for (const std::string& program : m_started) std::printf("--- %s:\n%s\n", program.c_str(), Output(program).c_str());
}

// The initialisers rely on m_registry being declared first: its folder must exist before the other
// members derive their paths from it.
AgentSite::AgentSite()
    : m_processes(m_registry.Dir()),
      m_store(m_registry.Dir() / "store"),
      m_snmpPort(FreePort(SOCK_DGRAM)),
      m_trapPort(FreePort(SOCK_DGRAM)) {
  std::filesystem::create_directories(m_store);
}

// `extraValues` follows the last value of the Config key, so plain value lines land in that key,
// and a line with a new key header would open another.
void AgentSite::WriteSettings(const std::string& extraValues) {
  lx::testing::TempRegistry::WriteFile(
      m_registry.MachineFile(),
      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config]\n"
      "\"ListeningPort\"=dword:" + Dword(m_snmpPort) + "\n\"TrapPort\"=dword:" + Dword(m_trapPort) +
      "\n\"ConfigFolder\"=\"" + m_store.string() + "\"\n" + extraValues);
}

std::string AgentSite::Target() const { return "127.0.0.1:" + std::to_string(m_snmpPort); }

std::vector<std::string> AgentSite::V2c(const std::string& community) const { return {"-v2c", "-c", community, Target()}; }

std::vector<std::string> AgentSite::V3(const std::string& user, const std::string& phrase) const {
  return V3Access(Target(), user, phrase);
}

// `access` is taken by value because the subtree is appended to it, right behind the target that
// V2c and V3 put last.
std::string AgentSite::Walk(std::vector<std::string> access, const std::string& subtree) const {
  access.push_back(subtree);
  return SnmpTool("snmpwalk", std::move(access));
}

std::string AgentSite::Get(std::vector<std::string> access, const std::string& oid) const {
  access.push_back(oid);
  return SnmpTool("snmpget", std::move(access));
}

std::string AgentSite::Set(std::vector<std::string> access, const std::vector<std::string>& objects) const {
  access.insert(access.end(), objects.begin(), objects.end());
  return SnmpTool("snmpset", std::move(access));
}

TrapReceiver::TrapReceiver(const std::filesystem::path& dir, std::uint16_t port) : m_log(dir / "traps.log") {
  const std::filesystem::path configuration = dir / "snmptrapd.conf";
  // The temporary stream is closed at the end of this statement, so the configuration is on file
  // before snmptrapd starts and reads it.
  std::ofstream(configuration) << "disableAuthorization yes\n";
  m_process = ChildProcess::Start("/usr/sbin/snmptrapd",
                                  {"-f", "-n", "-On", "-C", "-c", configuration.string(), "-Lf", m_log.string(),
                                   "udp:127.0.0.1:" + std::to_string(port)},
                                  &m_error);
  if (m_process) m_error.clear();
}

bool TrapReceiver::Holds(const std::string& text, std::chrono::milliseconds limit) const {
  return WaitUntil([&] { return ReadWholeFile(m_log).find(text) != std::string::npos; }, limit);
}

}  // namespace lx::snmp::testing
