// ES-Bus frames read from a scripted line (each read answered by the next piece of the script)
// and from a pseudo-terminal.
#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "EsBusFrame.h"
#include "Platform/Serial/testutils/PtyPair.h"
#include "Utilities/Comm/SerialComm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A line whose reads are scripted: each read takes what the next piece holds (an empty piece is
// a read that times out); the bytes written are kept.
class ScriptedLine : public lx::esbus::Line {
 public:
  explicit ScriptedLine(std::vector<Bytes> pieces) : m_pieces(pieces.begin(), pieces.end()) {}
  // Serves at most one piece per read; what does not fit in `count` stays at the front for the
  // next read. Once the script has run out, reads succeed with nothing, like a silent line.
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& received, std::uint32_t) override {
    ++reads;
    received = 0;
    if (m_pieces.empty()) return true;
    Bytes& piece = m_pieces.front();
    received = std::min(count, piece.size());
    std::copy(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(received), buffer);
    piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(received));
    if (piece.empty()) m_pieces.pop_front();
    return true;
  }
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    written.insert(written.end(), bytes, bytes + count);
    return true;
  }
  int reads = 0;
  Bytes written;

 private:
  std::deque<Bytes> m_pieces;
};

const Bytes kGood = {0x02, 0x03, 0x10, 0x20, 0x30, 0x9D};
const Bytes kBadChecksum = {0x02, 0x03, 0x10, 0x20, 0x30, 0x9E};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The checksum is right, so only the count of 254 can cause the refusal; the 257 bytes still fit
// in Frame.
Bytes Oversized() {
  Bytes frame{0x02, 254};
  frame.resize(2 + 254, 0x11);
  frame.push_back(lx::esbus::Checksum(std::span<const std::uint8_t>(frame.data() + 1, 255)));
  return frame;
}

// With a pause before the count, the frame is given up after its STX: 03, 10, 20, 30 and 9D each
// cost an attempt as stray bytes, and nothing is answered. The frame with a count of 0 has a right
// checksum (00) and is refused for its count alone.
TEST(EsBusFrame, ReadsFramesAndAcknowledgesEachWholeOne) {
  const struct {
    const char* what;
    std::vector<Bytes> pieces;
    bool read;
    Bytes answers;
  } cases[] = {
      {"a good frame", {kGood}, true, {0x04}},
      {"a bad checksum, then nothing", {kBadChecksum}, false, {0x05}},
      {"a bad checksum, then a good frame", {Concat({kBadChecksum, kGood})}, true, {0x05, 0x04}},
      {"an acknowledgement before the frame", {Concat({{0x04}, kGood})}, true, {0x04}},
      {"a frame in pieces", {{0x02}, {0x03}, {0x10}, {}, {}, {0x20, 0x30}, {}, {0x9D}}, true, {0x04}},
      {"a pause before the count", {{0x02}, {}, Bytes(kGood.begin() + 1, kGood.end())}, false, {}},
      {"nothing", {}, false, {}},
      {"a frame that stops", {{0x02, 0x03, 0x10}}, false, {}},
      {"a count past 253", {Oversized()}, false, {0x05}},
      {"a count of 0, then a good frame", {Concat({{0x02, 0x00, 0x00}, kGood})}, true, {0x05, 0x04}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLine line(c.pieces);
    lx::esbus::Frame frame{};
    EXPECT_EQ(lx::esbus::ReadFrame(line, frame, 10, 20), c.read);
    EXPECT_EQ(line.written, c.answers);
    if (c.read) {
      EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), kGood);
    }
  }
}

TEST(EsBusFrame, SpendsOneAttemptPerEmptyReadAndGetsOneBackPerPiece) {
  ScriptedLine idle({});
  lx::esbus::Frame frame{};
  EXPECT_FALSE(lx::esbus::ReadFrame(idle, frame, 10, 20));
  EXPECT_EQ(idle.reads, 10);
  // Nine silent reads, then a frame whose data come in five pieces with a silence between each
  // two: each piece gives back the attempt a silence takes.
  std::vector<Bytes> pieces(9);
  // The nine silences leave 1 attempt of 10. STX and count do not change it, 42 raises it to 2,
  // and from then on each silence lowers it to 1 and each piece raises it again, so it does not
  // reach 0. B7 is right, as 04+42+00+01+02 is 49 hex.
  pieces.insert(pieces.end(), {{0x02}, {0x04}, {0x42}, {}, {0x00}, {}, {0x01}, {}, {0x02}, {}, {0xB7}});
  ScriptedLine slow(pieces);
  EXPECT_TRUE(lx::esbus::ReadFrame(slow, frame, 10, 20));
}

// The last four bytes of each frame come in one read, which lifts 10 attempts to 11; the refusal
// goes back to 10 and takes 1. Ten refusals use up the budget, long before the 1000 frames do.
TEST(EsBusFrame, ALineOfDamagedFramesEndsTheRead) {
  ScriptedLine line(std::vector<Bytes>(1000, kBadChecksum));
  lx::esbus::Frame frame{};
  EXPECT_FALSE(lx::esbus::ReadFrame(line, frame, 10, 20));
  EXPECT_EQ(line.written, Bytes(10, 0x05)) << "one attempt a refused frame";
}

TEST(EsBusFrame, BuildsFramesWhoseBytesAddUpToZero) {
  EXPECT_EQ(lx::esbus::BuildFrame(Bytes{0x10, 0x20, 0x30}), kGood);
}

class PtyPort : public SerialComm {
 public:
  bool OpenPath(const std::string& path) { return OpenFullDevice(path, 1, 9600, 0, 8, ONESTOPBIT, NOPARITY, 6, 5, 1); }
};

TEST(EsBusFrame, ReadsAFrameFromASerialLine) {
  lx::testing::PtyPair pty;
  PtyPort port;
  ASSERT_TRUE(port.OpenPath(pty.SlavePath()));
  lx::esbus::SerialLine line(port);
  // The leading 04 has to be skipped as a byte that cannot start a frame, and the pause splits the
  // frame after its count.
  std::thread peer([&] {
    pty.Write({0x04, 0x02, 0x03});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pty.Write({0x10, 0x20, 0x30, 0x9D});
  });
  lx::esbus::Frame frame{};
  // EXPECT rather than ASSERT: returning from here would destroy the still joinable thread, which
  // ends the program.
  EXPECT_TRUE(lx::esbus::ReadFrame(line, frame, 10, 20));
  peer.join();
  EXPECT_EQ(pty.Read(1, 1000), Bytes{0x04});
  // SendFrame does not wait for an answer, so the other end need only read the six bytes.
  EXPECT_TRUE(lx::esbus::SendFrame(line, kGood));
  EXPECT_EQ(pty.Read(6, 1000), kGood);
}

}  // namespace
