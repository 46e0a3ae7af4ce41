/*
 * Reads the pseudo-terminal on its own thread, cuts the bytes into frames, records each under the
 * lock and writes back what the handler returns.
 */
#include "Utilities/Comm/testutils/FakeLxspRouter.h"

#include "Utilities/Comm/SerialCommLxsp.h"

namespace lx::testing {

std::vector<std::uint8_t> LxspReplyTo(std::span<const std::uint8_t> request, std::uint8_t code,
                                      std::vector<std::uint8_t> data) {
  // Bytes 1-2 and 3-4 trade places, so `request` must hold at least five bytes.
  return lx::lxsp::MakeFrame({request[3], request[4], request[1], request[2]}, code, data);
}

FakeLxspRouter::FakeLxspRouter(Handler handler) : m_handler(std::move(handler)) {
  m_thread = std::thread([this] { Run(); });
}

FakeLxspRouter::~FakeLxspRouter() {
  m_stop = true;
  m_thread.join();
}

std::vector<LxspFrameSeen> FakeLxspRouter::Frames() const {
  std::lock_guard lock(m_mutex);
  return m_frames;
}

void FakeLxspRouter::Run() {
  std::vector<std::uint8_t> pending;
  while (!m_stop) {
    const auto bytes = m_pty.Read(512, 10);
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    for (;;) {
      // Skip to a start byte, then wait for the whole frame its length byte announces.
      while (!pending.empty() && pending[0] != lx::lxsp::kStart) pending.erase(pending.begin());
      // The length byte sits at index 5, hence the first test; a length of 3 waits for 7 + 3 = 10
      // bytes.
      if (pending.size() < 6 || pending.size() < 7u + pending[5]) break;
      std::vector<std::uint8_t> frame(pending.begin(), pending.begin() + 7 + pending[5]);
      pending.erase(pending.begin(), pending.begin() + 7 + pending[5]);
      {
        std::lock_guard lock(m_mutex);
        // Recorded before the handler runs, so whoever has seen a reply also finds its frame in
        // Frames().
        m_frames.push_back({frame, std::chrono::steady_clock::now()});
      }
      bool first = true;
      for (const auto& write : m_handler(frame)) {
        if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        first = false;
        m_pty.Write(write);
      }
    }
  }
}

}  // namespace lx::testing
