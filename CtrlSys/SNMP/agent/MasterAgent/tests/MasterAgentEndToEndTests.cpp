// The master agent as a process, checked with the SNMP command-line tools: its users are made
// once and found in the store after a restart, follow the `Users` setting when it changes, a
// user writes its own row of usmUserTable and an administrator any row (but another's "own"
// key-change columns) and alone the access-control tables and new rows of the users' table,
// before and after a restart, a request captured before a restart does nothing after it, only
// the agents' own account reaches the AgentX socket, a master that cannot serve ends as failed
// saying why, an entry of another kind at one of its own files holds neither its start nor its
// stop, the agent's own traps name it as their enterprise, the store is read once, the community
// table shows the communities only to readers with privacy, its own tables take rows up to their
// limits, and snmpSetSerialNo takes turns.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <csignal>
#include <sstream>
#include <thread>

#include "Frame/NetSnmp.h"
#include "Frame/testutils/AgentTestTools.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/testutils/AsAccount.h"

namespace lx::snmp {
namespace {

using testing::AgentSite;

// The snmpCommunityTable of SNMP-COMMUNITY-MIB; its columns sit under .1 below this.
constexpr const char* kCommunityTable = ".1.3.6.1.6.3.18.1.1";

// An index of text as the tables put it: its length, then its bytes.
std::string TextIndex(const std::string& text) {
  // For "ab" this gives ".2.97.98". The bytes are taken as unsigned char so that one above 127
  // becomes 128 to 255 and not a negative sub-identifier.
  std::string index = "." + std::to_string(text.size());
  for (unsigned char c : text) index += "." + std::to_string(c);
  return index;
}

// The same text as an implied index: its bytes only.
std::string ImpliedIndex(const std::string& text) { return TextIndex(text).substr(TextIndex(text).find('.', 1)); }

// The dot added to the prefix keeps column ".1.2" from counting lines of ".1.20" too.
std::size_t Lines(const std::string& walk, const std::string& prefix) {
  std::istringstream lines(walk);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line);) count += line.starts_with(prefix + ".") ? 1 : 0;
  return count;
}

// SNMPv3 with authentication and privacy for `user` with its two pass phrases.
std::vector<std::string> V3User(const AgentSite& site, const std::string& user, const std::string& auth,
                                const std::string& priv) {
  // The target stays last: callers append a tool's command after it, replace it through back(), or
  // insert further options just before it.
  return {"-v3", "-u", user, "-l", "authPriv", "-a", "MD5", "-A", auth, "-x", "DES", "-X", priv, site.Target()};
}

// The settings' sub-key of one user.
std::string UserKey(const std::string& name, const std::string& auth, const std::string& priv) {
  // The leading line break closes whatever was written before, and the bracketed line opens a new
  // section. Values appended after this text would therefore belong to this user and not to the
  // agent's Config key.
  return "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config\\Users\\" + name +
         "]\n\"Authentication\"=\"MD5\"\n\"Privacy\"=\"DES\"\n\"AuthPassPhrase\"=\"" + auth +
         "\"\n\"PrivPassPhrase\"=\"" + priv + "\"\n";
}

// Address and port are stored in network byte order, as the socket calls expect. Port 0 is allowed
// and leaves the choice of a free port to bind().
sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A UDP relay on 127.0.0.1 in front of the agent that keeps every datagram a manager sent.
class CapturingRelay {
 public:
  // m_near faces the manager and m_far the agent. The thread is started last because Relay() uses
  // both sockets and the agent's address from its first round on.
  explicit CapturingRelay(std::uint16_t agentPort) : m_agent(Loopback(agentPort)) {
    m_near = ::socket(AF_INET, SOCK_DGRAM, 0);
    m_far = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = Loopback(0);
    ::bind(m_near, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // After binding to port 0 the kernel's choice is known only to the socket, so it is read back
    // here for Target().
    socklen_t length = sizeof address;
    ::getsockname(m_near, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Relay(); });
  }
  // The relay thread waits at most 50 ms in poll() before it looks at the flag again, so the join
  // is short. The sockets are closed after the join, since until then the thread may still be
  // using them.
  ~CapturingRelay() {
    m_stop = true;
    m_thread.join();
    ::close(m_near);
    ::close(m_far);
  }
  std::string Target() const { return "127.0.0.1:" + std::to_string(m_port); }
  // A copy made under the lock, so the caller can read it while the relay thread goes on adding
  // datagrams.
  std::vector<std::string> Sent() {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }

 private:
  void Relay() {
    // Holds the address of the last manager heard from, and answers go there. The relay therefore
    // fits one manager at a time, which is how the tools are run here, one after the other.
    sockaddr_in manager{};
    char buffer[65536];
    while (!m_stop) {
      pollfd fds[] = {{m_near, POLLIN, 0}, {m_far, POLLIN, 0}};
      // A timeout or an interrupted wait leads back to the loop's condition, which is where a stop
      // is noticed.
      if (::poll(fds, 2, 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        socklen_t length = sizeof manager;
        const ssize_t n = ::recvfrom(m_near, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&manager), &length);
        if (n <= 0) continue;
        {
          // The datagram is recorded before it is forwarded, so by the time a manager has its
          // answer the request that caused it is already in Sent(). The lock covers the append
          // alone, not the sending.
          std::lock_guard lock(m_mutex);
          m_sent.emplace_back(buffer, static_cast<std::size_t>(n));
        }
        ::sendto(m_far, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<const sockaddr*>(&m_agent), sizeof m_agent);
      }
      if (fds[1].revents & POLLIN) {
        // Answers go back to the manager unrecorded, so Sent() holds requests only and its last
        // entry is the last request.
        const ssize_t n = ::recv(m_far, buffer, sizeof buffer, 0);
        if (n > 0) ::sendto(m_near, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&manager), sizeof manager);
      }
    }
  }

  sockaddr_in m_agent;
  int m_near = -1, m_far = -1;
  std::uint16_t m_port = 0;
  // Set by the destructor's thread and read by the relay's, hence atomic.
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::string> m_sent;
  std::thread m_thread;
};

// The master's log file (the test launcher gives each test a folder of its own).
std::string MasterLog() {
  // Without the variable the log reads as empty, and a test looking for a line in it fails.
  const char* userLocal = std::getenv("LX_USERLOCAL_ROOT");
  return userLocal ? testing::ReadWholeFile(std::filesystem::path(userLocal) / "logs" / "LxMasterSNMP.log") : "";
}

// Sends one datagram to the agent and waits a moment for whatever it answers.
void SendAgain(std::uint16_t agentPort, const std::string& datagram) {
  // The datagram goes out unchanged, but from a new socket and so from another source port. An
  // answer is waited for up to a second and not read: callers judge the replay by the agent's
  // state afterwards.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in agent = Loopback(agentPort);
  ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&agent), sizeof agent);
  pollfd answer{fd, POLLIN, 0};
  ::poll(&answer, 1, 1000);
  ::close(fd);
}

// Every test begins with a master that already answers the site's default SNMPv3 access. Tests
// that change settings or files stop or restart it and then wait with Serves(), because a started
// process is not yet one that answers.
class MasterAgentEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    site.WriteSettings();
    master = site.Start("LxSNMPMasterAgent");
    ASSERT_TRUE(master);
    ASSERT_TRUE(Serves());
  }
  void TearDown() override {
    if (HasFailure()) site.PrintOutputs();
  }
  // Asks for sysDescr.0 until some answer comes. False means that this access got nothing until
  // WaitUntil() gave up, be it for a wrong key, an unknown user or an agent that is not up.
  bool Serves(const std::vector<std::string>& access) {
    return testing::WaitUntil([&] { return !site.Get(access, ".1.3.6.1.2.1.1.1.0").empty(); });
  }
  bool Serves() { return Serves(site.V3()); }
  // The old process is stopped before the new one starts, as both use the same port and store. A
  // failed ASSERT_TRUE leaves only this helper and not the test, so callers follow it with a check
  // of Serves().
  void Restart() {
    master->Stop(SIGTERM);
    master = site.Start("LxSNMPMasterAgent");
    ASSERT_TRUE(master);
  }

  AgentSite site;
  std::unique_ptr<ChildProcess> master;
};

