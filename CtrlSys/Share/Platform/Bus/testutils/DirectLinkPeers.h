// For tests of programs that use direct links: which processes are linked to a given process
// over the direct socket it offers, seen from outside both (the kernel's socket table of this
// network namespace, asked through sock_diag, and the processes' open files).
#pragma once

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lx::bus::testing {

struct UnixSocketEntry {
  std::uint8_t state = 0;  // TCP_LISTEN, TCP_ESTABLISHED, ... (the states Unix sockets share)
  std::string name;        // the bound path; an accepted socket has its listener's
  std::uint32_t peer = 0;  // the inode of the other end, 0 when none
};

// One socket of a sock_diag answer: its state, and the name and peer attributes asked for.
inline UnixSocketEntry ReadUnixSocketEntry(const nlmsghdr& header) {
  const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(&header));
  UnixSocketEntry entry;
  entry.state = message->udiag_state;
  int attributesLength = static_cast<int>(header.nlmsg_len - NLMSG_LENGTH(sizeof *message));
  for (auto* attribute = reinterpret_cast<const rtattr*>(message + 1); RTA_OK(attribute, attributesLength);
       attribute = RTA_NEXT(attribute, attributesLength)) {
    if (attribute->rta_type == UNIX_DIAG_NAME) {
      // The path as the kernel keeps it, without a trailing NUL.
      entry.name = std::string(static_cast<const char*>(RTA_DATA(attribute)), RTA_PAYLOAD(attribute)).c_str();
    } else if (attribute->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(attribute) >= sizeof entry.peer) {
      std::memcpy(&entry.peer, RTA_DATA(attribute), sizeof entry.peer);
    }
  }
  return entry;
}

// Every Unix socket of this network namespace by inode; nothing when sock_diag cannot be asked.
inline std::optional<std::map<std::uint32_t, UnixSocketEntry>> UnixSockets() {
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } query{};
  query.header.nlmsg_len = sizeof query;
  query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  query.request.sdiag_family = AF_UNIX;
  query.request.udiag_states = ~0U;
  query.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
  std::map<std::uint32_t, UnixSocketEntry> sockets;
  const bool sent = ::send(fd, &query, sizeof query, 0) == static_cast<ssize_t>(sizeof query);
  bool done = !sent;
  bool failed = !sent;
  std::vector<char> buffer(64 * 1024);
  while (!done) {
    const ssize_t length = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (length <= 0) {
      failed = true;
      break;
    }
    int left = static_cast<int>(length);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, left);
         header = NLMSG_NEXT(header, left)) {
      if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
        done = true;
        failed = header->nlmsg_type == NLMSG_ERROR;
        break;
      }
      const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
      sockets[message->udiag_ino] = ReadUnixSocketEntry(*header);
    }
  }
  ::close(fd);
  if (failed) return std::nullopt;
  return sockets;
}

// The socket inodes process `pid` holds open.
inline std::set<std::uint32_t> SocketInodesOf(pid_t pid) {
  std::set<std::uint32_t> inodes;
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(file.path(), unreadable).string();
    if (!unreadable && target.rfind("socket:[", 0) == 0) inodes.insert(static_cast<std::uint32_t>(std::stoul(target.substr(8))));
  }
  return inodes;
}

// The processes that hold the other end of a connection accepted on the direct socket that
// process `offerer` listens on ("<folder>/p<offerer's pid>"): the peers linked to it.
inline std::set<pid_t> DirectPeersOf(pid_t offerer) {
  std::set<pid_t> peers;
  const std::optional<std::map<std::uint32_t, UnixSocketEntry>> sockets = UnixSockets();
  if (!sockets) return peers;
  const std::set<std::uint32_t> own = SocketInodesOf(offerer);
  const std::string ownSuffix = "/p" + std::to_string(offerer);
  std::string listenPath;
  for (const std::uint32_t inode : own) {
    const auto found = sockets->find(inode);
    if (found == sockets->end() || found->second.state != TCP_LISTEN) continue;
    const std::string& name = found->second.name;
    if (name.size() > ownSuffix.size() && name.compare(name.size() - ownSuffix.size(), ownSuffix.size(), ownSuffix) == 0) {
      listenPath = name;
    }
  }
  if (listenPath.empty()) return peers;
  std::set<std::uint32_t> peerInodes;
  for (const std::uint32_t inode : own) {
    const auto found = sockets->find(inode);
    if (found != sockets->end() && found->second.state == TCP_ESTABLISHED && found->second.name == listenPath) {
      peerInodes.insert(found->second.peer);
    }
  }
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    if (pid == offerer) continue;
    for (const std::uint32_t inode : SocketInodesOf(pid)) {
      if (peerInodes.count(inode) != 0) peers.insert(pid);
    }
  }
  return peers;
}

}  // namespace lx::bus::testing
