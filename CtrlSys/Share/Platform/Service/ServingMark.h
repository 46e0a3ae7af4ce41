// A program's word to the run that started it that it now serves its peers (the panel server
// its panels, an interface its outside systems): "<run folder>/<program>.serving", holding the
// program's pid, present only while it serves. A mark whose pid is not a live process of the
// program (one killed before it could remove it) counts as none.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace lx {

class ServingMark {
 public:
  // `runFolder` defaults to the supervisor's ("<user-local root>/run").
  explicit ServingMark(std::string program, std::string runFolder = {});
  // Removes the mark.
  ~ServingMark();
  ServingMark(const ServingMark&) = delete;
  ServingMark& operator=(const ServingMark&) = delete;

  // Writes the mark (at once whole, never cut short) or removes it, when that changes anything.
  // Any thread. A folder that cannot be written leaves no mark: the program then reads as not
  // serving to the run, never as serving when it does not.
  void Set(bool serving);
  // Set(isServing()), asked under the mark's lock: for a state that several threads change, so
  // that an earlier look is never written after a later one. `isServing` must not block.
  void SetFrom(const std::function<bool()>& isServing);

 private:
  void SetHeld(bool serving);  // under m_lock

  const std::string m_path;
  std::mutex m_lock;
  bool m_serving = false;  // under m_lock
};

// The mark's file of `program` in `runFolder`.
std::string ServingMarkPath(const std::string& runFolder, const std::string& program);

// Whether the process `pid` of `program` has marked itself serving in `runFolder`.
bool IsMarkedServing(const std::string& runFolder, const std::string& program, pid_t pid);

}  // namespace lx