TEST_F(MasterAgentEndToEnd, UsersAreMadeOnceAndFoundInTheStoreAfterARestart) {
  const char* users[] = {"unsecureUser", "MD5_Admin", "MD5DES_Admin", "MD5_User", "MD5DES_User"};
  // Told in the agent's log; its console keeps to what needs a look.
  const std::string firstStart = MasterLog();
  for (const char* user : users) {
    EXPECT_NE(firstStart.find(std::string("Added USM user entry for ") + user), std::string::npos) << user;
  }
  // Both lines may be in the log but not on the console, where they would bury messages that call
  // for action.
  EXPECT_EQ(site.Output("LxSNMPMasterAgent").find("USM user entry"), std::string::npos);
  EXPECT_EQ(site.Output("LxSNMPMasterAgent").find("Created directory"), std::string::npos);
  master->Stop(SIGTERM);
  master = site.Start("LxSNMPMasterAgent");
  ASSERT_TRUE(Serves()) << "the stored user answers";
  // The log grows across both starts, so cutting it at the length it had before leaves the lines
  // of the second start. Without the cut the "Added" lines of the first start would be found
  // again.
  const std::string restarted = MasterLog().substr(firstStart.size());
  for (const char* user : users) {
    EXPECT_NE(restarted.find(std::string("Found USM user entry for ") + user), std::string::npos) << user;
    EXPECT_EQ(restarted.find(std::string("Added USM user entry for ") + user), std::string::npos) << user;
  }
  EXPECT_EQ(testing::ReadWholeFile(site.Store() / "LxSNMPMasterAgent.conf").find("KT7WQZ_GLorbetVestaMank"), std::string::npos)
      << "the store keeps keys, never pass phrases";
}

TEST_F(MasterAgentEndToEnd, TheUsersSettingReplacesTheStoredUsers) {
  constexpr const char* kAuth = "NewAuthPhrase-1";
  constexpr const char* kPriv = "NewPrivPhrase-1";
  constexpr const char* kSysContact = ".1.3.6.1.2.1.1.4.0";
  // This user has to answer before the change; otherwise its refusal further down could come from
  // a wrong phrase in the test and would say nothing about the setting.
  ASSERT_TRUE(Serves({"-v3", "-u", "MD5_Admin", "-l", "authNoPriv", "-a", "MD5", "-A", "KT7_GLorbetVestaMank", site.Target()}));
  // Names two users: one of the agent's own with new phrases, and Operator, which belongs to no
  // group. The agent's other users are absent from the settings and are expected to go.
  site.WriteSettings(UserKey("MD5DES_Admin", kAuth, kPriv) + UserKey("Operator", kAuth, kPriv));
  Restart();
  const std::vector<std::string> admin = V3User(site, "MD5DES_Admin", kAuth, kPriv);
  ASSERT_TRUE(Serves(admin)) << "the new pass phrases open the agent";
  // The value doubles as a marker. The refused requests below try to write another one, and the
  // last read must still find this one.
  EXPECT_NE(site.Set(admin, {kSysContact, "s", "new phrases"}), "");
  // One access that must get neither a read nor a write through. Element 2 of the access is the
  // user's name, which the failure messages print.
  struct Refused {
    const char* what;
    std::vector<std::string> access;
  };
  const Refused refused[] = {
      {"old phrases", site.V3()},
      {"new authentication, old privacy", V3User(site, "MD5DES_Admin", kAuth, "KT7WQZ_GLorbetVestaSorb")},
      {"removed user", V3User(site, "MD5DES_User", "KT7WQZ_GLorbetPiloMank", "KT7WQZ_GLorbetPiloSorb")},
      {"removed user", {"-v3", "-u", "MD5_Admin", "-l", "authNoPriv", "-a", "MD5", "-A", "KT7_GLorbetVestaMank", site.Target()}},
      {"removed user", {"-v3", "-u", "unsecureUser", "-l", "noAuthNoPriv", site.Target()}},
      {"user without a group", V3User(site, "Operator", kAuth, kPriv)},
  };
  // The first round checks the agent right after the change, the second after one more start with
  // the same settings, where a removed user could come back from the store.
  for (int round = 0; round < 2; ++round) {
    for (const Refused& r : refused) {
      EXPECT_EQ(site.Get(r.access, ".1.3.6.1.2.1.1.1.0"), "") << r.what << " " << r.access[2];
      EXPECT_EQ(site.Set(r.access, {kSysContact, "s", "refused"}), "") << r.what << " " << r.access[2];
    }
    if (round == 1) break;
    Restart();  // the same settings again: the stored keys are found, nothing comes back
    ASSERT_TRUE(Serves(admin));
  }
  EXPECT_NE(site.Get(admin, kSysContact).find("new phrases"), std::string::npos);
  // The log covers the three starts of this test. The administrator is added at the first,
  // replaced at the second because its phrases changed, and found at the third because they did
  // not.
  const std::string output = MasterLog();
  EXPECT_NE(output.find("Removed USM user entry for MD5DES_User"), std::string::npos) << output;
  EXPECT_NE(output.find("Replaced USM user entry for MD5DES_Admin"), std::string::npos) << output;
  EXPECT_NE(output.find("Found USM user entry for MD5DES_Admin"), std::string::npos) << output;
  EXPECT_NE(MasterLog().find("USM user Operator left out"), std::string::npos) << MasterLog();
}

TEST_F(MasterAgentEndToEnd, AKeyChangedOverSnmpStaysUntilTheUsersSettingsChange) {
  constexpr const char* kPriv = "KT7WQZ_GLorbetVestaSorb";
  std::vector<std::string> passwd = site.V3();
  // The command follows the target. With no user named after the new phrase, the tool changes the
  // key of the requesting user itself, and -Ca limits the change to the authentication key, so the
  // privacy phrase stays valid.
  passwd.insert(passwd.end(), {"passwd", "-Ca", "KT7WQZ_GLorbetVestaMank", "ChangedOverSnmp-1"});
  ASSERT_NE(testing::SnmpTool("snmpusm", passwd), "");
  const std::vector<std::string> changed = V3User(site, "MD5DES_Admin", "ChangedOverSnmp-1", kPriv);
  ASSERT_TRUE(Serves(changed));
  Restart();
  ASSERT_TRUE(Serves(changed)) << "the settings did not change";
  // The phrase that the settings stand for must stay refused; if it worked, the restart would have
  // undone the change made over SNMP.
  EXPECT_EQ(site.Get(site.V3(), ".1.3.6.1.2.1.1.1.0"), "");

  // Only the authentication phrase differs from what the agent started with. That difference is
  // what lets the settings win over the key changed in between.
  site.WriteSettings(UserKey("MD5DES_Admin", "FromTheSettings-1", kPriv));
  Restart();
  ASSERT_TRUE(Serves(V3User(site, "MD5DES_Admin", "FromTheSettings-1", kPriv)));
  EXPECT_EQ(site.Get(changed, ".1.3.6.1.2.1.1.1.0"), "") << "the changed settings replace the key";
}

// `snmpusm passwd` for `target` with `access`: whether the tool says the key changed.
bool KeyChanged(std::vector<std::string> access, const std::string& which, const std::string& oldPhrase,
                const std::string& newPhrase, const std::string& target) {
  // The argument named which is -Ca for the authentication key or -Cx for the privacy key. The
  // user whose row is changed comes last and may be another one than the user in access.
  access.insert(access.end(), {"passwd", which, oldPhrase, newPhrase, target});
  return testing::SnmpTool("snmpusm", access).find("successfully changed") != std::string::npos;
}

