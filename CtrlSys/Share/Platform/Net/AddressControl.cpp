/*
 * Adds or removes an IPv4 address with one rtnetlink request and turns the kernel's errno into an
 * AddressChange. Both directions go through ChangeAddress, which checks the capability, resolves
 * the adapter's index, opens a socket for this one request, builds the message and hands it to
 * Exchange. FromErrno then reads the result according to the direction. Nothing is kept between
 * calls, and the calling thread blocks while it waits for the acknowledgement.
 */
#include "Platform/Net/AddressControl.h"

#include <linux/capability.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace lx {

namespace {

constexpr int kReplyTimeoutSeconds = 2;

class NetlinkSocket {
 public:
  NetlinkSocket() : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
    if (m_fd < 0) return;
    // Limits each recv, so that a missing acknowledgement shows as EAGAIN, which Exchange reports
    // as ETIMEDOUT, instead of blocking for good.
    const timeval timeout{kReplyTimeoutSeconds, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~NetlinkSocket() {
    if (m_fd >= 0) ::close(m_fd);
  }
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;
  int Fd() const { return m_fd; }

 private:
  int m_fd;
};

struct AddressRequest {
  nlmsghdr header;
  ifaddrmsg message;
  // Room for what AddAttribute appends, which callers must stay within: two IPv4 addresses take 2
  // * 8 = 16 bytes.
  char attributes[64];
};

// Appends at the aligned end of the message and moves nlmsg_len past the new attribute, so
// nlmsg_len must already cover the header and the ifaddrmsg. With these at 16 + 8 = 24 bytes, the
// first address goes to offset 24 and makes the length 32, the second makes it 40.
void AddAttribute(AddressRequest& request, unsigned short type, const void* data, unsigned short length) {
  auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
  attribute->rta_type = type;
  attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(length));
  std::memcpy(RTA_DATA(attribute), data, length);
  request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
}

// The direction decides what some errors mean: EADDRNOTAVAIL is kNotFound when removing but
// kInvalid when adding.
AddressChange FromErrno(int error, bool adding) {
  switch (error) {
    case 0: return AddressChange::kDone;
    case EPERM:
    case EACCES: return AddressChange::kNotPermitted;
    case ENODEV: return AddressChange::kNoSuchAdapter;
    case EEXIST: return adding ? AddressChange::kAlreadyExists : AddressChange::kFailed;
    case EADDRNOTAVAIL:
    case ESRCH: return adding ? AddressChange::kInvalid : AddressChange::kNotFound;
    case EINVAL: return AddressChange::kInvalid;
    default: return AddressChange::kFailed;
  }
}

// Sends the request and reads the kernel's acknowledgement: the errno it carries (0 for done).
int Exchange(const NetlinkSocket& socket, AddressRequest& request) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(socket.Fd(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
    return errno;
  }
  alignas(nlmsghdr) char reply[4096];
  for (;;) {
    ssize_t length = ::recv(socket.Fd(), reply, sizeof reply, 0);
    if (length < 0) return errno == EINTR ? EINTR : (errno == EAGAIN ? ETIMEDOUT : errno);
    for (auto* header = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(header, static_cast<unsigned>(length));
         header = NLMSG_NEXT(header, length)) {
      if (header->nlmsg_seq != request.header.nlmsg_seq || header->nlmsg_type != NLMSG_ERROR) continue;
      if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return EPROTO;
      // An acknowledgement is an NLMSG_ERROR message too, with error 0. Failures come as negative
      // errno values, so -EEXIST is returned as EEXIST.
      return -static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
    }
  }
}

AddressChange ChangeAddress(bool adding, const std::string& adapter, std::uint32_t address, std::uint32_t netmask) {
  if (!HasNetAdminCapability()) return AddressChange::kNotPermitted;
  const unsigned index = ::if_nametoindex(adapter.c_str());
  if (index == 0) return AddressChange::kNoSuchAdapter;
  NetlinkSocket socket;
  if (socket.Fd() < 0) return AddressChange::kFailed;
  AddressRequest request{};
  request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
  request.header.nlmsg_type = adding ? RTM_NEWADDR : RTM_DELADDR;
  // NLM_F_ACK asks for an answer on success as well, which Exchange waits for. NLM_F_EXCL makes
  // adding an address that is already there fail with EEXIST, the source of kAlreadyExists.
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | (adding ? NLM_F_CREATE | NLM_F_EXCL : 0);
  request.header.nlmsg_seq = 1;
  request.message.ifa_family = AF_INET;
  request.message.ifa_prefixlen = static_cast<unsigned char>(std::popcount(netmask));
  request.message.ifa_index = index;
  AddAttribute(request, IFA_LOCAL, &address, sizeof address);
  AddAttribute(request, IFA_ADDRESS, &address, sizeof address);
  return FromErrno(Exchange(socket, request), adding);
}

}  // namespace

bool HasNetAdminCapability() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  // The capability sets are split into 32-bit words: CAP_NET_ADMIN is 12, so this tests bit 12 of
  // word 0.
  return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

AddressChange AddIpv4Address(const std::string& adapter, std::uint32_t address, std::uint32_t netmask) {
  return ChangeAddress(true, adapter, address, netmask);
}

AddressChange DeleteIpv4Address(const std::string& adapter, std::uint32_t address, std::uint32_t netmask) {
  return ChangeAddress(false, adapter, address, netmask);
}

const char* AddressChangeText(AddressChange result) {
  switch (result) {
    case AddressChange::kDone: return "done";
    case AddressChange::kNotPermitted: return "not permitted (no CAP_NET_ADMIN)";
    case AddressChange::kNoSuchAdapter: return "the adapter does not exist";
    case AddressChange::kAlreadyExists: return "the address exists already";
    case AddressChange::kNotFound: return "the adapter does not carry the address";
    case AddressChange::kInvalid: return "the address or mask is invalid";
    // Shares the text below with a value outside the enum; with no default case, the compiler can
    // warn of an enumerator left out.
    case AddressChange::kFailed: break;
  }
  return "failed";
}

}  // namespace lx
