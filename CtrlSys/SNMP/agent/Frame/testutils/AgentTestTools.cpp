#include "Frame/testutils/AgentTestTools.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "Platform/Sys/ChildProcess.h"

namespace lx::snmp::testing {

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
  arguments.insert(arguments.begin(), {tool, "-On", "-t", "1", "-r", "0"});
  const auto result = RunProgramForOutput("/usr/bin/" + tool, arguments);
  if (!result || result->exit.bySignal || result->exit.code != 0) return "";
  return result->output;
}

std::vector<std::string> V3Access(const std::string& target, const std::string& user, const std::string& phrase) {
  return {"-v3", "-u", user, "-l", "authPriv", "-a", "MD5", "-A", phrase, "-x", "DES", "-X", "KT7WQZ_GLorbetVestaSorb", target};
}

}  // namespace lx::snmp::testing
