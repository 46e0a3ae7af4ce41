// A throw-away PostgreSQL server for tests: a fresh cluster in a temporary folder, listening
// on 127.0.0.1 and a free port, stopped and removed with the object. When the process runs as
// root the server runs as user "postgres", because the server refuses to run as root.
#pragma once

#include <memory>
#include <string>

#include "Platform/Db/Db.h"

namespace lx::db::test {

class PgTestServer {
 public:
  // Starts a server. Returns nullptr with *skipReason set only when the PostgreSQL programs are
  // not installed; any other failure returns nullptr with the reason in *error.
  static std::unique_ptr<PgTestServer> Start(std::string* skipReason, std::string* error);
  ~PgTestServer();

  int Port() const { return m_port; }

  // The superuser on `database`, reached over the server's local socket (no password).
  ConnectTarget Superuser(const std::string& database) const;

 private:
  PgTestServer() = default;

  std::string m_binDir;
  std::string m_dir;
  int m_port = 0;
  bool m_asPostgres = false;
  bool m_running = false;
};

}  // namespace lx::db::test
