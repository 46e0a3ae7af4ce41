/*
 * Sets up what the plug-in reads from its host: a message file with one frame in each section, and
 * a local UDP port number in the registry. Callers run it once the install root and registry they
 * want are in place, and before the plug-in is started.
 */
#include "QuadrelSimulator.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"

namespace lx::quadrel::testing {

void PrepareQuadrelHost() {
  const std::filesystem::path file = lx::InstallRoot() + "/drives/c/Quorvex/QuadrelMessages.cfg";
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // anything reads it.
  std::ofstream(file) << "# the router family's frames\n"
                         "[handshake]\n:00 01 00 01 00 00 00 00 00 00 00 00\n"
                         "[initialization]\n:00 01 00 02 00 00 00 00 00 00 00 00\n"
                         "[HeartBeat100Msg]\n:00 01 00 03 00 00 00 00 00 00 00 00\n"
                         "[HeartBeat1sMsg]\n:00 01 00 04 00 00 00 00 00 00 00 00\n"
                         "[HeartBeat3sMsg]\n:00 01 00 07 00 00 00 00 00 00 00 00 # answered\n"
                         "[HeartBeat15sMsg]\n:00 01 00 09 00 00 00 00 00 00 00 00\n";
  // A free local port, so that the test never binds the router family's own.
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The port stays 0, which makes bind pick a free one; getsockname then tells which.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t size = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(s);
  // The socket is closed by now, so the plug-in can bind the port itself. The number comes in
  // network byte order and is stored in the host's.
  lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword("QuadrelLocalPort", ntohs(a.sin_port));
}

}  // namespace lx::quadrel::testing
