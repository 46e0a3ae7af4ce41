// The TCP client socket of a router plug-in that speaks to its router directly: a connect that
// gives up after a time-out (a call that connects holds the plug-in's lock, and a router that
// does not answer must not hold it longer), and sends that report a peer gone away as a failed
// send rather than as a signal to the process.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace lx::rtrprotocol {

// A connected socket to `address` (IPv4, network order) and `port`, or -1 with errno set
// (ETIMEDOUT when the time-out passed).
int ConnectTcp(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds timeout);
// Every byte, or false (errno set).
bool SendAll(int socket, std::span<const std::uint8_t> bytes);
// 1 readable, 0 nothing within `timeout`, -1 the wait failed (errno set).
int WaitReadable(int socket, std::chrono::milliseconds timeout);
// The address (network order) in dotted form.
std::string DottedAddress(std::uint32_t address);

}  // namespace lx::rtrprotocol
