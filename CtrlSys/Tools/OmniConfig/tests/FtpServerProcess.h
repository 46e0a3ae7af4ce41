// A real FTP server (pyftpdlib) on a free loopback port, serving `root` to anonymous users
// with write rights, as the card's FTP service in tests.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lx::omniconfig::testing {

class FtpServerProcess {
 public:
  // With `commandLog`, the type and store commands the server took are written to that file.
  explicit FtpServerProcess(const std::string& root, const std::string& commandLog = {}) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("FtpServerProcess: no pipe");
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::execl("/usr/bin/python3", "python3", "-c", kScript, root.c_str(), commandLog.c_str(),
              nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.empty()) throw std::runtime_error("FtpServerProcess: the server did not start");
    m_port = static_cast<std::uint16_t>(std::stoi(line));
  }
  ~FtpServerProcess() {
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  FtpServerProcess(const FtpServerProcess&) = delete;
  FtpServerProcess& operator=(const FtpServerProcess&) = delete;

  std::uint16_t Port() const { return m_port; }

 private:
  static constexpr const char* kScript =
      "import sys, logging\n"
      "from pyftpdlib.authorizers import DummyAuthorizer\n"
      "from pyftpdlib.handlers import FTPHandler\n"
      "from pyftpdlib.servers import FTPServer\n"
      "if sys.argv[2]:\n"
      "    logging.basicConfig(level=logging.INFO, filename=sys.argv[2])\n"
      "    FTPHandler.log_cmds_list = ['TYPE', 'STOR']\n"
      "else:\n"
      "    logging.basicConfig(level=logging.WARNING)\n"
      "a = DummyAuthorizer()\n"
      "a.add_anonymous(sys.argv[1], perm='elradfmw')\n"
      "FTPHandler.authorizer = a\n"
      "s = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
      "print(s.socket.getsockname()[1], flush=True)\n"
      "s.serve_forever()\n";

  pid_t m_pid = -1;
  std::uint16_t m_port = 0;
};

}  // namespace lx::omniconfig::testing
