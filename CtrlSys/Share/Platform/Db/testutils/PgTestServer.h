// A throw-away PostgreSQL server for tests: a fresh cluster in a temporary folder /tmp/lxpg.*,
// listening on 127.0.0.1 and a free port, stopped and removed with the object. When the process
// runs as root the server runs as user "postgres", because the server refuses to run as root.
//
// The server is a direct child of the thread that starts it and gets SIGQUIT (its immediate
// shutdown) when that thread ends, so a test process that is killed leaves no server behind.
// The folder of such a process is removed by the next start in any process.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "Platform/Db/Db.h"

namespace lx::db::test {

class PgTestServer {
 public:
  // Starts a server and waits until it accepts connections. Returns nullptr with *skipReason set
  // only when the PostgreSQL programs are not installed; any other failure returns nullptr with
  // the reason (and the end of the server's log) in *error.
  static std::unique_ptr<PgTestServer> Start(std::string* skipReason, std::string* error);
  PgTestServer(const PgTestServer&) = delete;
  PgTestServer& operator=(const PgTestServer&) = delete;
  ~PgTestServer();

  int Port() const { return m_port; }
  pid_t Pid() const { return m_pid; }
  const std::string& Dir() const { return m_dir; }

  // Stops the server and every process of its (SIGSTOP), as a server that no longer answers while
  // its host still acknowledges every packet; Resume (and the destructor) lets them go on.
  void Pause();
  void Resume();

  // The superuser on `database`, reached over the server's local socket (no password).
  ConnectTarget Superuser(const std::string& database) const;

  // Removes the /tmp/lxpg.* folders of test processes that are gone and whose server is not
  // running; Start calls it first.
  static void RemoveStaleFolders();

 private:
  PgTestServer() = default;
  bool Launch(const std::string& postgres, std::string* error);
  void Stop();
  void SignalAll(int signal) const;

  std::string m_dir;
  int m_port = 0;
  pid_t m_pid = 0;
  bool m_paused = false;
  bool m_asPostgres = false;
  uid_t m_uid = 0;
  gid_t m_gid = 0;
};

}  // namespace lx::db::test
