/*
 * Keeps a small file in step with what a program reports about its serving, and reads such files
 * back. ServedApplications asks its registered applications for their state, sorts their ids into
 * three sets and passes these to its ServingMark, which touches the file only when the text
 * changes. On the reading side a mark counts for a process only if the pid in it matches and the
 * process belongs to the program. Look holds the lock of ServedApplications while the mark takes
 * its own, so the locks nest in that order.
 */
#include "Platform/Service/ServingMark.h"

#include <unistd.h>

#include <charconv>
#include <string_view>
#include <vector>

#include "Platform/Service/ServiceStateQuery.h"
#include "Platform/Service/SupervisorServiceState.h"
#include "Platform/Sys/AtomicFile.h"

namespace lx {

namespace {

// Room for the applications of any site (an App_ID takes at most 11 characters).
constexpr std::size_t kMaxMarkSize = 64 * 1024;

// An empty set still gives a line, which keeps the lines after it in their places: {3, 7} gives "3
// 7\n", {} gives "\n".
std::string IdLine(const std::set<std::int32_t>& appIds) {
  std::string line;
  for (const std::int32_t appId : appIds) line += (line.empty() ? "" : " ") + std::to_string(appId);
  return line + "\n";
}

// The applications a line of a mark names; nothing when it is not a list of numbers.
std::optional<std::set<std::int32_t>> ParseApplications(std::string_view line) {
  std::set<std::int32_t> served;
  while (!line.empty()) {
    // from_chars does not skip blanks itself, so they are dropped here.
    if (line.front() == ' ') {
      line.remove_prefix(1);
      continue;
    }
    std::int32_t appId = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), appId);
    // A number that does not fit 32 bits fails too. For "12x" the 12 is read first, then the "x"
    // fails on the next turn and the whole line is refused.
    if (error != std::errc()) return std::nullopt;
    served.insert(appId);
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
  }
  return served;
}

}  // namespace

std::string ServingMarkPath(const std::string& runFolder, const std::string& program) {
  return runFolder + "/" + program + ".serving";
}

ServingMark::ServingMark(std::string program, std::string runFolder)
    : m_path(ServingMarkPath(runFolder.empty() ? SupervisorRunFolder() : runFolder, program)) {}

ServingMark::~ServingMark() { Set(false); }

void ServingMark::Set(bool serving) {
  const std::lock_guard held(m_lock);
  SetHeld(serving ? Text(std::to_string(::getpid()) + "\n") : std::nullopt);
}

void ServingMark::SetFrom(const std::function<bool()>& isServing) {
  const std::lock_guard held(m_lock);
  SetHeld(isServing() ? Text(std::to_string(::getpid()) + "\n") : std::nullopt);
}

void ServingMark::SetApplications(const std::set<std::int32_t>& served, const std::set<std::int32_t>& absent,
                                  const std::set<std::int32_t>& untried) {
  const std::lock_guard held(m_lock);
  // With pid 40 and only application 3 served, the text is "40\n3\n\n\n"; with all three sets
  // empty there is no mark.
  if (served.empty() && absent.empty() && untried.empty()) {
    SetHeld(std::nullopt);
  } else {
    SetHeld(std::to_string(::getpid()) + "\n" + IdLine(served) + IdLine(absent) + IdLine(untried));
  }
}

void ServingMark::SetHeld(Text text) {
  // Clearing a mark that this object never wrote ends here too, so a file left by an earlier
  // process stays; the pid check in MarkedApplications deals with that one.
  if (text == m_text) return;
  if (text && ReplaceFileContent(m_path, *text, Durability::kVolatile) == AtomicWriteResult::kWritten) {
    m_text = std::move(text);
    return;
  }
  // No mark, or one that could not be written anew: it must not say what no longer holds.
  ::unlink(m_path.c_str());
  // Forgetting the text lets the next call with the same text try the write again.
  m_text.reset();
}

ServedApplications::ServedApplications(std::string program, std::string runFolder)
    : m_mark(std::move(program), std::move(runFolder)) {}

void ServedApplications::Add(const void* who, std::int32_t appId, Serving serving) {
  {
    // The lock is released before Look, which takes the same non-recursive mutex. Adding the same
    // `who` again replaces its entry.
    const std::lock_guard held(m_lock);
    m_applications.insert_or_assign(who, Application{appId, std::move(serving)});
  }
  Look();
}

void ServedApplications::Remove(const void* who) {
  {
    const std::lock_guard held(m_lock);
    m_applications.erase(who);
  }
  Look();
}

// The mark is written under the lock, so that an earlier look is never written after a later one.
void ServedApplications::Look() {
  const std::lock_guard held(m_lock);
  std::set<std::int32_t> served;
  std::set<std::int32_t> absent;
  std::set<std::int32_t> untried;
  for (const auto& [who, application] : m_applications) {
    // kNotYet puts the id into none of the sets; when all the applications answer so, the mark is
    // removed.
    const ServingState state = application.serving();
    if (state == ServingState::kServes) served.insert(application.appId);
    if (state == ServingState::kAbsent) absent.insert(application.appId);
    if (state == ServingState::kUntried) untried.insert(application.appId);
  }
  m_mark.SetApplications(served, absent, untried);
}

std::optional<ServingMarkText> ReadServingMark(const std::string& runFolder, const std::string& program) {
  const std::optional<std::string> text = ReadSmallRegularFile(ServingMarkPath(runFolder, program), kMaxMarkSize);
  if (!text) return std::nullopt;
  std::vector<std::string_view> lines;
  for (std::string_view rest(*text); !rest.empty();) {
    const std::size_t end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    // A last line without a newline is taken whole; a closing newline adds no empty line.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  // Set writes the pid line alone, SetApplications all four lines. Lines that are absent leave
  // their sets empty.
  if (lines.empty() || lines.size() > 4) return std::nullopt;
  ServingMarkText mark;
  const std::optional<pid_t> pid = ParsePidFileText(lines[0]);
  if (!pid) return std::nullopt;
  mark.pid = *pid;
  for (std::size_t at = 1; at < lines.size(); ++at) {
    std::optional<std::set<std::int32_t>> ids = ParseApplications(lines[at]);
    if (!ids) return std::nullopt;
    (at == 1 ? mark.appIds : at == 2 ? mark.absent : mark.untried) = std::move(*ids);
  }
  return mark;
}

std::optional<ServingMarkText> MarkedApplications(const std::string& runFolder, const std::string& program, pid_t pid) {
  if (pid < 1 || !IsValidServiceName(program)) return std::nullopt;
  std::optional<ServingMarkText> mark = ReadServingMark(runFolder, program);
  // A pid can pass to another program after its process was killed, so a matching number alone is
  // not enough.
  if (!mark || mark->pid != pid || !IsProcessOfProgram(pid, program)) return std::nullopt;
  return mark;
}

bool IsMarkedServing(const std::string& runFolder, const std::string& program, pid_t pid) {
  return MarkedApplications(runFolder, program, pid).has_value();
}

}  // namespace lx