TEST_F(MasterAgentEndToEnd, AUserChangesItsOwnKeysAndNoOtherUsers) {
  constexpr const char* kUserAuth = "KT7WQZ_GLorbetPiloMank";
  constexpr const char* kUserPriv = "KT7WQZ_GLorbetPiloSorb";
  const std::vector<std::string> user = V3User(site, "MD5DES_User", kUserAuth, kUserPriv);
  ASSERT_TRUE(Serves(user));
  // The old phrase is only a guess: a key change made with a wrong one still sets a key.
  EXPECT_FALSE(KeyChanged(user, "-Ca", "guessedOld123", "Whatever12345", "MD5DES_Admin"));
  EXPECT_FALSE(KeyChanged(user, "-Cx", "guessedOld123", "Whatever12345", "MD5DES_Admin"));
  EXPECT_FALSE(KeyChanged(user, "-Ca", "guessedOld123", "Whatever12345", "MD5_Admin"));
  // The tool's word alone would not prove that a key stayed, so both administrators must still get
  // in with their old phrases.
  EXPECT_NE(site.Get(site.V3(), ".1.3.6.1.2.1.1.1.0"), "") << "the administrator's keys are as they were";
  EXPECT_NE(site.Get({"-v3", "-u", "MD5_Admin", "-l", "authNoPriv", "-a", "MD5", "-A", "KT7_GLorbetVestaMank", site.Target()},
                     ".1.3.6.1.2.1.1.1.0"),
            "");

  // The order counts: once the authentication key is changed, the request that changes the privacy
  // key must already be signed with the new one, hence the second access built in between.
  EXPECT_TRUE(KeyChanged(user, "-Ca", kUserAuth, "OwnAuthChanged-1", "MD5DES_User"));
  const std::vector<std::string> ownAuth = V3User(site, "MD5DES_User", "OwnAuthChanged-1", kUserPriv);
  ASSERT_TRUE(Serves(ownAuth));
  EXPECT_TRUE(KeyChanged(ownAuth, "-Cx", kUserPriv, "OwnPrivChanged-1", "MD5DES_User"));
  EXPECT_TRUE(Serves(V3User(site, "MD5DES_User", "OwnAuthChanged-1", "OwnPrivChanged-1")));
}

// The engine's ID, as bytes ("" when it cannot be read).
std::string EngineId(const AgentSite& site) {
  // Reads snmpEngineID.0. Its bytes are part of every row index in usmUserTable and of every
  // localised key, so callers need them exactly.
  const std::string answer = site.Get(site.V3(), ".1.3.6.1.6.3.10.2.1.1.0");
  const std::size_t hexAt = answer.find("Hex-STRING:");
  if (hexAt == std::string::npos) return "";
  // 11 is the length of "Hex-STRING:". What follows is pairs of hexadecimal digits, so "80 00 1F"
  // is read as three numbers and becomes three bytes; the loop ends at the end of the answer or at
  // text that is no number.
  std::istringstream hex(answer.substr(hexAt + 11));
  std::string bytes;
  for (unsigned int byte = 0; hex >> std::hex >> byte;) bytes += static_cast<char>(byte);
  return bytes;
}

// A pass phrase's MD5 key, localised for `engine` as USM does for both keys of these users.
std::string LocalKey(const std::string& phrase, const std::string& engine) {
  u_char ku[SNMP_MAXBUF_SMALL], kul[SNMP_MAXBUF_SMALL];
  std::size_t kuLength = sizeof ku, kulLength = sizeof kul;
  // Two steps as in the User-based Security Model: the phrase is stretched to a key Ku, then Ku is
  // hashed with the engine's ID to Kul. The length variables go in as the buffers' sizes and come
  // out as the keys' lengths, so the second call must use kuLength. A phrase the library refuses
  // ends as an empty string.
  if (generate_Ku(usmHMACMD5AuthProtocol, USM_AUTH_PROTO_MD5_LEN, reinterpret_cast<const u_char*>(phrase.data()),
                  phrase.size(), ku, &kuLength) != SNMPERR_SUCCESS ||
      generate_kul(usmHMACMD5AuthProtocol, USM_AUTH_PROTO_MD5_LEN, reinterpret_cast<const u_char*>(engine.data()),
                   engine.size(), ku, kuLength, kul, &kulLength) != SNMPERR_SUCCESS) {
    return "";
  }
  return std::string(reinterpret_cast<char*>(kul), kulLength);
}

