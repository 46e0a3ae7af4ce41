// The supervisor back end's client against stand-in supervisors on a real Unix socket: what each
// reply means, and the failures on the way.
#include "Platform/Service/SupervisorServiceControl.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace lx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Answers each connection's first line with `reply` (sent as it is; "" closes at once), and
// records the request lines.
class StandInSupervisor {
 public:
  // Binding and listening are done before the thread starts, so a client may connect as soon as
  // the constructor returns: the kernel queues it until Serve accepts.
  StandInSupervisor(const std::string& socketPath, std::string reply) : m_reply(std::move(reply)) {
    m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(m_fd, 4) != 0) {
      throw std::runtime_error("cannot listen");
    }
    m_thread = std::thread([this] { Serve(); });
  }
  // Shutting down the listening socket makes the blocked accept fail, which ends Serve's loop. The
  // descriptor is closed only after the join, so the thread cannot call accept on a number that
  // has been given out again.
  ~StandInSupervisor() {
    ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_fd);
  }
  std::string Requests() {
    std::lock_guard lock(m_lock);
    return m_requests;
  }

 private:
  void Serve() {
    for (int client; (client = ::accept(m_fd, nullptr, nullptr)) >= 0; ::close(client)) {
      std::string line;
      char c = 0;
      while (::recv(client, &c, 1, 0) == 1 && c != '\n') line += c;
      {
        // The line is recorded before the reply or the close, so a client that has seen either one
        // finds its request in Requests().
        std::lock_guard lock(m_lock);
        m_requests += line + "\n";
      }
      // The client may have hung up already; MSG_NOSIGNAL makes that a failed send instead of a
      // SIGPIPE that would end the test program.
      if (!m_reply.empty()) ::send(client, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
    }
  }

  std::string m_reply;
  int m_fd = -1;
  std::thread m_thread;
  std::mutex m_lock;
  std::string m_requests;
};

class SupervisorControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's final name over the X's, so it needs a string it may change.
    std::string pattern = (fs::temp_directory_path() / "lxsvcctl.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_run = pattern;
  }
  void TearDown() override { fs::remove_all(m_run); }
  std::string Socket() const { return SupervisorSocketPath(m_run.string()); }

  fs::path m_run;
};

TEST_F(SupervisorControlTest, EachRequestIsOneLineAndItsReplyDecides) {
  const struct {
    std::string reply;
    bool ok;
    std::string error;
  } cases[] = {
      {"OK\n", true, ""},
      {"OK running 42\n", true, ""},
      {"OK stopped\n", true, ""},
      {"ERROR unknown service LxAgent\n", false, "unknown service LxAgent"},
      {"ERROR shut", false, "the supervisor closed the connection"},
      {"FINE\n", false, "unreadable reply from the supervisor"},
      {std::string(600, 'O'), false, "the supervisor's reply is too long"},
      {"", false, "the supervisor closed the connection"},
  };
  // "ERROR shut" lacks its newline, so the close cuts it off and the expected error tells of the
  // close, not of "shut". The 600 characters have no newline either, but are refused for their
  // length.
  for (const auto& c : cases) {
    // Closing a Unix socket leaves its file behind, and bind fails on an existing path, so the
    // previous case's file has to go first.
    fs::remove(Socket());
    StandInSupervisor supervisor(Socket(), c.reply);
    SupervisorServiceControl control(m_run.string(), 2s);
    const ServiceControlResult result = control.RestartService("LxAgent");
    EXPECT_EQ(result.ok, c.ok) << c.reply.substr(0, 20);
    EXPECT_EQ(result.error, c.error) << c.reply.substr(0, 20);
    // The exact match also shows that a failed reply is not followed by a second try.
    EXPECT_EQ(supervisor.Requests(), "restart LxAgent\n");
  }
}

TEST_F(SupervisorControlTest, NoSupervisorASilentOneOrABadNameFail) {
  SupervisorServiceControl control(m_run.string(), 300ms);
  const ServiceControlResult unreachable = control.StartService("LxAgent");
  EXPECT_FALSE(unreachable.ok);
  EXPECT_TRUE(unreachable.error.starts_with("the supervisor cannot be reached")) << unreachable.error;

  // Listening, but never accepting: the reply does not come.
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Socket().c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // The backlog lets connect succeed without an accept, so the wait that runs out is the one for
  // the reply, not the one for a connection.
  ASSERT_EQ(::listen(silent, 4), 0);
  const auto before = std::chrono::steady_clock::now();
  const ServiceControlResult timedOut = control.StopService("LxAgent");
  EXPECT_EQ(timedOut.error, "no reply from the supervisor in time");
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  ::close(silent);

  // The exact error shows that the name is refused before connecting, as nobody listens any more.
  // Sent as it is, the last name would make two request lines, the second being "stop LXDB".
  for (const char* name : {"", "../LxAgent", "Lx Agent", "LxAgent\nstop LXDB"}) {
    EXPECT_EQ(control.StartService(name).error, "not a service name") << name;
  }
}

}  // namespace
}  // namespace lx
