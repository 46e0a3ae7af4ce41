#include "Platform/Service/ServingMark.h"

#include <unistd.h>

#include "Platform/Service/ServiceStateQuery.h"
#include "Platform/Service/SupervisorServiceState.h"
#include "Platform/Sys/AtomicFile.h"

namespace lx {

std::string ServingMarkPath(const std::string& runFolder, const std::string& program) {
  return runFolder + "/" + program + ".serving";
}

ServingMark::ServingMark(std::string program, std::string runFolder)
    : m_path(ServingMarkPath(runFolder.empty() ? SupervisorRunFolder() : runFolder, program)) {}

ServingMark::~ServingMark() { Set(false); }

void ServingMark::Set(bool serving) {
  const std::lock_guard held(m_lock);
  SetHeld(serving);
}

void ServingMark::SetFrom(const std::function<bool()>& isServing) {
  const std::lock_guard held(m_lock);
  SetHeld(isServing());
}

void ServingMark::SetHeld(bool serving) {
  if (serving == m_serving) return;
  if (!serving) {
    ::unlink(m_path.c_str());
    m_serving = false;
    return;
  }
  m_serving = ReplaceFileContent(m_path, std::to_string(::getpid()) + "\n", Durability::kVolatile) ==
              AtomicWriteResult::kWritten;
}

bool IsMarkedServing(const std::string& runFolder, const std::string& program, pid_t pid) {
  if (pid < 1 || !IsValidServiceName(program)) return false;
  const std::optional<pid_t> marked = ReadPidFile(ServingMarkPath(runFolder, program));
  return marked && *marked == pid && IsProcessOfProgram(pid, program);
}

}  // namespace lx