// A KeyChange value (hexadecimal) that turns `key` into itself: accepted, it changes nothing.
std::string KeepingKeyChange(std::string key) {
  u_char change[SNMP_MAXBUF_SMALL];
  std::size_t changeLength = sizeof change;
  // The library's function takes pointers to non-const bytes, which is why the key comes in by
  // value.
  auto* bytes = reinterpret_cast<u_char*>(key.data());
  // Old and new key are the same buffer, so the change leads from a key to itself. For a 16-byte
  // MD5 key the value has 32 bytes, a random half and a half computed from it, so the 64 digits
  // differ between calls while their effect does not.
  if (encode_keychange(usmHMACMD5AuthProtocol, USM_AUTH_PROTO_MD5_LEN, bytes, key.size(), bytes, key.size(), change,
                       &changeLength) != SNMPERR_SUCCESS) {
    return "";
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // High half first, so the byte 0xa3 becomes "a3".
  for (std::size_t i = 0; i < changeLength; ++i) hex += {kDigits[change[i] >> 4], kDigits[change[i] & 15]};
  return hex;
}

// A user with both pass phrases. It serves as the one who asks and as the owner of a row, whose
// keys are then derived from the same phrases.
struct UsmAccount {
  const char* name;
  const char* authPhrase;
  const char* privPhrase;
};
// Name and phrases must match the users the agent makes when the settings name none. With a wrong
// phrase a request would fail at authentication, and a refusal would say nothing about rights.
constexpr UsmAccount kAdministrator{"MD5DES_Admin", "KT7WQZ_GLorbetVestaMank", "KT7WQZ_GLorbetVestaSorb"};
constexpr UsmAccount kUser{"MD5DES_User", "KT7WQZ_GLorbetPiloMank", "KT7WQZ_GLorbetPiloSorb"};

// A SET of every writable column of usmUserTable on the row of `owner`, each with a value that
// changes nothing when accepted: whether each was accepted, by column ("4 6 7" ...).
std::string AcceptedUsmColumns(const AgentSite& site, const UsmAccount& requester, const UsmAccount& owner,
                               const std::string& engine) {
  // The entry's index is the engine's ID and the user's name, each with its length in front. For a
  // name of eleven letters the second part starts with ".11", followed by eleven numbers.
  constexpr const char* kEntry = ".1.3.6.1.6.3.15.1.2.2.1";
  const std::string row = TextIndex(engine) + TextIndex(owner.name);
  // The keys are those of the row's owner at the row's engine, not the requester's. Made from
  // anything else, an accepted change would replace the owner's key and lock that user out of the
  // following cases.
  const std::string authChange = KeepingKeyChange(LocalKey(owner.authPhrase, engine));
  const std::string privChange = KeepingKeyChange(LocalKey(owner.privPhrase, engine));
  struct Column {
    int column;
    const char* type;
    std::string value;
  };
  // Columns 6 and 9 change the keys of a row, 7 and 10 are their "own" counterparts meant for the
  // row's user. Each pair takes the same kind of value, so a difference in the answers comes from
  // who asks.
  const Column columns[] = {
      {4, "o", std::string(kEntry) + ".3" + row},  // cloneFrom: a row already made ignores it
      {5, "o", ".1.3.6.1.6.3.10.1.1.2"},           // usmHMACMD5AuthProtocol, as it is
      {6, "x", authChange},
      {7, "x", authChange},
      {8, "o", ".1.3.6.1.6.3.10.1.2.2"},  // usmDESPrivProtocol, as it is
      {9, "x", privChange},
      {10, "x", privChange},
      {11, "s", "probe"},
      {12, "i", "3"},  // nonVolatile, as it is
      {13, "i", "1"},  // active, as it is
  };
  const std::vector<std::string> access = V3User(site, requester.name, requester.authPhrase, requester.privPhrase);
  std::string accepted;
  // One request for each column: a SET is taken or refused as a whole, so a single refused column
  // would hide the others.
  for (const Column& c : columns) {
    const std::string object = std::string(kEntry) + "." + std::to_string(c.column) + row;
    if (site.Set(access, {object, c.type, c.value}) == "") continue;
    // Columns are joined in rising order with single blanks, so 6 and 7 accepted give "6 7", and
    // none gives an empty string. The expected texts in the test rely on this form.
    accepted += (accepted.empty() ? "" : " ") + std::to_string(c.column);
  }
  return accepted;
}

// Whether `access` makes the row of `name` in usmUserTable (at `engine` when given, else the
// agent's own; a clone of `cloneFrom` when given): the row has a status afterwards.
bool UserRowMade(const AgentSite& site, std::vector<std::string> access, const std::string& name,
                 const std::string& engine, const std::string& cloneFrom = "") {
  std::string engineHex;
  for (unsigned char c : engine) engineHex += {"0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 15]};
  // Another engine has to be named with -CE and its ID in hexadecimal. The option goes before the
  // last element, the target, while the command and its operands go after it.
  if (engine != EngineId(site)) access.insert(access.end() - 1, {"-CE", engineHex});
  access.insert(access.end(), {"create", name});
  if (!cloneFrom.empty()) access.push_back(cloneFrom);
  testing::SnmpTool("snmpusm", access);
  // The tool's output is not used. The status column, number 13, is read with the administrator's
  // access whoever made the request, so a user's lack of read rights cannot pass for a row that
  // was not made.
  return site.Get(site.V3(), ".1.3.6.1.6.3.15.1.2.2.1.13" + TextIndex(engine) + TextIndex(name)).find("INTEGER: ") !=
         std::string::npos;
}

TEST_F(MasterAgentEndToEnd, OnlyAnAdministratorChangesAnotherUsersRowAndNobodyAnothersOwnKeyColumns) {
  const std::string engine = EngineId(site);
  // Without the ID the row indexes below would name no row of this agent, and refusals would prove
  // nothing.
  ASSERT_FALSE(engine.empty());
  // A row of the user's name at another engine is another user's row.
  const std::string otherEngine = std::string("\x80\x00\x1f\x88\x04", 5) + "elsewhere";
  const std::vector<std::string> user = V3User(site, kUser.name, kUser.authPhrase, kUser.privPhrase);
  // Both refused attempts come before the administrator makes the second row: UserRowMade() just
  // looks for a status and would find one that was there already.
  EXPECT_FALSE(UserRowMade(site, user, "MadeByAUser", engine, kUser.name)) << "a user makes no new row";
  EXPECT_FALSE(UserRowMade(site, user, kUser.name, otherEngine)) << "nor one of its name at another engine";
  // This row has to exist before the cases run. Otherwise the user's refusals on it could come
  // from a missing row and not from missing rights.
  ASSERT_TRUE(UserRowMade(site, site.V3(), kUser.name, otherEngine)) << "an administrator does";
  // The accounts and engine IDs are held by reference; all of them outlive the array of cases.
  struct Case {
    const char* what;
    const UsmAccount& requester;
    const UsmAccount& owner;
    const std::string& engine;
    const char* accepted;
  };
  // The administrator's list on a user's row lacks 7 and 10, the own-key columns, and has both of
  // them on its own row. The user's own row gives the key columns and 11, but not the protocols,
  // storage type or status.
  const Case cases[] = {
      {"a user on the administrator's row", kUser, kAdministrator, engine, ""},
      {"a user on its own row (its write view)", kUser, kUser, engine, "6 7 9 10 11"},
      {"a user on a row of its name at another engine", kUser, kUser, otherEngine, ""},
      {"an administrator on a user's row (the own-key columns are the user's)", kAdministrator, kUser, engine,
       "4 5 6 8 9 11 12 13"},
      {"an administrator on its own row", kAdministrator, kAdministrator, engine, "4 5 6 7 8 9 10 11 12 13"},
  };
  for (const char* when : {"first start", "after a restart"}) {
    for (const Case& c : cases) {
      EXPECT_EQ(AcceptedUsmColumns(site, c.requester, c.owner, c.engine), c.accepted) << c.what << ", " << when;
      // The values written are meant to change nothing, so both accounts must still get in with
      // their old phrases after each case. It also keeps one damaged key from turning the
      // following cases into false refusals.
      for (const UsmAccount& account : {kAdministrator, kUser}) {
        EXPECT_TRUE(Serves(V3User(site, account.name, account.authPhrase, account.privPhrase)))
            << account.name << " keeps its keys after " << c.what << ", " << when;
      }
    }
    // The second pass runs on rows read back from the store, where the same rights must hold.
    Restart();
    ASSERT_TRUE(Serves());
  }
  // A key that is changed for real: the administrator's right over another user's keys.
  std::vector<std::string> passwd = site.V3();
  // Naming the user after the new phrase makes the administrator's request act on that row. The
  // old phrase given is the right one, since the new key is computed from the old.
  passwd.insert(passwd.end(), {"passwd", "-Ca", kUser.authPhrase, "ChangedByAdmin-1", kUser.name});
  ASSERT_NE(testing::SnmpTool("snmpusm", passwd), "");
  EXPECT_TRUE(Serves(V3User(site, kUser.name, "ChangedByAdmin-1", kUser.privPhrase)));
}

TEST_F(MasterAgentEndToEnd, OnlyAnAdministratorWritesTheAccessTables) {
  constexpr const char* kGroup = ".1.3.6.1.6.3.16.1.2.1";   // vacmSecurityToGroupEntry
  constexpr const char* kAccess = ".1.3.6.1.6.3.16.1.4.1";  // vacmAccessEntry
  constexpr const char* kView = ".1.3.6.1.6.3.16.1.5.2.1";  // vacmViewTreeFamilyEntry
  // Index of a group row: security model 3, which is the User-based Security Model, then the
  // user's name with its length.
  const std::string probeGroupRow = ".3" + TextIndex("probeUser");
  // Index of an access row: the group's name, an empty context prefix written as length 0,
  // security model 3, and level 3, which is authPriv.
  const std::string probeAccessRow = TextIndex("probeGroup") + ".0.3.3";
  // Index of a view row: the view's name, then the subtree as a length and its numbers, so
  // ".3.1.3.6" stands for the subtree .1.3.6.
  const std::string probeViewRow = TextIndex("probeView") + ".3.1.3.6";
  struct Column {
    const char* what;
    std::string object;
    const char* type;
    const char* value;
  };
  // Every writable column of the three tables, on rows an administrator made, then on the user's
  // own group row.
  const Column columns[] = {
      {"group name", kGroup + std::string(".3") + probeGroupRow, "s", "rcsUserAuthPrivGroup"},
      {"group storage", kGroup + std::string(".4") + probeGroupRow, "i", "3"},
      {"group status", kGroup + std::string(".5") + probeGroupRow, "i", "1"},
      {"access context match", kAccess + std::string(".4") + probeAccessRow, "i", "1"},
      {"access read view", kAccess + std::string(".5") + probeAccessRow, "s", "rcsView"},
      {"access write view", kAccess + std::string(".6") + probeAccessRow, "s", "rcsView"},
      {"access notify view", kAccess + std::string(".7") + probeAccessRow, "s", "rcsView"},
      {"access storage", kAccess + std::string(".8") + probeAccessRow, "i", "3"},
      {"access status", kAccess + std::string(".9") + probeAccessRow, "i", "1"},
      {"view mask", kView + std::string(".3") + probeViewRow, "x", "ff"},
      {"view type", kView + std::string(".4") + probeViewRow, "i", "1"},
      {"view storage", kView + std::string(".5") + probeViewRow, "i", "3"},
      {"view status", kView + std::string(".6") + probeViewRow, "i", "1"},
      {"the user's own group", kGroup + std::string(".3.3") + TextIndex(kUser.name), "s", "rcsAdminAuthPrivGroup"},
  };
  const std::vector<std::string> user = V3User(site, kUser.name, kUser.authPhrase, kUser.privPhrase);
  // Status 4 is createAndGo, which makes a row and activates it in one request. The group row
  // takes its group name in the same request; the other two are created by their status alone.
  const std::vector<std::string> creations[] = {
      {kGroup + std::string(".5") + probeGroupRow, "i", "4", kGroup + std::string(".3") + probeGroupRow, "s",
       "rcsUserAuthPrivGroup"},
      {kAccess + std::string(".9") + probeAccessRow, "i", "4"},
      {kView + std::string(".6") + probeViewRow, "i", "4"},
  };
  // The user tries first, while the row does not exist. After the administrator's request a
  // refusal could as well mean that the row is there already.
  for (const std::vector<std::string>& creation : creations) {
    EXPECT_EQ(site.Set(user, creation), "") << "a user creates no row: " << creation[0];
    ASSERT_NE(site.Set(site.V3(), creation), "") << "an administrator does: " << creation[0];
  }
  for (const char* when : {"first start", "after a restart"}) {
    for (const Column& c : columns) {
      // The user's attempt comes before the administrator's on each object, and it must be refused
      // although the row exists and the value fits.
      EXPECT_EQ(site.Set(user, {c.object, c.type, c.value}), "") << c.what << ", " << when;
      // The administrator's own group row is the last: it is set as it is.
      const char* value = &c == &columns[std::size(columns) - 1] ? "rcsUserAuthPrivGroup" : c.value;
      // The same object with a fitting value is accepted from the administrator, which shows that
      // the user was refused for its rights and not for a wrong type or index.
      EXPECT_NE(site.Set(site.V3(), {c.object, c.type, value}), "") << c.what << ", " << when;
    }
    // The probe rows have storage type 3, nonVolatile, so they come back from the store and the
    // second pass meets the same rows.
    Restart();
    ASSERT_TRUE(Serves());
  }
  // The last column tried to move the user into the administrators' group, and the administrator
  // then wrote the user's own group there. An answer now shows that the row is still whole.
  EXPECT_TRUE(Serves(user)) << "the user is in its own group still";
}

TEST_F(MasterAgentEndToEnd, TheFilesHoldingKeysAreReadByTheirOwnerAlone) {
  const char* files[] = {"LxSNMPMasterAgent.conf", "LxSNMPMasterAgent.users"};
  // The modes are loosened while no master runs, so it is the next start that has to tighten them.
  master->Stop(SIGTERM);
  for (const char* file : files) std::filesystem::permissions(site.Store() / file, std::filesystem::perms(0644));
  master = site.Start("LxSNMPMasterAgent");  // as after an older agent, which left them readable by all
  ASSERT_TRUE(master);
  ASSERT_TRUE(Serves());
  for (const char* file : files) {
    // Looks at the group's and the others' bits alone; the owner's bits are left open.
    const auto permissions = std::filesystem::status(site.Store() / file).permissions();
    EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << file;
  }
}

// The uid that Linux systems commonly give to "nobody"; it is used as the group's number as well.
constexpr uid_t kNobody = 65534;

// Whether `act` succeeds as the account "nobody" (in no group of the files'); also true when
// that account cannot be taken, so that no refusal is seen where none was tried.
bool AsNobody(const std::function<bool()>& act) {
  // A true from act becomes code 0 and a false becomes 1. Callers expect false, so counting
  // kNotTaken as true makes a test fail where the account could not be taken.
  const int code = lx::testing::RunAsAccount(kNobody, kNobody, [&] { return act() ? 0 : 1; }).code;
  return code == 0 || code == lx::testing::AsAccountResult::kNotTaken;
}

bool NobodyReads(const std::filesystem::path& file) {
  // Opening for reading is enough as a test, since the kernel checks the file's mode and the
  // folders above it at that point.
  return AsNobody([&] { return ::open(file.c_str(), O_RDONLY) >= 0; });
}

bool NobodyConnects(const std::filesystem::path& socketPath) {
  return AsNobody([&] {
    // Connecting to a socket in the file system needs search rights on its folders and write
    // rights on the socket, so one attempt tests both.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    return fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  });
}

TEST_F(MasterAgentEndToEnd, NoFileHoldingASecretIsReadByAnUnrelatedAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "reading as another account needs root";
  // The search further down goes by these texts, so they must not occur in files for any other
  // reason.
  const UsmAccount administrator{"MD5DES_Admin", "SecAdminAuth-7Q", "SecAdminPriv-7Q"};
  const UsmAccount user{"MD5DES_User", "SecUserAuth-7Q", "SecUserPriv-7Q"};
  const std::vector<std::string> secrets = {"SecV2Comm-7Q", "SecPubComm-7Q", administrator.authPhrase,
                                            administrator.privPhrase, user.authPhrase, user.privPhrase};
  master->Stop(SIGTERM);
  // The site's settings made anew through the registry, as the operators' tools write them, with
  // every secret the agents take.
  constexpr const char* kSettings = "SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config";
  // The ports are read before the settings file is removed: the site's target and trap port stay
  // as they were, and the new settings must lead the master back to them.
  std::vector<std::pair<std::string, DWORD>> ports;
  for (const char* name : {"ListeningPort", "TrapPort"}) {
    ports.emplace_back(name, RegistryKey::Open(HKEY_LOCAL_MACHINE, kSettings).ReadDword(name).value_or(0));
  }
  // With the old file gone, what it holds afterwards was put there through RegistryKey and not by
  // WriteSettings().
  std::filesystem::remove(site.Dir() / "HKLM.reg");
  const RegistryKey settings = RegistryKey::Create(HKEY_LOCAL_MACHINE, kSettings);
  for (const auto& [name, port] : ports) ASSERT_EQ(settings.WriteDword(name, port), ERROR_SUCCESS);
  ASSERT_EQ(settings.WriteString("ConfigFolder", site.Store().string()), ERROR_SUCCESS);
  ASSERT_EQ(settings.WriteString("v2Community", secrets[0]), ERROR_SUCCESS);
  ASSERT_EQ(settings.WriteString("PublicCommunity", secrets[1]), ERROR_SUCCESS);
  for (const UsmAccount& account : {administrator, user}) {
    const RegistryKey key = settings.CreateSubKey(std::string("Users\\") + account.name);
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"Authentication", "MD5"}, {"Privacy", "DES"},
                                      {"AuthPassPhrase", account.authPhrase}, {"PrivPassPhrase", account.privPhrase}}) {
      ASSERT_EQ(key.WriteString(name, value), ERROR_SUCCESS);
    }
  }
  master = site.Start("LxSNMPMasterAgent");
  ASSERT_TRUE(master);
  // The master must accept the new phrases first; otherwise the files searched below might not
  // hold anything made from them.
  ASSERT_TRUE(Serves(V3User(site, administrator.name, administrator.authPhrase, administrator.privPhrase)));
  master->Stop(SIGTERM);  // the store written out

  // Only the files' own modes decide: every folder of the tree may be passed through.
  const char* userLocal = std::getenv("LX_USERLOCAL_ROOT");
  // Two places are searched: the site's folder with settings and store, and the user-local root,
  // under which the master's log lies.
  std::vector<std::filesystem::path> trees = {site.Dir()};
  if (userLocal) trees.emplace_back(userLocal);
  std::vector<std::filesystem::path> holders;
  for (const std::filesystem::path& tree : trees) {
    std::filesystem::permissions(tree, std::filesystem::perms(0755));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree)) {
      // Opened as the walk meets it, before its entries are visited. A closed folder would hide an
      // open mode on a file inside, and the check below would pass for the wrong reason.
      if (entry.is_directory()) std::filesystem::permissions(entry.path(), std::filesystem::perms(0755));
      // Sockets and other special entries hold no text, and reading some of them could block.
      if (!entry.is_regular_file()) continue;
      const std::string text = testing::ReadWholeFile(entry.path());
      // The library's store and the users' record hold keys made from the pass phrases.
      const bool holdsKeys = entry.path() == site.Store() / "LxSNMPMasterAgent.conf" ||
                             entry.path() == site.Store() / "LxSNMPMasterAgent.users";
      // A file counts as a holder when it contains at least one secret as plain text. The two
      // files of keys are named outright because the phrases themselves do not appear there.
      if (holdsKeys || std::any_of(secrets.begin(), secrets.end(),
                                   [&](const std::string& s) { return text.find(s) != std::string::npos; })) {
        holders.push_back(entry.path());
      }
    }
  }
  // At least this file must be among the holders. With an empty list the loop below would check
  // nothing and still pass.
  ASSERT_NE(std::find(holders.begin(), holders.end(), site.Dir() / "HKLM.secrets.reg"), holders.end());
  for (const std::filesystem::path& file : holders) EXPECT_FALSE(NobodyReads(file)) << file;
}

