// Uploads into the FTP folder through the FTP server the platform gives (Debian's vsftpd), run
// with the settings the FTP folder step writes, on a loopback port of its own and seeing the
// scratch root's account database: a login of the upload group uploads, anonymous and other
// logins cannot, and the services account takes what was uploaded.
#include <arpa/inet.h>
#include <crypt.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "HostFiles.h"
#include "Platform/Sys/ChildProcess.h"
#include "SetupFixture.h"

namespace lx::setup::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVsftpd = "/usr/sbin/vsftpd";
constexpr const char* kCurl = "/usr/bin/curl";
constexpr const char* kUploads = "opt/quorvex/ardo/drives/c/inetpub/ftproot/configs/";
constexpr const char* kPassword = "an uploader's password";

class FtpUpload : public ScratchRoot {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the FTP server logs users in and becomes their account";
    if (::access(kVsftpd, X_OK) != 0 || ::access(kCurl, X_OK) != 0) {
      GTEST_SKIP() << "needs vsftpd and curl (scripts/install-deps)";
    }
    ScratchRoot::SetUp();
    fs::permissions(Path(""), fs::perms(0755));  // the logins reach the FTP root
  }
  void TearDown() override {
    StopServer();
    ScratchRoot::TearDown();
  }

  // A person's login in the scratch root's account database, with a password, a home and a
  // shell, and a member of `group` when one is named.
  void AddLogin(const std::string& name, uid_t uid, const std::string& group) {
    const std::string home = Path("home/" + name);
    fs::create_directories(home);
    Write("etc/passwd", Read("etc/passwd") + name + ":x:" + std::to_string(uid) + ":" + std::to_string(uid) +
                            "::" + home + ":/bin/sh\n");
    Write("etc/shadow", Read("etc/shadow") + name + ":" + ::crypt(kPassword, "$6$lxtest$") + ":19000:0:99999:7:::\n");
    std::istringstream lines(Read("etc/group"));
    std::string groups;
    for (std::string line; std::getline(lines, line);) {
      if (!group.empty() && line.rfind(group + ":", 0) == 0) line += (line.back() == ':' ? "" : ",") + name;
      groups += line + "\n";
    }
    Write("etc/group", groups + name + ":x:" + std::to_string(uid) + ":\n");
  }

  // vsftpd with the settings written by the step, listening on a free loopback port, in a mount
  // namespace of its own where the scratch root's account files are the host's. A port taken
  // meanwhile by another program makes it end at once: it is tried again on another.
  void StartServer() {
    fs::create_directory(Path("empty"));
    // The host's PAM services and the one the step wrote.
    fs::create_directories(Path("etc/pam.d"));
    for (const auto& e : fs::directory_iterator("/etc/pam.d")) {
      fs::copy(e.path(), Path("etc/pam.d") / e.path().filename(), fs::copy_options::skip_existing);
    }
    for (int attempt = 0; attempt < 3 && !Listening(); ++attempt) {
      m_port = FreePort();
      ASSERT_GT(m_port, 0);
      m_server = SpawnServer();
      ASSERT_GT(m_server, 0);
      for (int wait = 0; wait < 100 && !Answers(); ++wait) {
        if (::waitpid(m_server, nullptr, WNOHANG) == m_server) {
          m_server = -1;  // it ended at its start
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!Listening()) StopServer();
    }
    ASSERT_TRUE(Listening()) << "vsftpd does not listen";
  }

  // curl's exit code for listing the FTP root as `login`.
  int List(const std::string& login) {
    const std::vector<std::string> arguments = {kCurl, "-sS", "--max-time", "20", "--user", login + ":" + kPassword,
                                                "ftp://127.0.0.1:" + std::to_string(m_port) + "/"};
    std::string error;
    const auto out = RunProgramForOutput(kCurl, arguments, &error, true);
    m_said = out ? out->output : error;
    return out && !out->exit.bySignal ? out->exit.code : -1;
  }
  // curl's exit code for uploading `text` as `name` into configs; anonymous when `login` is empty.
  int Upload(const std::string& login, const std::string& password, const std::string& name, const std::string& text) {
    const std::string local = Path("upload-" + name);
    Write("upload-" + name, text);
    std::vector<std::string> arguments = {kCurl, "-sS", "--max-time", "20", "-T", local};
    if (!login.empty()) arguments.insert(arguments.end(), {"--user", login + ":" + password});
    arguments.push_back("ftp://127.0.0.1:" + std::to_string(m_port) + "/configs/" + name);
    std::string error;
    const auto out = RunProgramForOutput(kCurl, arguments, &error, true);
    if (!out) ADD_FAILURE() << "curl: " << error;
    m_said = out ? out->output : error;
    return out && !out->exit.bySignal ? out->exit.code : -1;
  }
  // What curl said at the last upload.
  const std::string& CurlSaid() const { return m_said; }

 private:
  pid_t SpawnServer() const {
    const std::vector<std::string> arguments = {
        kVsftpd, Path("etc/lx4000-vsftpd.conf").string(), "-olisten=YES", "-olisten_ipv6=NO",
        "-olisten_address=127.0.0.1", "-olisten_port=" + std::to_string(m_port),
        "-osecure_chroot_dir=" + Path("empty").string()};
    const pid_t child = ::fork();
    if (child != 0) {
      if (child > 0) ::setpgid(child, child);
      return child;
    }
    // This process stays as vsftpd's parent and reaps what its sessions leave (a session's
    // helper that outlives it ends with 1); vsftpd and its sessions share its process group,
    // to be ended together.
    ::setpgid(0, 0);
    bool ready = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                 ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    for (const char* file : {"passwd", "shadow", "group", "pam.d"}) {
      const std::string own = Path(std::string("etc/") + file);
      ready = ready && ::mount(own.c_str(), (std::string("/etc/") + file).c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    if (!ready) ::_exit(127);
    if (::fork() == 0) {
      std::vector<char*> argv;
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(kVsftpd, argv.data());
      ::_exit(127);
    }
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    ::_exit(0);
  }
  bool Listening() const { return m_server > 0 && Answers(); }
  // Ends vsftpd once the sessions of the connections made have ended (vsftpd is then the only
  // process below the reaper).
  void StopServer() {
    if (m_server <= 0) return;
    for (int wait = 0; wait < 100 && Below(m_server).size() > 1; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-m_server, SIGKILL);
    ::waitpid(m_server, nullptr, 0);
    m_server = -1;
  }
  // The processes below `pid`, each once.
  static std::vector<pid_t> Below(pid_t pid) {
    std::vector<pid_t> found;
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    for (pid_t child = 0; children >> child;) {
      found.push_back(child);
      const std::vector<pid_t> deeper = Below(child);
      found.insert(found.end(), deeper.begin(), deeper.end());
    }
    return found;
  }
  static int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0;
    ::close(s);
    return bound ? ntohs(a.sin_port) : 0;
  }
  bool Answers() const {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(m_port));
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return connected;
  }

  pid_t m_server = -1;
  int m_port = 0;
  std::string m_said;
};

