// ICMP echo ("ping") of an IPv4 host with a time-out, as the system uses it to see whether a
// controller, database host or router answers before it connects.
//
// The echo goes out on an unprivileged ICMP datagram socket, which Linux allows to the groups in
// net.ipv4.ping_group_range, else on a raw ICMP socket, which needs CAP_NET_RAW. Some hosts and
// containers allow neither (the kernel's default range, "1 0", allows no group). There a caller
// about to connect connects without the echo (WorthConnecting below), and a dead host shows as a
// failed connection instead of a failed ping. The switch PingAlwaysAnswers makes the echo itself
// answer there, for a caller that asks PingIpv4: the REG_DWORD value "PingAlwaysAnswers" under
// HKEY_LOCAL_MACHINE\SOFTWARE\Quorvex\CTRLSYS\CONFIG (1: on), or the environment variable
// LX_PING_ALWAYS_ANSWERS, which wins over the registry when set ("0": off, anything else: on).
// The switch changes nothing where a socket could be opened.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace lx {

enum class PingResult {
  kAnswered,      // an echo reply came back in time (or the switch above stood in for one)
  kNoAnswer,      // no reply within the time-out, or the host is known to be unreachable
  kNotPermitted,  // neither kind of ICMP socket is allowed to this process, and the switch is off
  kFailed,        // the echo could not be sent for another reason
};

// Sends one echo without data (time-to-live 255) to the address, given in network byte order,
// and waits up to timeoutMs for its reply.
PingResult PingIpv4(std::uint32_t addressNetworkOrder, std::uint32_t timeoutMs);

// What an echo says to a caller that connects next: whether to go on and connect. True when the
// host answered, and when echoes are not permitted to this process, which tells nothing about
// the host (the connect, with a time-out of its own, finds out). `notice`, when given, is told
// kPingsNotPermittedNotice the first time in the process that a caller with a notice meets a
// refused echo, and never again: the host's rule, not the peer, is what it reports.
bool WorthConnecting(std::uint32_t addressNetworkOrder, std::uint32_t timeoutMs,
                     const std::function<void(const std::string&)>& notice = nullptr);
// The same rule, given the echo's result.
bool WorthConnecting(PingResult echo, const std::function<void(const std::string&)>& notice = nullptr);

inline constexpr const char* kPingsNotPermittedNotice =
    "Reachability pings (ICMP echo) are not permitted to this process on this host "
    "(net.ipv4.ping_group_range, CAP_NET_RAW): peers are connected to without them";

// Whether the switch above is on.
bool PingAlwaysAnswers();

}  // namespace lx
