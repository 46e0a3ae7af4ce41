#include "Platform/Db/testutils/PgTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Platform/Sys/Processes.h"

namespace lx::db::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* kSuperuser = "lxsuper";
const char* kFolderPrefix = "lxpg.";
const char* kOwnerFile = "owner";  // the pid of the test process that made the folder

std::string FindBinDir() {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    if (fs::exists(e.path() / "bin" / "initdb") && fs::exists(e.path() / "bin" / "postgres")) {
      found.push_back(e.path() / "bin");
    }
  }
  if (found.empty()) return {};
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::atoi(a.parent_path().filename().c_str()) < std::atoi(b.parent_path().filename().c_str());
  });
  return found.back().string();
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

// A process that exists (a process we may not signal exists too).
bool Alive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// The number on the first line of `file`, 0 when there is none.
pid_t PidInFile(const fs::path& file) {
  std::ifstream in(file);
  long pid = 0;
  return in >> pid && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

struct User {
  bool switchTo = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// Starts a program (no shell) as a child of this thread, as `user` when asked, its output
// appended to `logFile`. The child gets SIGQUIT when this thread ends; the death signal is set
// after the user switch, which clears it. Only async-signal-safe calls run in the child.
pid_t Spawn(std::vector<std::string> argv, const User& user, const std::string& logFile) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0) return -1;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(log, 1);
    dup2(log, 2);
    if (user.switchTo && (setgroups(1, &user.gid) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)) _exit(126);
    if (prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || getppid() != parent) _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  close(log);
  return pid;
}

// Waits for a child; its exit code, -1 when it did not exit normally.
int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the child has ended (and is reaped), waiting at most `limit`.
bool Ended(pid_t pid, Clock::duration limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string LogTail(const std::string& logFile) {
  std::ifstream in(logFile);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  return s.size() > 2000 ? s.substr(s.size() - 2000) : s;
}

}  // namespace

void PgTestServer::RemoveStaleFolders() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/tmp", ec)) {
    if (e.path().filename().string().rfind(kFolderPrefix, 0) != 0 || !e.is_directory(ec)) continue;
    const pid_t owner = PidInFile(e.path() / kOwnerFile);
    const pid_t postmaster = PidInFile(e.path() / "data" / "postmaster.pid");
    // A folder with neither pid is still being made.
    if ((owner == 0 && postmaster == 0) || Alive(owner) || Alive(postmaster)) continue;
    fs::remove_all(e.path(), ec);
  }
}

std::unique_ptr<PgTestServer> PgTestServer::Start(std::string* skipReason, std::string* error) {
  const std::string bin = FindBinDir();
  if (bin.empty()) {
    *skipReason = "PostgreSQL server programs (initdb, postgres) are not installed: apt-get install postgresql";
    return nullptr;
  }
  RemoveStaleFolders();
  std::unique_ptr<PgTestServer> s(new PgTestServer);
  User user;
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("postgres");
    if (!pw) {
      *error = "running as root needs the user postgres to run the server";
      return nullptr;
    }
    user = {true, pw->pw_uid, pw->pw_gid};
  }
  std::string pattern = std::string("/tmp/") + kFolderPrefix + "XXXXXX";
  if (!mkdtemp(pattern.data())) {
    *error = "cannot make a temporary folder";
    return nullptr;
  }
  s->m_dir = pattern;
  {
    std::ofstream owner(s->m_dir + "/" + kOwnerFile);
    owner << getpid() << "\n";
  }
  if (user.switchTo && chown(s->m_dir.c_str(), user.uid, user.gid) != 0) {
    *error = "cannot give " + s->m_dir + " to the user postgres";
    return nullptr;
  }
  s->m_asPostgres = user.switchTo;
  s->m_uid = user.uid;
  s->m_gid = user.gid;

  const std::string log = s->m_dir + "/server.log";
  const std::string data = s->m_dir + "/data";
  const pid_t initdb = Spawn({bin + "/initdb", "-D", data, "-U", kSuperuser, "-A", "trust",
                              "--auth-host=scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"},
                             user, log);
  if (initdb < 0 || Wait(initdb) != 0) {
    *error = "initdb failed in " + data + ":\n" + LogTail(log);
    return nullptr;
  }
  // A port found free may be taken before the server binds it; then the server ends and the
  // next attempt takes another.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (s->Launch(bin + "/postgres", error)) return s;
  }
  *error += "\n" + LogTail(log);
  return nullptr;
}

bool PgTestServer::Launch(const std::string& postgres, std::string* error) {
  m_port = FreePort();
  const std::string port = std::to_string(m_port);
  m_pid = Spawn({postgres, "-D", m_dir + "/data", "-p", port, "-k", m_dir, "-c", "listen_addresses=127.0.0.1", "-c",
                 "fsync=off"},
                {m_asPostgres, m_uid, m_gid}, m_dir + "/server.log");
  if (m_pid < 0) {
    m_pid = 0;
    *error = "cannot start postgres";
    return false;
  }
  const char* keys[] = {"host", "port", "dbname", "user", "connect_timeout", nullptr};
  const char* values[] = {m_dir.c_str(), port.c_str(), "postgres", kSuperuser, "2", nullptr};
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < end) {
    if (Ended(m_pid, {})) {
      m_pid = 0;
      *error = "postgres ended while starting on port " + port;
      return false;
    }
    if (PQpingParams(keys, values, 0) == PQPING_OK) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Stop();
  *error = "postgres did not accept connections within 60 seconds";
  return false;
}

// The server's own process first, then its children (the backends and helpers it started).
void PgTestServer::SignalAll(int signal) const {
  kill(m_pid, signal);
  for (const std::int32_t child : ChildProcessIdsOf(m_pid)) kill(child, signal);
}

void PgTestServer::Pause() {
  if (m_pid <= 0) return;
  m_paused = true;
  SignalAll(SIGSTOP);
}

void PgTestServer::Resume() {
  if (!m_paused) return;
  m_paused = false;
  SignalAll(SIGCONT);
}

void PgTestServer::Stop() {
  Resume();
  if (m_pid <= 0) return;
  // SIGQUIT is the server's immediate shutdown: it ends its sessions and exits.
  kill(m_pid, SIGQUIT);
  if (!Ended(m_pid, std::chrono::seconds(30))) {
    kill(m_pid, SIGKILL);
    Ended(m_pid, std::chrono::seconds(30));
  }
  m_pid = 0;
}

PgTestServer::~PgTestServer() {
  Stop();
  std::error_code ec;
  if (!m_dir.empty()) fs::remove_all(m_dir, ec);
}

ConnectTarget PgTestServer::Superuser(const std::string& database) const {
  ConnectTarget t;
  t.backend = Backend::PostgreSql;
  t.catalog = database;
  t.login = kSuperuser;
  t.server = m_dir;  // the folder of the local socket
  t.port = m_port;
  return t;
}

}  // namespace lx::db::test