TEST_F(FtpUpload, OnlyALoginOfTheUploadGroupUploadsAndTheServicesAccountTakesWhatItUploaded) {
  ASSERT_TRUE(RunStep(CreateAccounts));
  ASSERT_TRUE(RunStep(PrepareFtpFolder));
  AddLogin("lxuploader", 61001, kUploadGroup);
  AddLogin("lxother", 61002, "");
  StartServer();
  // Another local account with a password does not even log in (curl: 67, login denied).
  EXPECT_EQ(List("lxother"), 67) << CurlSaid();
  EXPECT_EQ(List("lxuploader"), 0) << CurlSaid();

  struct Case {
    const char* who;
    const char* login;
    const char* password;
    bool lands;
  };
  const Case cases[] = {
      {"anonymous", "", "", false},
      {"a login outside the upload group", "lxother", kPassword, false},
      {"a wrong password", "lxuploader", "not the password", false},
      {"a member of the upload group", "lxuploader", kPassword, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(k.who);
    const std::string name = "upload" + std::to_string(i) + ".tgz";
    const int code = Upload(k.login, k.password, name, std::string("from ") + k.who + "\n");
    const fs::path landed = Path(kUploads + name);
    EXPECT_EQ(code == 0, k.lands) << "curl exit code " << code << ": " << CurlSaid();
    ASSERT_EQ(fs::exists(fs::symlink_status(landed)), k.lands);
    if (!k.lands) continue;
    struct stat st {};
    ASSERT_EQ(::stat(landed.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 61001u);
    EXPECT_EQ(st.st_gid, GroupId(kUploadGroup)) << "uploads take the folder's group";
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const std::string expected = std::string("from ") + k.who + "\n";
    AsServicesAccount([&] {
      std::ostringstream text;
      text << std::ifstream(landed).rdbuf();
      return text.str() == expected && ::unlink(landed.c_str()) == 0;
    });
    EXPECT_FALSE(fs::exists(fs::symlink_status(landed))) << "the services account removes what it took";
  }
}

}  // namespace
}  // namespace lx::setup::test
