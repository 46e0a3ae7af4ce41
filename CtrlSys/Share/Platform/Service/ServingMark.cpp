#include "Platform/Service/ServingMark.h"

#include <unistd.h>

#include <charconv>

#include "Platform/Service/ServiceStateQuery.h"
#include "Platform/Service/SupervisorServiceState.h"
#include "Platform/Sys/AtomicFile.h"

namespace lx {

namespace {

// Room for the applications of any site (an App_ID takes at most 11 characters).
constexpr std::size_t kMaxMarkSize = 64 * 1024;

std::string MarkText(const std::set<std::int32_t>& served) {
  std::string text = std::to_string(::getpid()) + "\n";
  if (served.empty()) return text;
  for (const std::int32_t appId : served) text += std::to_string(appId) + " ";
  text.back() = '\n';
  return text;
}

// The applications a mark's second line names; nothing when it is not a list of numbers.
std::optional<std::set<std::int32_t>> ParseApplications(std::string_view line) {
  std::set<std::int32_t> served;
  while (!line.empty()) {
    if (line.front() == ' ' || line.front() == '\n') {
      line.remove_prefix(1);
      continue;
    }
    std::int32_t appId = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), appId);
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
  SetHeld(serving ? std::optional<std::set<std::int32_t>>(std::in_place) : std::nullopt);
}

void ServingMark::SetFrom(const std::function<bool()>& isServing) {
  const std::lock_guard held(m_lock);
  SetHeld(isServing() ? std::optional<std::set<std::int32_t>>(std::in_place) : std::nullopt);
}

void ServingMark::SetApplications(const std::set<std::int32_t>& appIds) {
  const std::lock_guard held(m_lock);
  SetHeld(appIds.empty() ? std::nullopt : std::optional(appIds));
}

void ServingMark::SetHeld(std::optional<std::set<std::int32_t>> served) {
  if (served == m_served) return;
  if (!served) {
    ::unlink(m_path.c_str());
    m_served.reset();
    return;
  }
  if (ReplaceFileContent(m_path, MarkText(*served), Durability::kVolatile) == AtomicWriteResult::kWritten) {
    m_served = std::move(served);
  } else {
    ::unlink(m_path.c_str());  // a mark that could not be written anew must not say what no longer holds
    m_served.reset();
  }
}

ServedApplications::ServedApplications(std::string program, std::string runFolder)
    : m_mark(std::move(program), std::move(runFolder)) {}

void ServedApplications::Add(const void* who, std::int32_t appId, Serving serving) {
  {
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
  for (const auto& [who, application] : m_applications) {
    if (application.serving()) served.insert(application.appId);
  }
  m_mark.SetApplications(served);
}

std::optional<ServingMarkText> ReadServingMark(const std::string& runFolder, const std::string& program) {
  const std::optional<std::string> text = ReadSmallRegularFile(ServingMarkPath(runFolder, program), kMaxMarkSize);
  if (!text) return std::nullopt;
  const std::string_view all(*text);
  const std::size_t lineEnd = all.find('\n');
  const std::optional<pid_t> pid = ParsePidFileText(all.substr(0, lineEnd));
  if (!pid) return std::nullopt;
  std::optional<std::set<std::int32_t>> appIds =
      lineEnd == std::string_view::npos ? std::set<std::int32_t>{} : ParseApplications(all.substr(lineEnd + 1));
  if (!appIds) return std::nullopt;
  return ServingMarkText{*pid, std::move(*appIds)};
}

std::optional<std::set<std::int32_t>> MarkedApplications(const std::string& runFolder, const std::string& program,
                                                         pid_t pid) {
  if (pid < 1 || !IsValidServiceName(program)) return std::nullopt;
  std::optional<ServingMarkText> mark = ReadServingMark(runFolder, program);
  if (!mark || mark->pid != pid || !IsProcessOfProgram(pid, program)) return std::nullopt;
  return std::move(mark->appIds);
}

bool IsMarkedServing(const std::string& runFolder, const std::string& program, pid_t pid) {
  return MarkedApplications(runFolder, program, pid).has_value();
}

}  // namespace lx
