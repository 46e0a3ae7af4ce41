// ES-Bus frames read from a scripted line (each read answered by the next piece of the script)
// and from a pseudo-terminal, and the bridge's configuration file.
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <thread>

#include "EsBusFrame.h"
#include "PelltonBridgeConfig.h"
#include "Platform/Serial/testutils/PtyPair.h"
#include "Utilities/Comm/SerialComm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A line whose reads are scripted: each read takes what the next piece holds (an empty piece is
// a read that times out); the bytes written are kept.
class ScriptedLine : public lx::esbus::Line {
 public:
  explicit ScriptedLine(std::vector<Bytes> pieces) : m_pieces(pieces.begin(), pieces.end()) {}
  // One read never reaches into a second piece, and a piece longer than count leaves its rest for
  // the next read. An empty piece is used up by one read that receives nothing. Once the script is
  // at its end every read times out in the same way; the line never fails.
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

// Start byte, count 3, three data bytes and checksum. The sum runs from the count on, without the
// start byte: 0x03 + 0x10 + 0x20 + 0x30 is 0x63, and 0x9D brings it to 0x100, whose low byte is
// zero.
const Bytes kGood = {0x02, 0x03, 0x10, 0x20, 0x30, 0x9D};
const Bytes kBadChecksum = {0x02, 0x03, 0x10, 0x20, 0x30, 0x9E};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The checksum is correct, taken over the count and all 254 data bytes, so the count alone is the
// reason for refusing this frame.
Bytes Oversized() {
  Bytes frame{0x02, 254};
  frame.resize(2 + 254, 0x11);
  frame.push_back(lx::esbus::Checksum(std::span<const std::uint8_t>(frame.data() + 1, 255)));
  return frame;
}

// The answers are 0x04 for a frame accepted and 0x05 for one refused. After a refusal the reader
// goes on within the same call, which is why a bad frame followed by a good one gives both answers
// and still succeeds. A frame that breaks off gets no answer.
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLine line(c.pieces);
    lx::esbus::Frame frame{};
    EXPECT_EQ(lx::esbus::ReadFrame(line, frame, 10, 20), c.read);
    EXPECT_EQ(line.written, c.answers);
    if (c.read) {
      // Frame is a buffer larger than this message, so only its first six bytes are compared. Each
      // case that succeeds ends in kGood.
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
  // The nine silences before the start byte and the four between the data pieces make 13, more
  // than the ten attempts allowed, so the frame is read only if attempts are given back. Its
  // checksum fits: 0x04 + 0x42 + 0x00 + 0x01 + 0x02 is 0x49, and 0xB7 makes 0x100.
  pieces.insert(pieces.end(), {{0x02}, {0x04}, {0x42}, {}, {0x00}, {}, {0x01}, {}, {0x02}, {}, {0xB7}});
  ScriptedLine slow(pieces);
  EXPECT_TRUE(lx::esbus::ReadFrame(slow, frame, 10, 20));
}

TEST(EsBusFrame, BuildsFramesWhoseBytesAddUpToZero) {
  EXPECT_EQ(lx::esbus::BuildFrame(Bytes{0x10, 0x20, 0x30}), kGood);
}

class PtyPort : public SerialComm {
 public:
  bool OpenPath(const std::string& path) { return OpenFullDevice(path, 1, 9600, 0, 8, ONESTOPBIT, NOPARITY, 6, 5, 1); }
};

// The other end writes from its own thread while ReadFrame waits here. A stray 0x04 comes first
// and the frame is cut after its count, so the reader has to skip the one and bridge the pause in
// the other. The single 0x04 read back is the answer to the frame.
TEST(EsBusFrame, ReadsAFrameFromASerialLine) {
  lx::testing::PtyPair pty;
  PtyPort port;
  ASSERT_TRUE(port.OpenPath(pty.SlavePath()));
  lx::esbus::SerialLine line(port);
  std::thread peer([&] {
    pty.Write({0x04, 0x02, 0x03});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pty.Write({0x10, 0x20, 0x30, 0x9D});
  });
  lx::esbus::Frame frame{};
  EXPECT_TRUE(lx::esbus::ReadFrame(line, frame, 10, 20));
  peer.join();
  EXPECT_EQ(pty.Read(1, 1000), Bytes{0x04});
  EXPECT_TRUE(lx::esbus::SendFrame(line, kGood));
  EXPECT_EQ(pty.Read(6, 1000), kGood);
}

TEST(PelltonBridgeConfig, ReadsLevelsAndDevicesAndRefusesRepeats) {
  std::istringstream file(
      "! the bridge of studio 4\r\n"
      "3,4,7 levels of the JX5000\n"
      "!\n"
      "1021,12,12\n"
      "1022,,5 output only\n"
      "1023.13!13\n"
      "1021,14,14 a second entry of 1021\n"
      "1024,12 input 12 again\n"
      "0,1,1\n"
      "1025\n"
      "1026,70000,1\n");
  lx::pellton::BridgeMaps maps;
  std::vector<std::string> errors;
  lx::pellton::ReadConfig(file, maps, [&](LxLocalLogMode level, const std::string& text) {
    // Only errors are kept. The entries "0,1,1" and "1025" are passed over without one, so they
    // must not show up in the list below.
    if (level == llmLxErrors) errors.push_back(text);
  });
  using Map = std::map<std::int32_t, std::int32_t>;
  EXPECT_EQ(maps.pelltonToVirtual, (Map{{0, 3}, {1, 4}, {2, 7}}));
  EXPECT_EQ(maps.virtualToPellton, (Map{{3, 0}, {4, 1}, {7, 2}}));
  EXPECT_EQ(maps.inputToDevice, (Map{{12, 1021}, {13, 1023}}));
  EXPECT_EQ(maps.outputToDevice, (Map{{12, 1021}, {5, 1022}, {13, 1023}}));
  // The four are 1021 to 1024. Device 1024 counts although its input 12 was refused as a repeat:
  // the device is stored before its ports, and inputToDevice keeps 12 for 1021.
  ASSERT_EQ(maps.devices.size(), 4u);
  EXPECT_EQ(maps.devices.at(1022).input, lx::pellton::kNone);
  EXPECT_EQ(maps.devices.at(1021).input, 12) << "the first entry of a device stays";
  // Comment lines are counted too, so the numbers are those of the lines in the file.
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Error reading device data on line 7 from config file: Device ID 1021 already exists.",
                        "Error reading device data on line 8 from config file: source index 12 already exists.",
                        "Error reading device data on line 11 from config file: Pellton inputs and outputs are 0 to 65535.",
                    }));
}

}  // namespace
