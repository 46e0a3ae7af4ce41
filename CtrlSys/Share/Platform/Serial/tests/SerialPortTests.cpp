/*
 * Exercises the serial port code against a pseudo-terminal: the test drives the far end through
 * pty_ while a SerialPortHandle has the slave side open. The fixture gives a test its own registry
 * folder and terminal pair, so MapPort can point a COM number at any path. Name parsing and
 * settings translation are tested without a device. Timing tests check an exact lower bound and a
 * loose upper one, and several outputs start with a wrong value to prove that the call sets them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <termios.h>
#include <thread>
#include <tuple>

#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Serial/testutils/PtyPair.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lx::SerialPortHandle;
using lx::SerialSettings;
using lx::SerialTimeouts;
using lx::testing::PtyPair;

// Generous upper margin for a loaded machine; lower bounds are exact.
constexpr auto kLate = 500ms;

// Every test gets a registry of its own, so that COM<n> can be mapped to a pseudo-terminal.
class SerialPortTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/lx-serial-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Set before MapPort or Open touches the registry, so the mappings land in this folder.
    setenv("LX_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("LX_REGISTRY_DIR");
    std::filesystem::remove_all(dir_);
  }
  void MapPort(int n, const std::string& device) {
    ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM" + std::to_string(n), device),
              ERROR_SUCCESS);
  }
  // ASSERT_ macros need a function returning void, and a failure here ends this helper, not the
  // test that called it.
  void OpenOnPty(SerialPortHandle& port) { ASSERT_TRUE(port.OpenDevice(pty_.SlavePath())) << port.LastError(); }

  std::string dir_;
  PtyPair pty_;
};

TEST(SerialPortName, AcceptsTheDeviceAndTheShortFormOnly) {
  struct Case {
    const char* name;
    std::optional<int> number;
  };
  // The refusals cover different checks: "COM99999" and "\\?\COM3" are too long, "COM0" and
  // "COM01" start with a zero, "COM3 " and "COM-1" contain something that is not a digit, and
  // "COM256" passes those checks but is above 255.
  const Case cases[] = {
      {"\\\\.\\COM3", 3}, {"COM1", 1}, {"com12", 12}, {"\\\\.\\cOm255", 255},
      {"", std::nullopt}, {"COM", std::nullopt}, {"COM0", std::nullopt}, {"COM256", std::nullopt},
      {"COM01", std::nullopt}, {"COMx", std::nullopt}, {"LPT1", std::nullopt}, {"\\\\.\\", std::nullopt},
      {"COM3 ", std::nullopt}, {"COM-1", std::nullopt}, {"\\\\?\\COM3", std::nullopt}, {"COM99999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(lx::ParseSerialPortName(c.name), c.number) << '"' << c.name << '"';
}

TEST_F(SerialPortTest, PortNameOpensTheMappedDeviceOrFailsClearly) {
  MapPort(7, pty_.SlavePath());
  MapPort(9, dir_ + "/missing-tty");
  MapPort(10, "/dev/null");
  // COM8 has no mapping, so the default path is used, numbered one lower.
  EXPECT_EQ(lx::SerialDeviceForPort(8), "/dev/ttyS7");

  SerialPortHandle port;
  ASSERT_TRUE(port.Open("\\\\.\\COM7")) << port.LastError();
  EXPECT_EQ(port.DevicePath(), pty_.SlavePath());

  // The first handle still holds the lock, and a second open in the same process must be refused
  // as well.
  SerialPortHandle second;
  EXPECT_FALSE(second.Open("COM7"));
  EXPECT_EQ(second.LastError(), "COM7: " + pty_.SlavePath() + " is in use by another program");

  struct Failure {
    const char* name;
    std::string error;
  };
  // One failure for each stage: the open itself, the terminal check, and the name. The last has no
  // "COM<n>: " prefix, since no number was parsed.
  const Failure failures[] = {
      {"COM9", "COM9: cannot open " + dir_ + "/missing-tty: No such file or directory"},
      {"COM10", "COM10: /dev/null is not a terminal device"},
      {"COMX", "\"COMX\" is not a serial port name (\\\\.\\COM<n> or COM<n>, n from 1 to 255)"},
  };
  for (const Failure& f : failures) {
    SerialPortHandle other;
    EXPECT_FALSE(other.Open(f.name));
    EXPECT_EQ(other.LastError(), f.error);
    // COM10 matters most here: /dev/null does open, so the handle must have been closed again
    // after the terminal check.
    EXPECT_FALSE(other.IsOpen());
  }
}

TEST(SerialSettings, MapOntoTerminalAttributesAndBack) {
  struct Case {
    SerialSettings settings;
    speed_t speed;
    tcflag_t cflagBits;  // expected among CSIZE, PARENB, PARODD, CMSPAR, CSTOPB, CRTSCTS
    bool inpck;
  };
  const Case cases[] = {
      {{9600, 8, NOPARITY, ONESTOPBIT, false, DTR_CONTROL_ENABLE, RTS_CONTROL_TOGGLE}, B9600, CS8, false},
      {{38400, 7, EVENPARITY, TWOSTOPBITS, true, DTR_CONTROL_ENABLE, RTS_CONTROL_TOGGLE}, B38400, CS7 | PARENB | CSTOPB, true},
      {{1200, 7, ODDPARITY, ONESTOPBIT, true, DTR_CONTROL_DISABLE, RTS_CONTROL_ENABLE}, B1200, CS7 | PARENB | PARODD, true},
      {{115200, 8, MARKPARITY, ONESTOPBIT, false, DTR_CONTROL_ENABLE, RTS_CONTROL_HANDSHAKE}, B115200, CS8 | PARENB | PARODD | CMSPAR | CRTSCTS, false},
      {{57600, 5, SPACEPARITY, TWOSTOPBITS, false, DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE}, B57600, CS5 | PARENB | CMSPAR | CSTOPB, false},
  };
  for (const Case& c : cases) {
    termios tio{};
    cfmakeraw(&tio);
    tio.c_cflag |= CSTOPB | PARENB | CRTSCTS;  // left over from an earlier use of the device
    // ToTermios must clear PARMRK in every case and keep INPCK just where the parity check is
    // asked for.
    tio.c_iflag |= INPCK | PARMRK;
    std::string error;
    ASSERT_TRUE(lx::ToTermios(c.settings, tio, error)) << error;
    EXPECT_EQ(cfgetospeed(&tio), c.speed);
    EXPECT_EQ(cfgetispeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS), c.cflagBits) << c.settings.baudRate;
    EXPECT_EQ(tio.c_iflag & (INPCK | PARMRK), c.inpck ? INPCK : 0u);
    SerialSettings back;
    // The attributes cannot tell toggle, enable and disable apart, so the modes are filled in
    // first, as GetSettings does. For the handshake case, CRTSCTS must confirm the value.
    back.dtrControl = c.settings.dtrControl;
    back.rtsControl = c.settings.rtsControl;
    lx::FromTermios(tio, back);
    EXPECT_EQ(std::tie(back.baudRate, back.byteSize, back.parity, back.stopBits, back.parityCheck, back.rtsControl),
              std::tie(c.settings.baudRate, c.settings.byteSize, c.settings.parity, c.settings.stopBits, c.settings.parityCheck,
                       c.settings.rtsControl));
  }
}

TEST_F(SerialPortTest, SettingsReachTheDeviceInRawMode) {
  SerialPortHandle port;
  OpenOnPty(port);
  // Succeeds although a pseudo-terminal has no modem lines: SetSettings then applies the line
  // settings alone.
  ASSERT_TRUE(port.SetSettings({38400, 7, ODDPARITY, TWOSTOPBITS, true, DTR_CONTROL_ENABLE, RTS_CONTROL_HANDSHAKE})) << port.LastError();
  termios tio{};
  // Read through the fixture's own descriptor: the attributes belong to the device, so this shows
  // what arrived there and not what the handle remembers.
  ASSERT_EQ(tcgetattr(pty_.SlaveFd(), &tio), 0);
  // A pseudo-terminal keeps 8 data bits and no parity whatever it is given; the rest must arrive.
  EXPECT_EQ(cfgetospeed(&tio), B38400);
  EXPECT_EQ(tio.c_cflag & (PARODD | CSTOPB | CRTSCTS), PARODD | CSTOPB | CRTSCTS);
  EXPECT_NE(tio.c_iflag & INPCK, 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << "not raw";
  SerialSettings back;
  ASSERT_TRUE(port.GetSettings(back));
  // Data bits and parity are left out of the comparison, because the pseudo-terminal does not hold
  // them.
  EXPECT_EQ(std::tie(back.baudRate, back.stopBits, back.parityCheck, back.rtsControl),
            std::make_tuple(38400u, TWOSTOPBITS, true, RTS_CONTROL_HANDSHAKE));
}

TEST_F(SerialPortTest, UnsupportedSettingsFailAndLeaveTheDeviceAsItWas) {
  struct Case {
    SerialSettings settings;
    const char* error;
  };
  const Case cases[] = {
      {{4800 + 1, 8, NOPARITY, ONESTOPBIT}, "baud rate 4801 is not supported (1200 to 115200)"},
      {{9600, 9, NOPARITY, ONESTOPBIT}, "9 data bits are not supported (5 to 8)"},
      {{9600, 8, 5, ONESTOPBIT}, "parity code 5 is not known"},
      {{9600, 8, NOPARITY, 1}, "stop bits code 1 is not supported (one or two)"},
      {{9600, 8, NOPARITY, ONESTOPBIT, false, 2}, "DTR control 2 is not supported"},
  };
  SerialPortHandle port;
  OpenOnPty(port);
  // Differs from the cases below in both speed and stop bits, so a setting applied in part would
  // show.
  ASSERT_TRUE(port.SetSettings({19200, 8, NOPARITY, TWOSTOPBITS}));
  for (const Case& c : cases) {
    EXPECT_FALSE(port.SetSettings(c.settings));
    EXPECT_EQ(port.LastError(), c.error);
    termios tio{};
    // The rejected settings must not have reached the device: still 19200 baud and two stop bits.
    ASSERT_EQ(tcgetattr(pty_.SlaveFd(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
  }
}

TEST_F(SerialPortTest, ReadWaitsItsTimeOutAndNoLonger) {
  struct Case {
    SerialTimeouts timeouts;
    std::size_t count;
    std::chrono::milliseconds expected;
  };
  // The expected time is multiplier * count + constant: the last case gives 5 * 16 + 20 = 100 ms.
  // The 1 ms case would end early if the remaining time were rounded down.
  const Case cases[] = {
      {{0, 0}, 16, 0ms},
      {{0, 1}, 16, 1ms},
      {{0, 80}, 16, 80ms},
      {{5, 20}, 16, 100ms},
  };
  SerialPortHandle port;
  OpenOnPty(port);
  std::uint8_t buffer[16];
  for (const Case& c : cases) {
    port.SetTimeouts(c.timeouts);
    // A wrong start value, so the check for 0 below proves that Read sets it.
    std::size_t received = 99;
    const auto start = Clock::now();
    ASSERT_TRUE(port.Read(buffer, c.count, received)) << port.LastError();
    const auto took = Clock::now() - start;
    EXPECT_EQ(received, 0u);
    EXPECT_GE(took, c.expected);
    EXPECT_LT(took, c.expected + kLate);
  }
}

TEST_F(SerialPortTest, ReadCollectsPiecesUntilTheCountAndReturnsAtOnce) {
  SerialPortHandle port;
  OpenOnPty(port);
  // Far longer than the pieces take, so a read that waited for its time-out instead of the count
  // would fail the check on elapsed time.
  port.SetTimeouts({0, 5000});
  std::thread far([this] {
    // Pieces of 3, 2 and 6 bytes, 11 in all, against a buffer of 10. The last is sent after two
    // pauses of 30 ms, hence the 60 ms below.
    for (const std::vector<std::uint8_t>& piece : {std::vector<std::uint8_t>{1, 2, 3}, {4, 5}, {6, 7, 8, 9, 10, 11}}) {
      pty_.Write(piece);
      std::this_thread::sleep_for(30ms);
    }
  });
  std::uint8_t buffer[10] = {};
  std::size_t received = 0;
  const auto start = Clock::now();
  ASSERT_TRUE(port.Read(buffer, sizeof buffer, received)) << port.LastError();
  EXPECT_LT(Clock::now() - start, 60ms + kLate);
  far.join();
  ASSERT_EQ(received, 10u);
  for (std::uint8_t i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], i + 1);

  // The eleventh byte waits; a read without time-out takes what has arrived.
  port.SetTimeouts({});
  // With the time-outs back at 0 the read does not wait, and asking for 10 bytes gives the one
  // left over.
  ASSERT_TRUE(port.Read(buffer, sizeof buffer, received));
  ASSERT_EQ(received, 1u);
  EXPECT_EQ(buffer[0], 11);
}

TEST_F(SerialPortTest, WriteDeliversAndGivesUpAtItsTimeOutWhenTheFarEndStopsReading) {
  SerialPortHandle port;
  OpenOnPty(port);
  const std::vector<std::uint8_t> frame{0x10, 0x02, 0xFF, 0x00};
  std::size_t written = 0;
  ASSERT_TRUE(port.Write(frame.data(), frame.size(), written));
  EXPECT_EQ(written, frame.size());
  // The bytes must come out unchanged, which also shows that raw mode does no output processing.
  EXPECT_EQ(pty_.Read(frame.size(), 1000), frame);

  port.SetTimeouts({0, 0, 0, 100});
  // 1 MiB, more than the terminal buffers while nobody reads, so the write has to stall.
  const std::vector<std::uint8_t> flood(1 << 20, 0x55);
  const auto start = Clock::now();
  // A time-out is not a failure: Write returns true and reports the part that was accepted.
  ASSERT_TRUE(port.Write(flood.data(), flood.size(), written)) << port.LastError();
  const auto took = Clock::now() - start;
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, flood.size());
  EXPECT_GE(took, 100ms);
  EXPECT_LT(took, 100ms + kLate);
}

TEST_F(SerialPortTest, PurgeDropsPendingInputAndModemLinesFailClearlyOnAPty) {
  SerialPortHandle port;
  OpenOnPty(port);
  pty_.Write({1, 2, 3});
  // Gives the bytes time to reach the slave's input queue; a purge that ran before them would miss
  // them.
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(port.Purge(true, true));
  std::uint8_t buffer[4];
  std::size_t received = 9;
  // The time-outs are 0 after opening, so this returns at once.
  ASSERT_TRUE(port.Read(buffer, sizeof buffer, received));
  EXPECT_EQ(received, 0u);

  // A pseudo-terminal accepts the break requests but refuses those for modem lines.
  EXPECT_TRUE(port.SetBreak(true));
  EXPECT_TRUE(port.SetBreak(false));
  EXPECT_FALSE(port.SetDtr(true));
  EXPECT_EQ(port.LastError(), "cannot set a modem line of " + pty_.SlavePath() + ": Inappropriate ioctl for device");
}

// A sender asks whether the line is open while its reader closes and reopens it.
TEST_F(SerialPortTest, IsOpenMayBeAskedWhileAnotherThreadReopens) {
  SerialPortHandle port;
  OpenOnPty(port);
  std::atomic<bool> done{false};
  std::atomic<int> looks{0};
  std::thread asker([&] {
    while (!done) looks += port.IsOpen() ? 1 : 0;
  });
  // At least 50 rounds, and more until the other thread has seen the port open once; otherwise a
  // slow thread start could leave nothing tested.
  for (int round = 0; round < 50 || looks == 0; ++round) {
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    // Succeeds straight after Close because closing the descriptor released the lock.
    OpenOnPty(port);
  }
  done = true;
  asker.join();
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(SerialPortTest, ReadFailsInsteadOfSpinningWhenTheFarEndIsGone) {
  SerialPortHandle port;
  OpenOnPty(port);
  port.SetTimeouts({0, 2000});
  pty_.CloseMaster();
  std::uint8_t buffer[4];
  std::size_t received = 0;
  const auto start = Clock::now();
  EXPECT_FALSE(port.Read(buffer, sizeof buffer, received));
  // Well under the 2000 ms time-out, so the read must have ended because of the hang-up and not by
  // waiting it out.
  EXPECT_LT(Clock::now() - start, 1000ms);
  EXPECT_FALSE(port.LastError().empty());

  // A handle that was never opened fails before it touches a descriptor.
  SerialPortHandle closed;
  EXPECT_FALSE(closed.Read(buffer, sizeof buffer, received));
  EXPECT_EQ(closed.LastError(), "the port is not open");
}

}  // namespace