// `agentxtrap` of a health-critical notification carrying `text` to the master's AgentX socket,
// as the account `uid` (this process's own when nothing): whether the tool says it was sent.
bool AgentXTrapSent(const AgentSite& site, const std::string& text, std::optional<uid_t> uid = std::nullopt) {
  // After the socket come the notification's OID and one object as OID, type and value. The
  // program's own path is the first element, since the vector is passed on as the whole command.
  std::vector<std::string> command = {"/usr/bin/agentxtrap", "-x", (site.Store() / "agentx" / "master").string(),
                                      ".1.3.6.1.4.1.32473.3.1.1.2.0.5", ".1.3.6.1.4.1.32473.3.1.1.1.1.1.3.0", "s", text};
  if (uid) {
    const std::string id = std::to_string(*uid);
    // Put in front, setpriv becomes the program that runs and starts agentxtrap under the other
    // ids, so command.front() below is right in both forms. The supplementary groups are cleared
    // too, as one of them could still open the socket.
    command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
  }
  const auto result = RunProgramForOutput(command.front(), command);
  // A program that could not be run, was ended by a signal or gave a code other than 0 counts as
  // not sent.
  return result && !result->exit.bySignal && result->exit.code == 0;
}

TEST_F(MasterAgentEndToEnd, OnlyTheAgentsAccountReachesTheAgentXSocket) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another account needs root";
  const std::filesystem::path folder = site.Store() / "agentx";
  master->Stop(SIGTERM);
  // Opened while the master is stopped, so the mode 0700 expected below must come from its next
  // start.
  std::filesystem::permissions(folder, std::filesystem::perms(0755));  // as a folder left open
  // Started before the master, so that the trap port is already listened on when notifications
  // arrive.
  testing::TrapReceiver receiver(site.Dir(), site.TrapPort());
  ASSERT_EQ(receiver.Error(), "");
  master = site.Start("LxSNMPMasterAgent");
  ASSERT_TRUE(master);
  ASSERT_TRUE(Serves());
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0700));
  EXPECT_FALSE(NobodyConnects(folder / "master")) << "another account connects";
  EXPECT_FALSE(AgentXTrapSent(site, "FORGED", kNobody)) << "another account notifies";
  // Sent after the forged one and by the same way. Once it is in the receiver's log, the forged
  // text's absence there means a refusal and not a receiver that got nothing.
  ASSERT_TRUE(AgentXTrapSent(site, "GENUINE")) << "the agents' own account does";
  EXPECT_TRUE(receiver.Holds("GENUINE"));
  EXPECT_EQ(testing::ReadWholeFile(site.Dir() / "traps.log").find("FORGED"), std::string::npos);
}

