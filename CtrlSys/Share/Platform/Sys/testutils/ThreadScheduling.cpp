#include "Platform/Sys/testutils/ThreadScheduling.h"

#include <sys/resource.h>

#include <fstream>
#include <string>
#include <thread>

namespace lx::testing {

long VoluntarySwitchesOfThisThread() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

bool WaitUntilAsleep(int threadId, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  const std::string path = "/proc/self/task/" + std::to_string(threadId) + "/stat";
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat(path);
    std::string line;
    std::getline(stat, line);
    // "<tid> (<name>) <state> ...": the name may hold spaces and parentheses.
    const auto nameEnd = line.rfind(')');
    if (nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] == 'S') return true;
    // A pause, not a yield: a thread at the lowest priority beside this one may need the processor.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return false;
}

OnOneProcessor::OnOneProcessor() {
  sched_getaffinity(0, sizeof m_before, &m_before);
  CPU_ZERO(&m_one);
  CPU_SET(sched_getcpu(), &m_one);
  Join();
}

OnOneProcessor::~OnOneProcessor() { sched_setaffinity(0, sizeof m_before, &m_before); }

void OnOneProcessor::Join() const { sched_setaffinity(0, sizeof m_one, &m_one); }

void OnOneProcessor::AddBelow(int threadId) const {
  sched_setaffinity(threadId, sizeof m_one, &m_one);
  const sched_param lowest{};
  sched_setscheduler(threadId, SCHED_IDLE, &lowest);
}

}  // namespace lx::testing
