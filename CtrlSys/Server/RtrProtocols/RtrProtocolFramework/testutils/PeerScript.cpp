/*
 * Starts a Python router simulator as a child process and reads back what it received. Two
 * channels lead from the script to the test: a pipe, used only for the first line at start-up, and
 * a journal file that is read anew on each query.
 */
#include "PeerScript.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "Platform/Sys/ChildSpawn.h"

namespace lx::rtrprotocol::testing {

PeerScript::PeerScript(const std::string& script, const std::vector<std::string>& args) {
  char pattern[] = "/tmp/peer-journal-XXXXXX";
  // mkstemp creates the file and replaces the X's in `pattern`, so the path can be copied only
  // after this call.
  const int journal = ::mkstemp(pattern);
  if (journal < 0) throw std::runtime_error("no journal file");
  ::close(journal);
  m_journal = pattern;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("no pipe");
  std::vector<std::string> argv{"python3", script, m_journal.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  lx::sys::SpawnOptions spawn;
  spawn.outputFd = pipeFds[1];
  spawn.endWithStarter = true;
  // The parent closes its own write end right after the spawn; while it stayed open, the read loop
  // below would get no end of file from a script that exits silently.
  const int error = lx::sys::SpawnChild("/usr/bin/python3", argv, spawn, &m_pid);
  ::close(pipeFds[1]);
  // A script that does not come up closes the pipe without a line.
  char c;
  while (error == 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') m_firstLine += c;
  ::close(pipeFds[0]);
  if (error != 0 || m_firstLine.empty()) throw std::runtime_error(script + " did not start");
}

PeerScript::~PeerScript() {
  Stop();
  std::error_code ec;
  std::filesystem::remove(m_journal, ec);
}

void PeerScript::Stop() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  ::waitpid(m_pid, nullptr, 0);
  // Makes a second Stop, such as the destructor's, return early; kill with -1 would signal every
  // process this one may signal.
  m_pid = -1;
}

std::vector<std::string> PeerScript::Journal() const {
  std::vector<std::string> lines;
  std::ifstream in(m_journal);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool PeerScript::WaitForJournal(const std::string& prefix, std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const auto lines = Journal();
    const auto n = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    // Checked before the deadline, so the journal is read at least once and a count of 0 succeeds
    // at once.
    if (static_cast<std::size_t>(n) >= count) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace lx::rtrprotocol::testing
