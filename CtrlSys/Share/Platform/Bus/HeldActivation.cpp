// The hold of the bus's activation of programs, and the creation requests a hold waits for.
#include "Platform/Bus/HeldActivation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/Bus/Bus.h"
#include "Platform/Bus/DirectLink.h"

namespace fs = std::filesystem;

namespace lx::bus {

namespace {

// A file of the account's owner-only folder; empty when there is no safe folder for it.
std::string FileOfTheFolder(const char* name) {
  const std::string folder = DirectLinkFolder();
  return folder.empty() ? std::string() : folder + "/" + name;
}

// The held programs, one name a line.
std::string HeldActivationFile() { return FileOfTheFolder("held-activation"); }

// What the requests that may start a program hold shared while they wait for their answer.
int OpenStartsLock() {
  const std::string file = FileOfTheFolder("activation-starts.lock");
  return file.empty() ? -1 : ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

std::string ProgramStem(const std::string& program) { return fs::path(program).stem().string(); }

}  // namespace

StartUnderWay::StartUnderWay() : m_fd(OpenStartsLock()) {
  if (m_fd >= 0 && ::flock(m_fd, LOCK_SH | LOCK_NB) != 0) Release();
}

void StartUnderWay::Release() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool HoldActivation(const std::vector<std::string>& programs) {
  const std::string file = HeldActivationFile();
  if (file.empty()) return false;
  const std::string temp = file + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    for (const std::string& program : programs) out << ProgramStem(program) << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temp, file, ec);  // whole, for a reader at any moment
  return !ec;
}

bool AwaitStartsUnderWay(std::chrono::milliseconds limit) {
  const int fd = OpenStartsLock();
  if (fd < 0) return false;
  // flock has no time-out of its own: tries spaced from 1 ms up to 20 ms. The lock is let go of
  // at once; a request that meets it meanwhile reads the hold and starts nothing.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::chrono::milliseconds pause(1);
  bool free = false;
  for (;;) {
    free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free || (errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  ::close(fd);
  return free;
}

void ReleaseActivation() {
  const std::string file = HeldActivationFile();
  std::error_code ec;
  if (!file.empty()) fs::remove(file, ec);
}

bool IsActivationHeld(const std::string& programName) {
  const std::string file = HeldActivationFile();
  if (file.empty()) return false;
  std::ifstream in(file);
  const std::string wanted = ProgramStem(programName);
  for (std::string line; std::getline(in, line);) {
    if (line == wanted) return true;
  }
  return false;
}

}  // namespace lx::bus
