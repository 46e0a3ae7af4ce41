/*
 * Opens a raw pseudo-terminal pair and moves bytes through its master side, waiting in poll when
 * nothing can move. Write and Read rely on the non-blocking mode that the constructor gives the
 * master: each tries the transfer first and polls only when it gets nowhere. The slave descriptor
 * stays open until destruction, whether or not the master has been closed before.
 */
#include "Platform/Serial/testutils/PtyPair.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace lx::testing {

PtyPair::PtyPair() {
  char name[256] = {};
  termios raw{};
  // Raw mode keeps the line discipline from echoing bytes, translating them or holding them back
  // until a newline.
  cfmakeraw(&raw);
  if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
    throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  slavePath_ = name;
}

PtyPair::~PtyPair() {
  CloseMaster();
  close(slave_);
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  // The -1 keeps a second call, such as the destructor's, from closing a number that may by then
  // belong to another file.
  master_ = -1;
}

void PtyPair::Write(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::runtime_error(std::string("pty write failed: ") + std::strerror(errno));
    } else {
      // A full buffer or an interrupted call only delays the write: up to 100 ms for room, then
      // another try.
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 100);
    }
  }
}

std::vector<std::uint8_t> PtyPair::Read(std::size_t maxBytes, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<std::uint8_t> bytes(maxBytes);
  std::size_t got = 0;
  while (got < maxBytes) {
    const ssize_t n = read(master_, bytes.data() + got, maxBytes - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    // Rounded up, so that 0.4 ms left still gives a 1 ms poll. With timeoutMs 0 the read above has
    // run once before the loop ends here.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left));
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace lx::testing