TEST_F(MasterAgentEndToEnd, ASetCapturedBeforeARestartDoesNothingAfterIt) {
  constexpr const char* kSysContact = ".1.3.6.1.2.1.1.4.0";
  constexpr const char* kEngineBoots = ".1.3.6.1.6.3.10.2.1.2.0";
  // The site is new, so its first start counts as 1. The captured request will carry this number.
  EXPECT_NE(site.Get(site.V3(), kEngineBoots).find("INTEGER: 1"), std::string::npos);
  // The target has the form host:port, and the relay and the replay need the port as a number.
  const std::uint16_t agentPort = static_cast<std::uint16_t>(std::stoi(site.Target().substr(site.Target().find(':') + 1)));
  std::string captured;
  {
    CapturingRelay relay(agentPort);
    std::vector<std::string> access = site.V3();
    // The target is the last element, so this sends the same user's request through the relay.
    access.back() = relay.Target();
    ASSERT_NE(site.Set(access, {kSysContact, "s", "captured"}), "");
    ASSERT_FALSE(relay.Sent().empty());
    captured = relay.Sent().back();  // the SET itself, after the engine discovery
  }
  // The contact gets another value after the capture. If the replay took effect, "captured" would
  // come back, which is what the reads below look for.
  ASSERT_NE(site.Set(site.V3(), {kSysContact, "s", "after"}), "");
  // The captured message names boot count 1. An engine that now counts 2 or 3 finds it outside its
  // time window, although its authentication is still right, because the keys have not changed.
  for (const char* boots : {"INTEGER: 2", "INTEGER: 3"}) {
    Restart();
    ASSERT_TRUE(Serves());
    EXPECT_NE(site.Get(site.V3(), kEngineBoots).find(boots), std::string::npos) << site.Get(site.V3(), kEngineBoots);
    SendAgain(agentPort, captured);
    EXPECT_NE(site.Get(site.V3(), kSysContact).find("\"after\""), std::string::npos) << site.Get(site.V3(), kSysContact);
  }
  EXPECT_EQ(testing::ReadWholeFile(site.Store() / "LxSNMPMasterAgent.boots"), "3\n");
}

TEST_F(MasterAgentEndToEnd, AnUpgradedStoreGoesOnFromTheCountTheLibraryKept) {
  constexpr const char* kEngineBoots = ".1.3.6.1.6.3.10.2.1.2.0";
  // Stopped before the files are edited, so the master cannot write its own state over them.
  master->Stop(SIGTERM);
  // As an agent that kept no count of its own left its store: the count in the library's file.
  const std::filesystem::path libraryStore = site.Store() / "LxSNMPMasterAgent.conf";
  std::string stored = testing::ReadWholeFile(libraryStore);
  const std::size_t line = stored.find("engineBoots ");
  ASSERT_NE(line, std::string::npos) << stored;
  // Replaces from the token up to the end of its line and leaves the line break, so the rest of
  // the store stays as the library wrote it.
  stored.replace(line, stored.find('\n', line) - line, "engineBoots 41");
  std::ofstream(libraryStore, std::ios::trunc) << stored;
  // The own file would win over the library's count as long as it exists.
  std::filesystem::remove(site.Store() / "LxSNMPMasterAgent.boots");
  // 42 shows that the library's 41 was taken over, and 43 that counting goes on from there at the
  // next start.
  for (const char* boots : {"INTEGER: 42", "INTEGER: 43"}) {
    master = site.Start("LxSNMPMasterAgent");
    ASSERT_TRUE(master);
    ASSERT_TRUE(Serves());
    EXPECT_NE(site.Get(site.V3(), kEngineBoots).find(boots), std::string::npos) << site.Get(site.V3(), kEngineBoots);
    master->Stop(SIGTERM);
  }
  EXPECT_EQ(testing::ReadWholeFile(site.Store() / "LxSNMPMasterAgent.boots"), "43\n");
}

// The master started with its standard error alone in `errors`.
std::unique_ptr<ChildProcess> StartMasterWithErrors(const std::filesystem::path& errors) {
  const char* bin = std::getenv("LX_BUILD_BIN");
  std::string error;
  // The shell gets the master's path as $0 and the file for its errors as $1, so neither needs
  // quoting inside the script. With exec the master takes the shell's place, and the exit code
  // seen by WaitFor() is its own.
  auto child = ChildProcess::Start("/bin/sh", {"-c", "exec \"$0\" 2>\"$1\" >/dev/null",
                                               std::string(bin ? bin : ".") + "/LxSNMPMasterAgent", errors.string()},
                                   &error);
  if (!child) std::printf("the master cannot be started: %s\n", error.c_str());
  return child;
}

