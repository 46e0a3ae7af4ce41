// The controller-state UDP socket against raw datagrams on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "Platform/Sys/WinSockErrors.h"
#include "Utilities/Comm/LxepUDPSocket.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"

namespace {

const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

void SendDatagram(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = kLoopback;
  to.sin_port = htons(port);
  ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(fd);
}

TEST(LxepUdpSocket, DatagramsAreCheckedAgainstTheirLengthWord) {
  CLxepUDPSocketWin socket;
  LxepUdpResult result;
  ASSERT_TRUE(socket.Open(kLoopback, 0, result));
  const auto valid = lx::testing::LxepMessage(0x10, {});
  auto lying = lx::testing::LxepMessage(0x10, {1});
  lying[11] = 24;
  const auto oversize = lx::testing::LxepMessage(0x10, std::vector<std::uint32_t>(150, 7));  // 616 bytes
  const std::pair<std::vector<std::uint8_t>, LxepUdpResult> cases[] = {
      {std::vector<std::uint8_t>(valid.begin(), valid.begin() + 15), {3, 0}},
      {valid, {0, 0}},
      {lying, {3, 0}},
      {oversize, {3, 0}},
      {{}, {2, 0}},  // the peer's "nothing to answer": no socket error behind it
  };
  for (const auto& [datagram, expected] : cases) {
    SendDatagram(socket.GetLocalPort(), datagram);
    std::uint32_t buffer[128];
    socket.ReceiveMessage(buffer, 500, result);
    EXPECT_EQ(result, expected) << datagram.size();
    if (expected.code == 0) {
      EXPECT_EQ(buffer[2], 16u);  // host order after the receive
    }
  }
}

TEST(LxepUdpSocket, ShortTimeoutStillPollsOnce) {
  CLxepUDPSocketWin socket;
  LxepUdpResult result;
  ASSERT_TRUE(socket.Open(kLoopback, 0, result));
  std::uint32_t buffer[128];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(socket.ReceiveMessage(buffer, 3, result));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_EQ(result, (LxepUdpResult{2, WSAENOTSOCK}));
}

TEST(LxepUdpSocket, ReceiveOnANeverOpenedSocketReopensButFails) {
  CLxepUDPSocketWin socket;
  LxepUdpResult result;
  std::uint32_t buffer[128];
  EXPECT_FALSE(socket.ReceiveMessage(buffer, 10, result));
  EXPECT_EQ(result, (LxepUdpResult{2, WSAENOTSOCK}));
  EXPECT_TRUE(socket.IsOpen());
  EXPECT_NE(socket.GetLocalPort(), 0);
}

TEST(LxepUdpSocket, SendMessageConvertsInPlaceAndArrivesWithItsSender) {
  CLxepUDPSocketWin a, b;
  LxepUdpResult result;
  ASSERT_TRUE(a.Open(kLoopback, 0, result));
  ASSERT_TRUE(b.Open(kLoopback, 0, result));
  std::uint32_t message[5] = {14, 1, 20, 0x2000, 99};
  ASSERT_TRUE(a.SendMessage(kLoopback, b.GetLocalPort(), message, result));
  EXPECT_EQ(message[2], htonl(20));
  std::uint32_t buffer[128];
  std::uint32_t from = 0;
  std::uint16_t fromPort = 0;
  ASSERT_TRUE(b.ReceiveMessage(buffer, 500, result, from, fromPort));
  EXPECT_EQ(buffer[4], 99u);
  EXPECT_EQ(from, kLoopback);
  EXPECT_EQ(fromPort, a.GetLocalPort());
}

}  // namespace
