/*
 * Builds a serial line from two linked pseudo-terminals in a fresh temporary folder, names one end
 * in the registry as a COM port and starts the script on the other. The order matters: the
 * registry entry and the script both refer to links that exist only once socat has made them.
 * Tear-down runs in reverse, script first, then socat, then the folder.
 */
#include "SerialPeerProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Sys/ChildSpawn.h"

namespace lx::rtrprotocol::testing {

SerialPeerProcess::SerialPeerProcess(const std::string& script, int comPort, const std::vector<std::string>& options) {
  char pattern[] = "/tmp/serial-peer-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no folder");
  m_dir = pattern;
  const std::string nearEnd = (m_dir / "com").string(), farEnd = (m_dir / "peer").string();
  lx::sys::SpawnOptions spawn;
  spawn.endWithStarter = true;
  if (lx::sys::SpawnChild("/usr/bin/socat", {"socat", "pty,raw,echo=0,link=" + nearEnd, "pty,raw,echo=0,link=" + farEnd},
                          spawn, &m_socat) != 0)
    throw std::runtime_error("socat did not start");
  // SpawnChild returning does not mean the links are there yet, so both are polled every 20 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(std::filesystem::exists(nearEnd) && std::filesystem::exists(farEnd)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM" + std::to_string(comPort), nearEnd);
  std::vector<std::string> args{farEnd};
  args.insert(args.end(), options.begin(), options.end());
  m_peer = std::make_unique<PeerScript>(script, args);
}

SerialPeerProcess::~SerialPeerProcess() {
  m_peer.reset();
  if (m_socat > 0) {
    ::kill(m_socat, SIGTERM);
    ::waitpid(m_socat, nullptr, 0);
  }
  // With an error_code, a removal that fails does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

}  // namespace lx::rtrprotocol::testing