TEST_F(MasterAgentEndToEnd, AMasterThatCannotServeEndsAsFailedAndSaysWhyOnItsStandardError) {
  master->Stop(SIGTERM);
  const std::filesystem::path agentx = site.Store() / "agentx", boots = site.Store() / "LxSNMPMasterAgent.boots";
  // The step plant makes the start impossible and undo takes it back; both tell whether they
  // worked. The cases share one store, so an undo left incomplete would spoil the next case.
  struct Case {
    const char* what;
    std::function<bool()> plant, undo;
    std::string said;  // on standard error, in the log too
  };
  const std::string uid = std::to_string(::geteuid());
  // The folder in the second case holds an entry on purpose: the test of other entry kinds expects
  // an empty folder in that place to be made a file again. Its undo expects two entries removed,
  // the folder and the one inside it.
  std::vector<Case> cases = {
      {"an AgentX folder others may write in",
       [&] { return ::chmod(agentx.c_str(), 0777) == 0; }, [&] { return ::chmod(agentx.c_str(), 0700) == 0; },
       agentx.string() + " belongs to uid " + uid + " with mode 0777"},
      {"a folder holding an entry where the boot count is kept",
       [&] { return std::filesystem::remove(boots) && std::filesystem::create_directories(boots / "held"); },
       [&] { return std::filesystem::remove_all(boots) == 2; }, boots.string() + " is a folder"},
  };
  // Giving a folder to another account takes root, so this case is added only then.
  if (::geteuid() == 0) {
    cases.push_back({"the AgentX folder of another account", [&] { return ::chown(agentx.c_str(), 65534, 65534) == 0; },
                     [&] { return ::chown(agentx.c_str(), 0, 0) == 0; }, agentx.string() + " belongs to uid 65534"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.plant());
    const std::filesystem::path errors = site.Dir() / "errors.txt";
    const auto failed = StartMasterWithErrors(errors);
    ASSERT_TRUE(failed);
    // The code must be 1 within 20 seconds. A master that went on running without its socket or
    // its count would fail here.
    EXPECT_EQ(failed->WaitFor(std::chrono::seconds(20)), 1) << "ends as failed, so that its service manager shows it";
    const std::string said = testing::ReadWholeFile(errors);
    // The reason is looked for on standard error and again in the log below, since the two are
    // written to different places.
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_NE(said.find("; stopping\n"), std::string::npos) << said;
    EXPECT_NE(MasterLog().find(c.said), std::string::npos) << MasterLog();
    EXPECT_EQ(site.Get(site.V3(), ".1.3.6.1.2.1.1.1.0"), "");
    ASSERT_TRUE(c.undo());
  }
  // The boot count's file was removed by the second case and not put back, so this start must also
  // manage without it.
  master = site.Start("LxSNMPMasterAgent");
  ASSERT_TRUE(master);
  EXPECT_TRUE(Serves()) << "the store as it was serves again";
}

// Makes an entry of one kind at `path`.
struct EntryKind {
  const char* name;  // as the agent's line names it
  // False when the entry could not be made, which ends the test before the master is started on an
  // unchanged store.
  std::function<bool(const std::filesystem::path& path)> plant;
};

TEST_F(MasterAgentEndToEnd, AnEntryOfAnotherKindAtAnOwnFileIsMadeAFileAgainAndHoldsNeitherStartNorStop) {
  constexpr const char* kEngineBoots = ".1.3.6.1.6.3.10.2.1.2.0";
  const std::filesystem::path elsewhere = site.Dir() / "elsewhere";
  // The target of the symbolic link looks like a valid count. Followed as the boots file, it would
  // lead to 1000 and not to the next number.
  std::ofstream(elsewhere) << "999\n";
  const EntryKind kinds[] = {
      {"a FIFO", [](const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
      {"a folder", [](const std::filesystem::path& p) { return std::filesystem::create_directory(p); }},
      {"a symbolic link", [&](const std::filesystem::path& p) { return ::symlink(elsewhere.c_str(), p.c_str()) == 0; }},
      {"a socket", testing::MakeSocketEntry},
  };
  master->Stop(SIGTERM);
  // Twelve starts follow one another on the same store, each on what the last one left, so damage
  // from one kind would show at the next.
  for (const char* file : {"LxSNMPMasterAgent.boots", "LxSNMPMasterAgent.users", "LxSNMPMasterAgent.conf"}) {
    for (const EntryKind& kind : kinds) {
      SCOPED_TRACE(std::string(kind.name) + " at " + file);
      const std::filesystem::path at = site.Store() / file;
      // The count of the last start: the next one goes on from it, whichever file was lost.
      const int lastBoot = std::stoi(testing::ReadWholeFile(site.Store() / "LxSNMPMasterAgent.boots"));
      ASSERT_TRUE(std::filesystem::remove(at));
      ASSERT_TRUE(kind.plant(at));
      master = site.Start("LxSNMPMasterAgent");
      ASSERT_TRUE(master);
      ASSERT_TRUE(Serves());
      EXPECT_NE(site.Get(site.V3(), kEngineBoots).find("INTEGER: " + std::to_string(lastBoot + 1)), std::string::npos)
          << site.Get(site.V3(), kEngineBoots);
      // The agent must name the path and the kind it found, in the words of kind.name.
      EXPECT_NE(MasterLog().find(at.string() + " was " + kind.name), std::string::npos) << MasterLog();
      // Opening a FIFO with nobody at its other end can block for good, so a store left as one
      // would show in the time the stop takes.
      const auto stopping = std::chrono::steady_clock::now();
      master->Stop(SIGTERM);
      EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(3)) << "the stop waits on nothing";
      // The status is taken without following links: a link that was left in place would otherwise
      // pass as the regular file it points to.
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(at))) << "made a file again";
    }
  }
  EXPECT_EQ(testing::ReadWholeFile(elsewhere), "999\n") << "nothing read or written through a link";
}

TEST_F(MasterAgentEndToEnd, ATrapIsLoggedAsSentOnlyOnceItsTransportTookIt) {
  // The fixture's master sent its first trap before this receiver existed, so the restart below is
  // what produces one to receive.
  testing::TrapReceiver receiver(site.Dir(), site.TrapPort());
  ASSERT_EQ(receiver.Error(), "");
  const std::string port = std::to_string(site.TrapPort());
  // The part that both log lines share. "Sent " or "Could not send " in front and the address
  // behind tell them apart.
  const std::string coldStart = "v1 trap, OID 1.3.6.1.6.3.1.1.5.1 Target: ";
  Restart();
  ASSERT_TRUE(Serves());
  EXPECT_TRUE(receiver.Holds("Cold Start Trap"));
  EXPECT_NE(MasterLog().find("Sent " + coldStart + "127.0.0.1/" + port), std::string::npos) << MasterLog();
  // A broadcast destination on a socket that may not broadcast: the transport refuses every
  // datagram, and nothing leaves this host.
  site.WriteSettings("\"TrapAddress\"=\"255.255.255.255\"\n");
  Restart();
  ASSERT_TRUE(Serves());
  // The line is waited for, as the failed sending may be logged after the agent has begun to
  // answer.
  EXPECT_TRUE(testing::WaitUntil([&] { return MasterLog().find("Could not send " + coldStart) != std::string::npos; }))
      << MasterLog();
  // The first part of the test left a "Sent" line with the loopback address, so the search
  // includes the destination.
  EXPECT_EQ(MasterLog().find("Sent " + coldStart + "255.255.255.255"), std::string::npos) << MasterLog();
}

TEST_F(MasterAgentEndToEnd, TheAgentsOwnTrapsNameTheAgentAsTheirEnterprise) {
  struct Case {
    const char* version;
    const char* coldStart;  // as the trap receiver shows it
    const char* authenticationFailure;
  };
  const Case cases[] = {
      {"v1", "TRAP, SNMP v1, community grovak\n\t.1.3.6.1.4.1.32473 Cold Start Trap (0)",
       "TRAP, SNMP v1, community grovak\n\t.1.3.6.1.4.1.32473 Authentication Failure Trap (0)"},
      {"v2c", ".1.3.6.1.6.3.1.1.5.1\t.1.3.6.1.6.3.1.1.4.3.0 = OID: .1.3.6.1.4.1.32473\n",
       ".1.3.6.1.6.3.1.1.5.5\t.1.3.6.1.6.3.1.1.4.3.0 = OID: .1.3.6.1.4.1.32473\n"},
  };
  // Each version has its own receiver and folder, so traps.log holds one version's traps. The
  // receiver goes at the end of the round and frees the port for the next.
  for (const Case& c : cases) {
    const std::filesystem::path dir = site.Dir() / c.version;
    std::filesystem::create_directory(dir);
    testing::TrapReceiver receiver(dir, site.TrapPort());
    ASSERT_EQ(receiver.Error(), "");
    site.WriteSettings(std::string("\"version\"=\"") + c.version + "\"\n");
    Restart();
    EXPECT_TRUE(receiver.Holds(c.coldStart)) << c.version << ":\n" << testing::ReadWholeFile(dir / "traps.log");
    ASSERT_TRUE(Serves());
    // Authentication failure traps are sent while this object is 1 (enabled), so it is set before
    // the failing request.
    ASSERT_NE(site.Set(site.V3(), {".1.3.6.1.2.1.11.30.0", "i", "1"}), "") << "snmpEnableAuthenTraps";
    // The unknown community must get no answer, and the attempt itself is what sets off the trap
    // checked next.
    EXPECT_EQ(site.Get(site.V2c("unknownCommunity"), ".1.3.6.1.2.1.1.1.0"), "");
    EXPECT_TRUE(receiver.Holds(c.authenticationFailure)) << c.version << ":\n" << testing::ReadWholeFile(dir / "traps.log");
    EXPECT_EQ(testing::ReadWholeFile(dir / "traps.log").find(".1.3.6.1.4.1.8072"), std::string::npos)
        << "the library's own enterprise";
  }
}

