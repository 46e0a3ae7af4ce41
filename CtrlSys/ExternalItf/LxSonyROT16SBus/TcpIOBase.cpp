#include "ExternalItf/LxSonyROT16SBus/TcpIOBase.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace lx::sbus {
namespace {

struct StatusEntry {
  std::uint32_t code;
  const char* text;
};

// The service never produces the two controller-activity codes that follow 41 in the system's
// full table, so they are not carried here.
constexpr StatusEntry kStatusTable[] = {
    {0, "No error"},
    {1, "Unspecified failure"},
    {2, "Timed out"},
    {3, "Closed"},
    {4, "Read error"},
    {5, "Write error"},
    {6, "OS error"},
    {7, "Buffer too small"},
    {8, "Not implemented"},
    {9, "Buffer is empty"},
    {10, "Bad message header"},
    {11, "Bad protocol ID"},
    {12, "Bad protocol version"},
    {13, "Unknown message type"},
    {14, "Bad parameter"},
    {15, "Write not allowed"},
    {16, "Bad hardware version"},
    {17, "Bad header size"},
    {18, "Unexpected sequence number"},
    {19, "Unexpected message type"},
    {20, "Ready"},
    {21, "Programming failed"},
    {22, "File error (size or format)"},
    {23, "Internal program error"},
    {24, "End of file"},
    {25, "Illegal state"},
    {26, "Illegal command"},
    {27, "Maximum retries"},
    {28, "FPGA TDO mismatch"},
    {29, "Device Not Available"},
    {30, "Device Not Open"},
    {31, "Not Initialized"},
    {32, "Not Found"},
    {33, "Out of Memory"},
    {34, "Bad Data Size"},
    {35, "Queue overflow"},
    {36, "Data overflow"},
    {37, "Can't open file"},
    {38, "Not Erased"},
    {39, "Hardware failure"},
    {40, "Can't start thread"},
    {41, "Too many threads"},
};

constexpr std::size_t kUnknownTextBuffers = 16;
constexpr std::size_t kUnknownTextSize = 32;
std::array<std::array<char, kUnknownTextSize>, kUnknownTextBuffers> g_unknownTexts{};
std::atomic<std::uint32_t> g_unknownTextCounter{0};

enum class Direction { kIn, kOut };

// Waits until the socket can move data in `direction`: kIoOk, kIoTimedOut, or `failure` when the
// wait fails or the socket reports an error. poll() rather than select(): a descriptor above
// FD_SETSIZE would overrun an fd_set.
std::uint32_t WaitReady(int socket, Direction direction, std::uint32_t timeoutSeconds, std::uint32_t failure) {
  pollfd entry{socket, static_cast<short>(direction == Direction::kIn ? POLLIN : POLLOUT), 0};
  const int timeoutMs = timeoutSeconds == 0 ? -1 : static_cast<int>(std::min<std::uint64_t>(timeoutSeconds * 1000ULL, 0x7FFFFFFF));
  int ready;
  do {
    ready = ::poll(&entry, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return failure;
  if (ready == 0) return kIoTimedOut;
  const short wanted = direction == Direction::kIn ? (POLLIN | POLLHUP) : POLLOUT;
  if ((entry.revents & wanted) == 0) return failure;  // only an error or an invalid descriptor
  return kIoOk;
}

// The loop shared by reading and sending: `transfer` moves at most n bytes at an offset and
// answers what recv() or send() answered.
template <typename Transfer>
std::uint32_t TransferAll(int socket, std::int32_t length, std::uint32_t timeoutSeconds, Direction direction,
                          std::uint32_t failure, Transfer transfer) {
  if (length < 0) return kIoBadParameter;
  std::size_t done = 0;
  const auto total = static_cast<std::size_t>(length);
  while (done < total) {
    if (socket < 0) return failure;
    if (const std::uint32_t status = WaitReady(socket, direction, timeoutSeconds, failure); status != kIoOk) {
      return status;
    }
    const std::size_t remaining = total - done;
    ssize_t moved;
    do {
      moved = transfer(done, remaining);
    } while (moved < 0 && errno == EINTR);
    if (moved < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (moved < 0 && direction == Direction::kOut && (errno == EPIPE || errno == ECONNRESET)) return kIoClosed;
    if (moved < 0) return failure;
    if (moved == 0) return kIoClosed;
    if (static_cast<std::size_t>(moved) > remaining) return kIoOsError;
    done += static_cast<std::size_t>(moved);
  }
  return kIoOk;
}

}  // namespace

std::uint32_t CTcpIOBase::ReadAll(int socket, void* buffer, std::int32_t length, std::uint32_t timeoutSeconds) {
  auto* bytes = static_cast<char*>(buffer);
  return TransferAll(socket, length, timeoutSeconds, Direction::kIn, kIoReadError,
                     [&](std::size_t at, std::size_t n) { return ::recv(socket, bytes + at, n, 0); });
}

std::uint32_t CTcpIOBase::SendAll(int socket, const void* buffer, std::int32_t length, std::uint32_t timeoutSeconds) {
  const auto* bytes = static_cast<const char*>(buffer);
  // MSG_NOSIGNAL: a peer that has gone is a status, not a SIGPIPE that ends the process.
  return TransferAll(socket, length, timeoutSeconds, Direction::kOut, kIoWriteError,
                     [&](std::size_t at, std::size_t n) { return ::send(socket, bytes + at, n, MSG_NOSIGNAL); });
}

const char* CTcpIOBase::StatusText(std::uint32_t code) {
  for (const StatusEntry& entry : kStatusTable) {
    if (entry.code == code) return entry.text;
  }
  const std::uint32_t slot = (g_unknownTextCounter.fetch_add(1) + 1) % kUnknownTextBuffers;
  std::array<char, kUnknownTextSize>& text = g_unknownTexts[slot];
  std::snprintf(text.data(), text.size(), "Unknown status %u", code);
  return text.data();
}

}  // namespace lx::sbus
