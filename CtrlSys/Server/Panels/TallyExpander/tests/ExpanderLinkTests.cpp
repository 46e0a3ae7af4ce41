// The connection to a tally expander against plain sockets on loopback: a stop ends a connection
// attempt, a device that sends faster than it is read loses nothing, frames sent from several
// threads at once arrive whole.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ExpanderLink.h"

namespace lx::panel::tallyexp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A listening socket on a free loopback port; `backlog` 0 takes one connection into its queue.
class Listener {
 public:
  explicit Listener(int backlog = 4) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_fd, backlog) != 0) {
      throw std::runtime_error("the listener could not be set up");
    }
    socklen_t length = sizeof address;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
  }
  ~Listener() { close(m_fd); }
  std::uint16_t Port() const { return m_port; }
  int Accept() const { return accept(m_fd, nullptr, nullptr); }

 private:
  int m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t m_port = 0;
};

// Reads from the link until the device's end is reported (20 s at most); what came before it.
std::string ReadToTheEnd(CExpanderLink& link, bool* ended) {
  std::string all;
  std::string bytes;
  const auto deadline = Clock::now() + 20s;
  *ended = false;
  while (!*ended && Clock::now() < deadline) {
    switch (link.Read(&bytes)) {
      case CExpanderLink::ReadResult::kData:
        all += bytes;
        break;
      case CExpanderLink::ReadResult::kNoData:
        std::this_thread::sleep_for(1ms);  // the expander's thread pauses between reads the same way
        break;
      case CExpanderLink::ReadResult::kClosed:
        *ended = true;
        break;
    }
  }
  return all;
}

TEST(ExpanderLink, AConnectionAttemptEndsAtOnceOnAStopRequest) {
  // A listener whose queue is full drops further connection requests: the attempt would wait
  // its whole time-out.
  Listener listener(0);
  const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(listener.Port());
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);

  CExpanderLink link(nullptr, htonl(INADDR_LOOPBACK), listener.Port());
  lx::Event stop(true);
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(200ms);  // the attempt is under way by then
    stop.Set();
  });
  const auto started = Clock::now();
  EXPECT_FALSE(link.Connect(30000, stop));
  EXPECT_LT(Clock::now() - started, 10s) << "the attempt outlived the stop request";
  EXPECT_FALSE(link.IsConnected());
  stopper.join();
  close(filler);
}

// A link connected to a device socket of the test's.
class ConnectedExpanderLink : public ::testing::Test {
 protected:
  void SetUp() override {
    lx::Event stop(true);
    ASSERT_TRUE(m_link.Connect(5000, stop));
    m_device = m_listener.Accept();
    ASSERT_GE(m_device, 0);
  }
  void TearDown() override {
    if (m_device >= 0) close(m_device);
  }

  Listener m_listener;
  CExpanderLink m_link{nullptr, htonl(INADDR_LOOPBACK), m_listener.Port()};
  int m_device = -1;
};

TEST_F(ConnectedExpanderLink, WhatADeviceSendsFasterThanItIsReadArrivesWholeAndInOrderBeforeItsEnd) {
  std::string sent(8 * CExpanderLink::kInputLimit, '\0');  // far past the bound the device is held back at
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 23);
  std::thread writer([&] {
    for (std::size_t done = 0; done < sent.size();) {
      const ssize_t n = write(m_device, sent.data() + done, sent.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(std::exchange(m_device, -1));
  });
  std::this_thread::sleep_for(300ms);  // the device fills the link's input before the first read
  bool ended = false;
  const std::string received = ReadToTheEnd(m_link, &ended);
  writer.join();
  EXPECT_TRUE(ended) << "the device's end was not reported";
  EXPECT_EQ(received.size(), sent.size());
  EXPECT_TRUE(received == sent) << "bytes lost or out of order";
  EXPECT_FALSE(m_link.IsConnected());
}

TEST_F(ConnectedExpanderLink, FramesSentFromSeveralThreadsAtOnceArriveWhole) {
  constexpr int kThreads = 4;
  constexpr int kFrames = 500;
  const std::string body(200, 'x');
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kFrames; ++i) EXPECT_TRUE(m_link.Send("<" + std::to_string(t) + body + ">"));
    });
  }
  for (std::thread& sender : senders) sender.join();
  const std::size_t frameBytes = body.size() + 3;
  std::string received;
  char buffer[4096];
  while (received.size() < kThreads * kFrames * frameBytes) {
    const ssize_t n = read(m_device, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ASSERT_EQ(received.size(), kThreads * kFrames * frameBytes);
  for (std::size_t at = 0; at < received.size(); at += frameBytes) {
    const std::string frame = received.substr(at, frameBytes);
    ASSERT_TRUE(frame.front() == '<' && frame.back() == '>' && frame.substr(2, body.size()) == body)
        << "a frame cut at byte " << at;
  }
}

}  // namespace
}  // namespace lx::panel::tallyexp
