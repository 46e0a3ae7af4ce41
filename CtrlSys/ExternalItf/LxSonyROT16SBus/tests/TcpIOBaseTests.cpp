/*
 * Checks the whole-count socket helpers of CTcpIOBase over a connected socket pair, and the texts
 * for their status codes. The tests act as the peer: it sends in portions, closes or stays silent,
 * and the returned status has to tell these cases apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "ExternalItf/LxSonyROT16SBus/TcpIOBase.h"
#include "ExternalItf/LxSonyROT16SBus/tests/SocketPair.h"

namespace lx::sbus {
namespace {

using test::SocketPair;

TEST(TcpIOBase, LengthsAndSocketsCheckedBeforeAnyWait) {
  char byte = 0;
  EXPECT_EQ(CTcpIOBase::ReadAll(-1, &byte, 0, 1), kIoOk);  // nothing asked: the socket is not looked at
  EXPECT_EQ(CTcpIOBase::ReadAll(-1, &byte, -1, 1), kIoBadParameter);
  EXPECT_EQ(CTcpIOBase::SendAll(-1, &byte, -5, 1), kIoBadParameter);
  EXPECT_EQ(CTcpIOBase::ReadAll(-1, &byte, 1, 1), kIoReadError);
  EXPECT_EQ(CTcpIOBase::SendAll(-1, &byte, 1, 1), kIoWriteError);
}

TEST(TcpIOBase, ReadsAWholeCountArrivingInPortions) {
  SocketPair pair;
  std::thread peer([&pair] {
    for (std::uint8_t part = 0; part < 4; ++part) {
      // Four portions of 100 bytes with gaps make one read of 400 impossible in a single receive;
      // the 3 in the last byte shows that the fourth portion was waited for.
      pair.PeerSends(std::vector<std::uint8_t>(100, part));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::uint8_t buffer[400] = {};
  EXPECT_EQ(CTcpIOBase::ReadAll(pair.local, buffer, 400, 0), kIoOk);  // 0: no time limit
  // The thread uses pair by reference, so it has to end before pair goes.
  peer.join();
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[399], 3);
}

TEST(TcpIOBase, PeerClosingOrSilentIsReported) {
  std::uint8_t buffer[4] = {};
  {
    SocketPair pair;
    pair.PeerSends({1, 2});
    pair.ClosePeer();
    EXPECT_EQ(CTcpIOBase::ReadAll(pair.local, buffer, 4, 1), kIoClosed);
    EXPECT_EQ(buffer[1], 2);  // what arrived before the close stays where it was read
  }
  {
    SocketPair pair;
    EXPECT_EQ(CTcpIOBase::ReadAll(pair.local, buffer, 1, 1), kIoTimedOut);
  }
}

TEST(TcpIOBase, SendingToAGonePeerIsClosedNotASignal) {
  SocketPair pair;
  pair.ClosePeer();
  const std::vector<std::uint8_t> block(65536, 0x55);
  std::uint32_t status = kIoOk;
  // A send may still succeed after the peer has closed, so blocks are sent until the status
  // changes; the limit of 64 ends the loop if it never does.
  for (int i = 0; i < 64 && status == kIoOk; ++i) status = CTcpIOBase::SendAll(pair.local, block.data(), 65536, 1);
  EXPECT_EQ(status, kIoClosed);
}

TEST(TcpIOBase, StatusTextsKnownAndRotatingForUnknownCodes) {
  EXPECT_STREQ(CTcpIOBase::StatusText(0), "No error");
  EXPECT_STREQ(CTcpIOBase::StatusText(10), "Bad message header");
  EXPECT_STREQ(CTcpIOBase::StatusText(41), "Too many threads");
  EXPECT_STREQ(CTcpIOBase::StatusText(42), "Unknown status 42");  // not a code of this service
  const char* first = CTcpIOBase::StatusText(99);
  EXPECT_STREQ(first, "Unknown status 99");
  const char* previous = first;
  // Codes 100 to 114 are fifteen texts, sixteen with 99, and each must leave the text of 99 alone.
  // A returned pointer therefore keeps its text only until sixteen further unknown codes have been
  // asked for.
  for (std::uint32_t code = 100; code < 115; ++code) {
    const char* text = CTcpIOBase::StatusText(code);
    EXPECT_NE(text, first);
    EXPECT_NE(text, previous);
    previous = text;
  }
  EXPECT_EQ(CTcpIOBase::StatusText(4294967295U), first);  // the seventeenth reuses the first buffer
  EXPECT_STREQ(first, "Unknown status 4294967295");
}

}  // namespace
}  // namespace lx::sbus
