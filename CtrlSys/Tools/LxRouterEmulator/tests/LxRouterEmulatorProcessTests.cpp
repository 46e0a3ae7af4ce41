// The emulator program as a real process on loopback, driven by the router connection of the
// Ethernet router plug-ins over TCP and UDP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Utilities/LxepRouter/EnetConnLxepRtr.h"

namespace {

using lx::testing::EmulatorProcess;
using namespace lx::lxeprtr;

constexpr std::uint32_t kTimeoutMs = 2000;
// One level, in the program's argument order: level number, first and last input, first and last
// output, signal type. With 2500 outputs, neither a full status read nor 600 takes fit in one
// request of at most 8192 bytes.
const std::vector<std::string> kBigLevel{"1", "1", "3000", "1", "2500", "0"};

// Each test runs once per transport against a fresh emulator process; the parameter is true for
// TCP and false for UDP. The expectations are shared, so both transports must split, answer and
// trace requests alike.
class EmulatorOverTheWire : public ::testing::TestWithParam<bool> {
 protected:
  // A fatal assertion here keeps the test body from running, so no test works on a link that never
  // opened.
  void SetUp() override {
    ASSERT_NE(m_emulator.Port(), 0);
    CEnetConnectionStatus status;
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    if (GetParam()) {
      ASSERT_TRUE(m_conn.OpenTcp(m_emulator.Port(), loopback, 0, status)) << status.GetText();
    } else {
      // The connection has to leave TCP mode before it is opened over UDP.
      m_conn.SetTcpMode(false);
      ASSERT_TRUE(m_conn.OpenUdp(m_emulator.Port(), loopback, 0, status)) << status.GetText();
    }
  }

