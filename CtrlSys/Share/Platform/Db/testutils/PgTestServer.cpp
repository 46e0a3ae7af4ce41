#include "Platform/Db/testutils/PgTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace lx::db::test {
namespace {

const char* kSuperuser = "lxsuper";

std::string FindBinDir() {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    if (std::filesystem::exists(e.path() / "bin" / "initdb")) found.push_back(e.path() / "bin");
  }
  if (found.empty()) return {};
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::atoi(a.parent_path().filename().c_str()) < std::atoi(b.parent_path().filename().c_str());
  });
  return found.back().string();
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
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

// Runs a program (no shell), as user postgres when asked; its output goes to `logFile`.
int Run(std::vector<std::string> argv, bool asPostgres, const std::string& logFile) {
  if (asPostgres) argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    FILE* log = std::fopen(logFile.c_str(), "a");
    if (log) {
      dup2(fileno(log), 1);
      dup2(fileno(log), 2);
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::unique_ptr<PgTestServer> PgTestServer::Start(std::string* skipReason, std::string* error) {
  std::string bin = FindBinDir();
  if (bin.empty()) {
    *skipReason = "PostgreSQL server programs (initdb, pg_ctl) are not installed: apt-get install postgresql";
    return nullptr;
  }
  std::unique_ptr<PgTestServer> s(new PgTestServer);
  s->m_binDir = bin;
  s->m_asPostgres = geteuid() == 0;
  char tmpl[] = "/tmp/lxpg.XXXXXX";
  if (!mkdtemp(tmpl)) {
    *error = "cannot make a temporary folder";
    return nullptr;
  }
  s->m_dir = tmpl;
  if (s->m_asPostgres) {
    const passwd* pw = getpwnam("postgres");
    if (!pw || chown(s->m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      *error = "running as root needs the user postgres to own " + s->m_dir;
      return nullptr;
    }
  }
  const std::string log = s->m_dir + "/server.log";
  const std::string data = s->m_dir + "/data";
  if (Run({bin + "/initdb", "-D", data, "-U", kSuperuser, "-A", "trust", "--auth-host=scram-sha-256", "-E", "UTF8",
           "--locale=C", "--no-sync"},
          s->m_asPostgres, "/dev/null") != 0) {
    *error = "initdb failed in " + data;
    return nullptr;
  }
  for (int attempt = 0; attempt < 5 && !s->m_running; ++attempt) {
    s->m_port = FreePort();
    const std::string options = "-p " + std::to_string(s->m_port) + " -k " + s->m_dir +
                                " -c listen_addresses=127.0.0.1 -c fsync=off";
    s->m_running = Run({bin + "/pg_ctl", "-D", data, "-l", log, "-w", "-t", "60", "-o", options, "start"},
                       s->m_asPostgres, "/dev/null") == 0;
  }
  if (!s->m_running) {
    *error = "pg_ctl start failed; see " + log;
    return nullptr;
  }
  return s;
}

PgTestServer::~PgTestServer() {
  if (m_running) Run({m_binDir + "/pg_ctl", "-D", m_dir + "/data", "-m", "immediate", "-w", "stop"}, m_asPostgres, "/dev/null");
  std::error_code ec;
  if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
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
