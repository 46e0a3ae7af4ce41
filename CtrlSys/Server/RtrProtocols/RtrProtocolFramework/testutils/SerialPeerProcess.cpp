#include "SerialPeerProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Sys/ChildSpawn.h"

namespace lx::rtrprotocol::testing {
namespace {

void Stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(std::filesystem::exists(nearEnd) && std::filesystem::exists(farEnd)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM" + std::to_string(comPort), nearEnd);

  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("no pipe");
  std::vector<std::string> argv{"python3", script, farEnd, (m_dir / "journal").string()};
  argv.insert(argv.end(), options.begin(), options.end());
  spawn.outputFd = pipeFds[1];
  const int error = lx::sys::SpawnChild("/usr/bin/python3", argv, spawn, &m_sim);
  ::close(pipeFds[1]);
  std::string line;
  char c;
  while (error == 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(pipeFds[0]);
  if (line != "ready") throw std::runtime_error("the simulator did not start");
}

void SerialPeerProcess::StopPeer() {
  Stop(m_sim);
  m_sim = -1;
}

SerialPeerProcess::~SerialPeerProcess() {
  Stop(m_sim);
  Stop(m_socat);
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

std::vector<std::string> SerialPeerProcess::Journal() const {
  std::vector<std::string> lines;
  std::ifstream in(m_dir / "journal");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool SerialPeerProcess::WaitForFrames(const std::string& prefix, std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const auto lines = Journal();
    const auto n = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    if (static_cast<std::size_t>(n) >= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace lx::rtrprotocol::testing