TEST_F(MasterAgentEndToEnd, TheStoreIsReadOnceAtEachStart) {
  // Gives the store a value set over SNMP, so the restart has more to read back than what the
  // first start wrote.
  ASSERT_NE(site.Set(site.V3(), {".1.3.6.1.2.1.1.4.0", "s", "stored"}), "");
  Restart();
  ASSERT_TRUE(Serves());
  const std::string output = site.Output("LxSNMPMasterAgent");
  EXPECT_EQ(output.find("buffer too small"), std::string::npos) << output;
  EXPECT_EQ(output.find("Duplicate"), std::string::npos) << output;
}

TEST_F(MasterAgentEndToEnd, SnmpSetSerialNoTakesTurnsAndGoesOnAfterARestart) {
  constexpr const char* kSetSerialNo = ".1.3.6.1.6.3.1.1.6.1.0";
  // 9 is the length of "INTEGER: ". Without a number in the answer the result is -1, a value the
  // object cannot have, and the check of first catches it.
  const auto value = [&]() -> long {
    const std::string answer = site.Get(site.V3(), kSetSerialNo);
    const std::size_t at = answer.find("INTEGER: ");
    return at == std::string::npos ? -1 : std::stol(answer.substr(at + 9));
  };
  // The object counts from 0 to 2147483647 and then begins at 0 again.
  const auto after = [](long v) { return v == 2147483647 ? 0 : v + 1; };
  const long first = value();
  ASSERT_GE(first, 0);
  // A SET is accepted only with the current value, and it moves the object on by one. If it held
  // 5, this request leaves 6, and the same request again is refused because 5 is no longer
  // current.
  EXPECT_NE(site.Set(site.V3(), {kSetSerialNo, "i", std::to_string(first)}), "") << "the value it has";
  EXPECT_EQ(value(), after(first));
  EXPECT_EQ(site.Set(site.V3(), {kSetSerialNo, "i", std::to_string(first)}), "") << "a turn taken already";
  EXPECT_EQ(site.Set(site.V3(), {kSetSerialNo, "s", "x"}), "");
  Restart();
  ASSERT_TRUE(Serves());
  // The start itself moves the value on by one: from 5 the SET led to 6 and the restart to 7. A
  // manager holding the value from before the restart can therefore not take a turn with it.
  EXPECT_EQ(value(), after(after(first))) << "one past the value it had";
  EXPECT_EQ(site.Output("LxSNMPMasterAgent").find("Unknown token"), std::string::npos) << site.Output("LxSNMPMasterAgent");
}

TEST_F(MasterAgentEndToEnd, CommunityTableShowsTheCommunitiesOnlyWithPrivacy) {
  const std::string walk = site.Walk(site.V3(), kCommunityTable);
  for (const char* community : {"tarnwig", "grovak"}) {
    const std::string row = TextIndex(community);
    // For each community the row shows its name, the security name equal to it, an empty context,
    // the tag "access", storage type 3 (nonVolatile) and status 1 (active).
    for (const std::string& line : {".2" + row + " = STRING: \"" + community + "\"",
                                    ".3" + row + " = STRING: \"" + community + "\"", ".5" + row + " = \"\"",
                                    ".6" + row + " = STRING: \"access\"", ".7" + row + " = INTEGER: 3",
                                    ".8" + row + " = INTEGER: 1"}) {
      EXPECT_NE(walk.find(std::string(kCommunityTable) + ".1" + line), std::string::npos) << line << "\n" << walk;
    }
  }
  // Exactly two names, so no further community is shown beside the expected ones.
  EXPECT_EQ(Lines(walk, std::string(kCommunityTable) + ".1.2"), 2u) << walk;
  // SNMPv2c sends everything in the clear, and the next access is authenticated but not encrypted;
  // both must find the table empty.
  EXPECT_EQ(Lines(site.Walk(site.V2c(), kCommunityTable), kCommunityTable), 0u);
  EXPECT_EQ(Lines(site.Walk({"-v3", "-u", "MD5_Admin", "-l", "authNoPriv", "-a", "MD5", "-A", "KT7_GLorbetVestaMank",
                             site.Target()},
                            kCommunityTable),
                  kCommunityTable),
            0u)
      << "answers without privacy leave the communities out";
  // Even the access that may read the names with privacy cannot write them.
  EXPECT_EQ(site.Set(site.V3(), {std::string(kCommunityTable) + ".1.2" + TextIndex("tarnwig"), "s", "other"}), "");
}

TEST_F(MasterAgentEndToEnd, OwnTablesTakeRowsUpToTheirLimits) {
  constexpr const char* kGroupStatus = ".1.3.6.1.6.3.16.1.2.1.5";
  constexpr const char* kParamsStatus = ".1.3.6.1.6.3.12.1.3.1.7";
  struct Case {
    const char* statusColumn;
    // A plain function pointer is enough because the lambdas capture nothing; kGroupStatus is a
    // constant and may be used without a capture.
    std::vector<std::string> (*row)(const std::string& name);  // the objects that create one row
    std::size_t limit;
  };
  // The group rows are made with status 4 (createAndGo) along with the name they need. The other
  // rows use 5 (createAndWait), since their remaining columns are not given. The limits count rows
  // that were there before the test as well.
  const Case cases[] = {
      {kGroupStatus,
       [](const std::string& name) {
         const std::string index = ".3" + TextIndex(name);
         return std::vector<std::string>{".1.3.6.1.6.3.16.1.2.1.3" + index, "s", "rcsView", kGroupStatus + index, "i", "4"};
       },
       30},
      {kParamsStatus,
       [](const std::string& name) { return std::vector<std::string>{kParamsStatus + ImpliedIndex(name), "i", "5"}; },
       50},
  };
  for (const Case& c : cases) {
    const auto rows = [&] { return Lines(site.Walk(site.V3(), c.statusColumn), c.statusColumn); };
    // Goes up with each name handed out and not back after a refused request, so "t0", "t1" and so
    // on are each used once and no request fails because its row exists.
    std::size_t next = 0;
    const auto creations = [&](std::size_t count) {
      std::vector<std::string> objects;
      for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::string> row = c.row("t" + std::to_string(next++));
        objects.insert(objects.end(), row.begin(), row.end());
      }
      return objects;
    };
    // There must be room for at least one row, or the steps below would ask for none.
    ASSERT_LT(rows(), c.limit) << c.statusColumn;
    while (rows() + 10 < c.limit) ASSERT_NE(site.Set(site.V3(), creations(10)), "") << c.statusColumn;
    // With a limit of 30 and 22 rows the filling loop has stopped, as 22 + 10 is not below 30.
    // This request asks for 9 rows and is refused; the next asks for 8 and fits, which also shows
    // that the refused one left no rows behind.
    EXPECT_EQ(site.Set(site.V3(), creations(c.limit - rows() + 1)), "") << "one row too many refuses the request";
    ASSERT_NE(site.Set(site.V3(), creations(c.limit - rows())), "") << "up to the limit";
    EXPECT_EQ(rows(), c.limit);
    // A full table must refuse a single new row, and the count is taken again to see that nothing
    // was added.
    EXPECT_EQ(site.Set(site.V3(), creations(1)), "") << c.statusColumn << " is full";
    EXPECT_EQ(rows(), c.limit);
  }
}

}  // namespace
}  // namespace lx::snmp
