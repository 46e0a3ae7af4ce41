// A scripted LXSP router on the master side of a pseudo-terminal pair: cuts the bytes the
// code under test writes into frames and answers each through a handler. The code under test
// opens Pty().SlavePath() as its serial device.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "Platform/Serial/testutils/PtyPair.h"

namespace lx::testing {

struct LxspFrameSeen {
  std::vector<std::uint8_t> bytes;
  std::chrono::steady_clock::time_point at;
};

// A reply frame from the router: receiver and sender swapped, the code, the data, checksum.
std::vector<std::uint8_t> LxspReplyTo(std::span<const std::uint8_t> request, std::uint8_t code,
                                      std::vector<std::uint8_t> data = {});

class FakeLxspRouter {
 public:
  using Writes = std::vector<std::vector<std::uint8_t>>;
  using Handler = std::function<Writes(const std::vector<std::uint8_t>& frame)>;

  explicit FakeLxspRouter(Handler handler);
  ~FakeLxspRouter();
  FakeLxspRouter(const FakeLxspRouter&) = delete;
  FakeLxspRouter& operator=(const FakeLxspRouter&) = delete;

  PtyPair& Pty() { return m_pty; }
  std::vector<LxspFrameSeen> Frames() const;

 private:
  void Run();

  PtyPair m_pty;
  Handler m_handler;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::vector<LxspFrameSeen> m_frames;
  std::thread m_thread;
};

}  // namespace lx::testing
