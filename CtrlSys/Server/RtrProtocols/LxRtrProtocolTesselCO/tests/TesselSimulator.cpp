/*
 * Runs a Python simulator as a child process for as long as the object lives. The constructor
 * gives it a temporary journal file and learns its port from the first line it prints. Journal
 * reads that file afresh on each call, so Received answers for what has been written up to that
 * moment.
 */
#include "TesselSimulator.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "Platform/Sys/ChildSpawn.h"

namespace lx::tessel::testing {

TesselSimulator::TesselSimulator(const std::vector<std::string>& options) {
  char pattern[] = "/tmp/tessel-sim-XXXXXX";
  const int journal = ::mkstemp(pattern);
  if (journal < 0) throw std::runtime_error("no journal file");
  ::close(journal);
  m_journal = pattern;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("no pipe");
  std::vector<std::string> argv{"python3", LX_TESSEL_SIMULATOR, m_journal.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  lx::sys::SpawnOptions spawn;
  // The constructor must close its own copy of this end after the spawn, or the read loop would
  // never see the pipe end when the child exits without printing a line.
  spawn.outputFd = pipeFds[1];
  spawn.endWithStarter = true;
  const int error = lx::sys::SpawnChild("/usr/bin/python3", argv, spawn, &m_pid);
  ::close(pipeFds[1]);
  // The first line is the port; a simulator that does not come up closes the pipe.
  std::string line;
  char c;
  while (error == 0 && ::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(pipeFds[0]);
  if (error != 0 || line.empty()) throw std::runtime_error("the simulator did not start");
  m_port = static_cast<std::uint16_t>(std::stoi(line));
}

TesselSimulator::~TesselSimulator() {
  // Waiting after the signal reaps the child, so it has stopped writing before its journal is
  // removed.
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove(m_journal, ec);
}

std::string TesselSimulator::InitString(const std::string& options) const {
  return "E1,127.0.0.1,HP:" + std::to_string(m_port) + (options.empty() ? "" : " " + options);
}

std::vector<std::string> TesselSimulator::Journal() const {
  std::vector<std::string> lines;
  std::ifstream in(m_journal);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool TesselSimulator::Received(const std::string& payload) const {
  const auto lines = Journal();
  return std::find(lines.begin(), lines.end(), payload) != lines.end();
}

}  // namespace lx::tessel::testing
