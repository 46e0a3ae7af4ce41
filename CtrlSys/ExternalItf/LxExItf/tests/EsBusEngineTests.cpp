// The engine's three threads over a line in memory: each write of a frame waits for an
// acknowledgement that comes after it (one that came before answers nothing), a frame never
// acknowledged is written three times, a command whose handling throws does not stop the
// engine, and a controller that may not serve drops what it receives with the line's input.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "EsBusEngine.h"

namespace lx::esitf {
namespace {

using namespace std::chrono_literals;

class MemoryLine : public EsBusTransport {
 public:
  bool acknowledgeWrites = false;  // each write is answered with an ACK

  void Deliver(Received what, std::uint8_t keyword = 0) {
    std::lock_guard lock(m_lock);
    m_incoming.push_back({what, keyword});
    m_changed.notify_all();
  }
  // Waits until the receive thread has taken everything delivered and dealt with it: it has come
  // back to the line for more (an acknowledgement taken, but not yet handed to the sender, would
  // still answer the next write). The waits for what must come are long (they end as soon as it
  // came): a loaded machine can keep the engine's thread from running for seconds, and each write
  // waits up to the engine's acknowledgement time.
  bool Drained() {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, 10s, [this] { return m_incoming.empty() && m_receives > m_lastTakenOnReceive; });
  }
  bool WaitForWrites(std::size_t count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return m_writes >= count; });
  }
  std::size_t Writes() {
    std::lock_guard lock(m_lock);
    return m_writes;
  }
  int Clears() {
    std::lock_guard lock(m_lock);
    return m_clears;
  }

  Received Receive(lx::esbus::Frame& frame) override {
    std::unique_lock lock(m_lock);
    ++m_receives;
    m_changed.notify_all();
    if (!m_changed.wait_for(lock, 20ms, [this] { return !m_incoming.empty(); })) return Received::kNothing;
    const auto [what, keyword] = m_incoming.front();
    m_incoming.pop_front();
    m_lastTakenOnReceive = m_receives;
    m_changed.notify_all();
    frame = lx::esbus::Frame{};
    frame[0] = lx::esbus::kStx;
    frame[1] = 1;
    frame[2] = keyword;
    return what;
  }
  bool Send(const EsFrameRecord&) override {
    std::lock_guard lock(m_lock);
    ++m_writes;
    if (acknowledgeWrites) m_incoming.push_back({Received::kAck, 0});
    m_changed.notify_all();
    return true;
  }
  void ClearInput() override {
    std::lock_guard lock(m_lock);
    ++m_clears;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::pair<Received, std::uint8_t>> m_incoming;
  std::size_t m_writes = 0;
  int m_clears = 0;
  std::size_t m_receives = 0;            // calls of Receive begun
  std::size_t m_lastTakenOnReceive = 0;  // the call that took the last thing delivered
};

EsFrameRecord AFrame() {
  EsFrameRecord record;
  record.Append({0x02, 0x02, 0x40, 0x01, 0xBD});
  return record;
}

TEST(EsBusEngine, EachWriteWaitsForAnAcknowledgementThatComesAfterIt) {
  MemoryLine line;
  CEsBusEngine engine(line, nullptr);
  engine.Start([](const lx::esbus::Frame&) {}, {});
  // An acknowledgement with no frame out: it must not confirm the frame queued next.
  line.Deliver(EsBusTransport::Received::kAck);
  ASSERT_TRUE(line.Drained());
  engine.QueueFrame(AFrame());
  EXPECT_TRUE(line.WaitForWrites(3));
  EXPECT_FALSE(line.WaitForWrites(4, 400ms)) << "three writes, then the frame is dropped";
  // Acknowledged frames are written once each, in order.
  line.acknowledgeWrites = true;
  engine.QueueFrame(AFrame());
  engine.QueueFrame(AFrame());
  EXPECT_TRUE(line.WaitForWrites(5));
  EXPECT_FALSE(line.WaitForWrites(6, 400ms));
  engine.Stop();
}

TEST(EsBusEngine, ACommandThatThrowsIsDroppedAndTheNextOneIsServed) {
  MemoryLine line;
  CEsBusEngine engine(line, nullptr);
  std::mutex lock;
  std::condition_variable handled;
  std::vector<std::uint8_t> served;
  engine.Start(
      [&](const lx::esbus::Frame& frame) {
        if (frame[2] == 0x66) throw std::runtime_error("bad frame");
        std::lock_guard guard(lock);
        served.push_back(frame[2]);
        handled.notify_all();
      },
      {});
  line.Deliver(EsBusTransport::Received::kFrame, 0x66);
  line.Deliver(EsBusTransport::Received::kFrame, 0x42);
  std::unique_lock guard(lock);
  EXPECT_TRUE(handled.wait_for(guard, 3s, [&] { return !served.empty(); }));
  EXPECT_EQ(served, std::vector<std::uint8_t>{0x42});
  guard.unlock();
  engine.Stop();
}

TEST(EsBusEngine, AControllerThatMayNotServeDropsCommandsWithTheLinesInput) {
  MemoryLine line;
  CEsBusEngine engine(line, nullptr);
  std::atomic<int> handled{0};
  engine.Start([&](const lx::esbus::Frame&) { ++handled; }, [] { return false; });
  line.Deliver(EsBusTransport::Received::kFrame, 0x42);
  ASSERT_TRUE(line.Drained());
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (line.Clears() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(line.Clears(), 1);
  EXPECT_EQ(handled, 0);
  engine.Stop();
}

}  // namespace
}  // namespace lx::esitf