  // Declared before the connection, so it is destroyed after it: the link goes away while its
  // emulator still exists.
  EmulatorProcess m_emulator{kBigLevel};
  CEnetConnLxepRtr m_conn;
  CEnetConnLxepStatus m_status;
};

// The client must cut the read into 1017 + 1017 + 466 outputs and join the replies. The third
// request therefore starts at output 1 + 2 * 1017 = 2035. Outputs never taken report input 1.
TEST_P(EmulatorOverTheWire, StatusOf2500OutputsIsRead1017_1017_466) {
  std::vector<XptStatus> out;
  ASSERT_TRUE(m_conn.GetXPTStatus(1, 1, 2500, out, m_status, kTimeoutMs));
  ASSERT_EQ(out.size(), 2500u);
  EXPECT_EQ(out[2499], (XptStatus{0, 1}));
  // Waiting for the last request's line first means the two earlier ones are already due when they
  // are counted.
  ASSERT_TRUE(m_emulator.WaitForLine("output = 2035 number of outputs = 466"));
  EXPECT_EQ(m_emulator.CountLines("number of outputs = 1017", 2u), 2u);
}

// A take request is 20 bytes plus 16 per take: 510 takes make 8180 bytes, and one more would pass
// 8192. The remaining 90 make 20 + 90 * 16 = 1460.
TEST_P(EmulatorOverTheWire, SixHundredTakesGoAs510And90AndShowInTheTally) {
  std::vector<TakeRecord> takes;
  // Inputs fall as outputs rise, so a take stored under the wrong output shows: output 600 gets
  // input 3000 - 599 = 2401.
  for (std::uint32_t i = 0; i < 600; ++i) takes.push_back({1, 9, 3000 - i, i + 1});
  std::vector<std::uint32_t> results;
  // Starts at 1 so that the 0 expected below must have been written by the call.
  std::uint32_t marker = 1;
  ASSERT_TRUE(m_conn.PerformTake(takes, results, marker, m_status, kTimeoutMs));
  EXPECT_EQ(results, std::vector<std::uint32_t>(600, 0));
  EXPECT_EQ(marker, 0u);
  ASSERT_TRUE(m_emulator.WaitForLine("Recv'd Take (80} command Byte Count = 1460"));
  EXPECT_EQ(m_emulator.CountLines("Recv'd Take (80} command Byte Count = 8180", 1u), 1u);
  // The trace of a request goes out after its answer, all of it.
  EXPECT_EQ(m_emulator.CountLines("Executing take ", 600u), 600u);
  std::vector<XptStatus> out;
  // Reads across the edge of the takes: output 600 is the last one taken, output 601 still has its
  // initial input 1.
  ASSERT_TRUE(m_conn.GetXPTStatus(1, 600, 2, out, m_status, kTimeoutMs));
  EXPECT_EQ(out, (std::vector<XptStatus>{{0, 2401}, {0, 1}}));
}

// Two different refusals, 8 for a request the emulator does not serve and 5 for a level it does
// not have. The final detection succeeds only if neither refusal cost the connection.
TEST_P(EmulatorOverTheWire, RefusedRequestsAreAnsweredAndTheLinkStays) {
  std::vector<PartitionEntry> partition;
  ASSERT_TRUE(m_conn.GetRtrPartitionInfo(partition, m_status, kTimeoutMs));
  EXPECT_EQ(partition, (std::vector<PartitionEntry>{{1, 0, 1, 3000, 1, 1, 2500, 1}}));
  std::vector<StatusBlockEntry> block;
  EXPECT_FALSE(m_conn.GetXPTsAndLPRs(1, 1, 4, block, m_status, kTimeoutMs));
  EXPECT_EQ(m_status.m_status, lx::lxep::kStatusErrorReply);
  EXPECT_EQ(m_status.m_errorId, 8);
  std::vector<XptStatus> out;
  EXPECT_FALSE(m_conn.GetXPTStatus(2, 1, 4, out, m_status, kTimeoutMs));
  EXPECT_EQ(m_status.m_errorId, 5);
  EXPECT_EQ(m_conn.DetectRouter(kTimeoutMs), 0);
}

INSTANTIATE_TEST_SUITE_P(TcpAndUdp, EmulatorOverTheWire, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tcp" : "Udp"; });

TEST(EmulatorProgram, ARequestWhoseRestNeverComesClosesItsConnection) {
  EmulatorProcess emulator({"1", "1", "16", "1", "16", "0"});
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(emulator.Port());
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  // Five words are 20 bytes, but the length word announces 40, a length within the accepted range.
  // The emulator therefore has to wait for the rest and give up by itself.
  const std::uint32_t header[] = {htonl(1), htonl(1), htonl(40), htonl(94), htonl(1)};
  ASSERT_EQ(::send(fd, header, sizeof header, 0), static_cast<ssize_t>(sizeof header));
  ASSERT_TRUE(emulator.WaitForLine("Opened socket "));
  EXPECT_TRUE(emulator.WaitForLine("Closing socket "));
  char byte;
  // The client has not closed its end, so 0 from recv means the emulator closed, with no byte sent
  // before.
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);  // closed without an answer
  ::close(fd);
}

// A run under load keeps a bounded log: the trace rolls over at the components' log size.
TEST(EmulatorProgram, ItsLogRollsOverAtTheComponentsLogSize) {
  constexpr std::uintmax_t kLimit = 1000000;
  std::string dir = (std::filesystem::temp_directory_path() / "lx-emulator-log.XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string log = dir + "/LxRouterEmulator.log";
  std::vector<std::string> args{"--log", log};
  args.insert(args.end(), kBigLevel.begin(), kBigLevel.end());
  {
    EmulatorProcess emulator(args);
    ASSERT_NE(emulator.Port(), 0);
    CEnetConnLxepRtr conn;
    CEnetConnectionStatus status;
    ASSERT_TRUE(conn.OpenTcp(emulator.Port(), htonl(INADDR_LOOPBACK), 0, status)) << status.GetText();
    // 510 takes fill one request, which gives the most trace per round trip.
    std::vector<TakeRecord> takes;
    for (std::uint32_t i = 0; i < 510; ++i) takes.push_back({1, 9, i + 1, i + 1});
    CEnetConnLxepStatus lxep;
    // Some 40 kB of trace a request: the limit is passed after about 25.
    for (int request = 0; request < 200 && !std::filesystem::exists(log + ".old"); ++request) {
      std::vector<std::uint32_t> results;
      std::uint32_t marker = 1;
      ASSERT_TRUE(conn.PerformTake(takes, results, marker, lxep, kTimeoutMs));
    }
    EXPECT_EQ(emulator.Lines().size(), 1u) << "only the listening line on standard output";
  }
  ASSERT_TRUE(std::filesystem::exists(log + ".old"));
  // The rolled-over file may exceed the limit by the trace written before the size was noticed,
  // hence the 64 KiB margin; the current file may not.
  EXPECT_LE(std::filesystem::file_size(log + ".old"), kLimit + 64 * 1024);
  EXPECT_LE(std::filesystem::file_size(log), kLimit);
  std::filesystem::remove_all(dir);
}

// Without an address option both programs want the same port. Exit code 1 marks the failed bind,
// as opposed to 2 for bad arguments.
TEST(EmulatorProgram, ASecondEmulatorOnTheSamePortCannotBind) {
  EmulatorProcess first({"1", "1", "16", "1", "16", "0"});
  EmulatorProcess second({"1", "1", "16", "1", "16", "0"}, first.Port());
  EXPECT_EQ(second.WaitForExit(), 1);
  EXPECT_TRUE(second.WaitForLine("Could not bind socket."));
}

TEST(EmulatorProgram, ArgumentsThatAreNotGroupsOfSixGiveTheUsage) {
  // One group cut short at three values, and one whole group with a seventh word left over.
  for (const auto& args : {std::vector<std::string>{"1", "1", "8"},
                           std::vector<std::string>{"1", "1", "8", "1", "8", "0", "WAIT"}}) {
    EmulatorProcess emulator(args);
    EXPECT_EQ(emulator.WaitForExit(), 2);
    EXPECT_TRUE(emulator.WaitForLine("\tSIGNALTYPE\tSignal type of the level"));
  }
}

// A product id and a protocol are one byte, a card type two; an address four numbers.
TEST(EmulatorProgram, CardValuesOutsideTheirRangeGiveTheUsage) {
  for (const auto& [option, value] : {std::pair{"--product", "256"}, std::pair{"--card-type", "65536"},
                                      std::pair{"--protocol", "256"}, std::pair{"--protocol", "2x"},
                                      std::pair{"--address", "127.0.0"}}) {
    EmulatorProcess emulator({option, value, "1", "1", "8", "1", "8", "0"});
    EXPECT_EQ(emulator.WaitForExit(), 2) << option << " " << value;
    EXPECT_TRUE(emulator.WaitForLine(std::string("no valid value for ") + option)) << value;
  }
  // The largest accepted values, 65535 and 255, one below the refused ones above.
  EmulatorProcess taken({"--card-type", "65535", "--protocol", "255", "1", "1", "8", "1", "8", "0"});
  EXPECT_TRUE(taken.WaitForLine("Listening on"));
}

// Bound to one address each, two emulators share a port: two cards on loopback.
TEST(EmulatorProgram, EmulatorsOfTheirOwnAddressesShareAPort) {
  EmulatorProcess first({"--address", "127.0.0.1", "1", "1", "8", "1", "8", "0"});
  EmulatorProcess second({"--address", "127.0.0.2", "1", "1", "8", "1", "8", "0"}, first.Port());
  EXPECT_TRUE(second.WaitForLine("Listening on TCP and UDP port " + std::to_string(first.Port())));
}

// Whoever reads the listening line may stop the program at once: it ends cleanly, never by the
// signal's default action.
TEST(EmulatorProgram, StopsCleanlyWhenTerminatedAsSoonAsItListens) {
  // Whether the signal arrives too early depends on timing, so one round could pass by luck.
  for (int round = 0; round < 10; ++round) {
    EmulatorProcess emulator({"1", "1", "8", "1", "8", "0"});
    EXPECT_EQ(emulator.Terminate(), 0) << "round " << round;
  }
}

TEST(EmulatorProgram, PrintsItsLevelsInCommandLineOrder) {
  EmulatorProcess emulator({"1", "1", "8", "1", "8", "0", "2", "1", "4", "1", "4", "1"});
  const auto lines = emulator.Lines();
  // Fatal, because the lines are indexed below.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Starting LXEP router emulator with the following levels:");
  EXPECT_EQ(lines[1], "\tLevel 1 Inputs 1-8 Outputs 1-8 Signal Type 0");
  EXPECT_EQ(lines[2], "\tLevel 2 Inputs 1-4 Outputs 1-4 Signal Type 1");
}

}  // namespace
