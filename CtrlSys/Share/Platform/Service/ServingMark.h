// A program's word to the run that started it that it now serves its peers (the panel server
// its panels, an interface its outside systems): "<run folder>/<program>.serving", holding the
// program's pid and, on a second line, the applications (App_IDs) it serves, on a third those
// whose way to their peer is not there now (a serial line the host does not have, a peer that
// does not take the connection), on a fourth those that have not tried their peer yet (a first
// connection still to come), present only while it says any. A mark whose pid is not a live process of the program (one killed before it could remove
// it) counts as none.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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
  // Marks the program serving the applications `served`, unable to reach the peers of `absent`
  // now, and not having tried the peers of `untried` yet; none: no mark.
  void SetApplications(const std::set<std::int32_t>& served, const std::set<std::int32_t>& absent = {},
                       const std::set<std::int32_t>& untried = {});

 private:
  using Text = std::optional<std::string>;
  void SetHeld(Text text);  // under m_lock

  const std::string m_path;
  std::mutex m_lock;
  Text m_text;  // what the mark says; none without one (under m_lock)
};

// What an application tells of itself.
enum class ServingState {
  kServes,       // it answers its peer
  kNotYet,       // it does not, and may once what it waits for comes
  kAbsent,  // it does not, for what it reaches its peer through is not there now (its log says why)
  kUntried,  // it does not, and has not tried its peer yet: its first attempt is still to come
};

// The applications of a process, each telling whether it serves now: the process's mark lists
// those that do, so that the run sees which of its configured applications answer.
class ServedApplications {
 public:
  using Serving = std::function<ServingState()>;
  static ServingState ServesIf(bool serving) { return serving ? ServingState::kServes : ServingState::kNotYet; }
  explicit ServedApplications(std::string program, std::string runFolder = {});
  ServedApplications(const ServedApplications&) = delete;
  ServedApplications& operator=(const ServedApplications&) = delete;

  // `who` (any address that stays the application's while it is added) serves `appId` whenever
  // `serving` says so; asked at each Look under the lock, it must not block nor call back here.
  void Add(const void* who, std::int32_t appId, Serving serving);
  void Remove(const void* who);
  // Writes the mark from every application's answer now. Any thread.
  void Look();

 private:
  struct Application {
    std::int32_t appId;
    Serving serving;
  };
  std::mutex m_lock;
  std::map<const void*, Application> m_applications;  // under m_lock
  ServingMark m_mark;
};

// The mark's file of `program` in `runFolder`.
std::string ServingMarkPath(const std::string& runFolder, const std::string& program);

// What a mark says, as written: the pid of its writer and the applications it lists.
struct ServingMarkText {
  pid_t pid = 0;
  std::set<std::int32_t> appIds;       // served
  std::set<std::int32_t> absent;  // whose way to their peer is not there now
  std::set<std::int32_t> untried;  // that have not tried their peer yet
};
// The mark of `program` in `runFolder` as it reads, whoever wrote it; nothing without one, or for
// a file that is not one.
std::optional<ServingMarkText> ReadServingMark(const std::string& runFolder, const std::string& program);

// The mark of the process `pid` of `program` in `runFolder`: nothing when it has no mark of its
// own; one that names no application is of a program that serves its peers whatever the
// applications (the panel server).
std::optional<ServingMarkText> MarkedApplications(const std::string& runFolder, const std::string& program, pid_t pid);

// Whether the process `pid` of `program` has marked itself serving in `runFolder`.
bool IsMarkedServing(const std::string& runFolder, const std::string& program, pid_t pid);

}  // namespace lx
