// Direct connections between two processes of the system, beside the bus: a socket in an
// owner-only folder, the peer's credentials checked on both ends, and on each end an sdbus-c++
// connection over that socket. sdbus-c++ opens connections only by address, as a client that
// authenticates to a bus and greets it: each end therefore opens its connection to a listening
// socket of its own, answers that greeting itself, and then puts the socket to the peer in place
// of the one it greeted through. Neither end authenticates to the other through D-Bus: the kernel
// names the peer (SO_PEERCRED), and the bus daemon confirms the unique name it claims.
// Internal to the bus layer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <sdbus-c++/IConnection.h>

namespace lx::bus {

// The owner-only folder of this user's direct sockets: beside the socket of the bus in use, else
// in XDG_RUNTIME_DIR, else in /tmp. Made on first use; empty when it cannot be made or is not safe
// (not a folder of this user with rights for nobody else).
std::string DirectLinkFolder();

// A socket to a peer of the same user, its greeting read.
struct PeerSocket {
  int fd = -1;
  pid_t pid = 0;
  std::string name;  // the unique bus name the peer claims
};

// Exchanges names on a connected socket: sends `ownName`, reads the peer's within `timeoutMs`.
// False when the peer is not of this user, sends no name or too long a one, or is too slow.
bool ExchangeNames(int fd, const std::string& ownName, int timeoutMs, PeerSocket& peer);

// Connects to the direct socket at `path` and exchanges names. fd -1 on failure.
PeerSocket ConnectDirect(const std::string& path, const std::string& ownName, int timeoutMs);

// An sdbus-c++ connection of this process over `fd` (taken over, closed on failure), greeted as
// `ownName`. Throws sdbus::Error when it cannot be made.
std::unique_ptr<sdbus::IConnection> ConnectionOverSocket(int fd, const std::string& ownName, int timeoutMs);

// The listening direct socket of a process, with the thread that accepts on it: each peer that
// sends its name is handed to `onPeer` (on that thread); the others are closed.
class DirectListener {
 public:
  using OnPeer = std::function<void(PeerSocket)>;
  // Throws sdbus::Error when the socket cannot be made.
  DirectListener(const std::string& ownName, OnPeer onPeer);
  ~DirectListener();  // stops accepting and removes the socket
  DirectListener(const DirectListener&) = delete;
  DirectListener& operator=(const DirectListener&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  void Accept();

  std::string m_ownName;
  OnPeer m_onPeer;
  std::string m_path;
  int m_fd = -1;
  int m_wakeFd = -1;
  std::thread m_thread;
};

}  // namespace lx::bus
