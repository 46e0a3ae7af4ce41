// The serial side of the controller-status protocol on pseudo-terminals: message framing, the
// monitor server's watchdog, the peer link's view of the partner, and lines that hang up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Serial/testutils/PtyPair.h"
#include "Platform/Sys/testutils/ThreadCpuTime.h"
#include "Utilities/CtrlState/SerialConnectors.h"
#include "Utilities/Log/LocalLogFile2.h"

namespace {

using namespace lx::ctrlstatus;
using namespace std::chrono_literals;
constexpr int kPort = 7;

bool HasFault(LxControllerStateDatastore& ds, const std::string& type) {
  std::vector<LxControllerFault> faults;
  ds.CopyControllerFaults(faults);
  for (const auto& f : faults) {
    if (f.GetTypeName() == type) return true;
  }
  return false;
}

template <typename Pred>
bool WaitFor(std::chrono::milliseconds limit, Pred pred) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end && !pred()) std::this_thread::sleep_for(10ms);
  return pred();
}

// A serial device that can be pulled out and plugged in again at the same path, as a USB
// adapter behind a fixed device name: a link to the slave side of a pseudo-terminal pair,
// pointed at a new pair when the device comes back. The test plays the far end.
class PluggableDevice {
 public:
  explicit PluggableDevice(std::filesystem::path link) : m_link(std::move(link)) { Plug(); }
  std::string Path() const { return m_link.string(); }
  lx::testing::PtyPair& FarEnd() { return *m_pty; }
  // The far end goes away, and the line hangs up.
  void Pull() { m_pty->CloseMaster(); }
  void Plug() {
    auto next = std::make_unique<lx::testing::PtyPair>();
    const std::filesystem::path staged = m_link.string() + ".new";
    std::filesystem::remove(staged);
    std::filesystem::create_symlink(next->SlavePath(), staged);
    std::filesystem::rename(staged, m_link);
    m_pty = std::move(next);
  }

 private:
  std::filesystem::path m_link;
  std::unique_ptr<lx::testing::PtyPair> m_pty;
};

// `size` bytes from the far end within the time-out, leaving out watchdog probes that come
// before them.
Bytes ReadSkippingProbes(lx::testing::PtyPair& far, std::size_t size, std::chrono::milliseconds limit) {
  Bytes bytes;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (bytes.size() < size && std::chrono::steady_clock::now() < end) {
    for (const auto byte : far.Read(size - bytes.size(), 50)) {
      if (!(bytes.empty() && byte == 'X')) bytes.push_back(byte);
    }
  }
  return bytes;
}

// Whether the connector on the line answers a status query within the time-out.
bool AnswersStatusQuery(lx::testing::PtyPair& far, std::chrono::milliseconds limit = 1000ms) {
  far.Write(BuildStatusQuery(3, kPlainQuery));
  const Bytes reply = ReadSkippingProbes(far, kPlainStatusLength, limit);
  return reply.size() == kPlainStatusLength && WordAt(reply, 12) == kStatusReply && WordAt(reply, 16) == 3;
}

// The threads use next to no CPU time over one second.
void ExpectIdle(const std::set<int>& threads) {
  const auto before = lx::testing::ThreadCpuTime(threads);
  std::this_thread::sleep_for(1000ms);
  const auto after = lx::testing::ThreadCpuTime(threads);
  ASSERT_TRUE(before && after);
  EXPECT_LT(*after - *before, 100ms) << "the connector's thread waits instead of spinning";
}

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM" + std::to_string(kPort), device.Path());
  }
  void SetConfig(const std::string& name, std::uint32_t value) {
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword(name, value);
  }

  lx::testing::TempRegistry registry;
  PluggableDevice device{registry.Dir() / "COM7"};
  lx::testing::PtyPair& pty = device.FarEnd();  // the first far end; tests that plug again use FarEnd()
  LxControllerStateDatastore datastore{nullptr, ""};
};

TEST_F(SerialTest, FramingSkipsIdlePollsAndDrainsIncompleteMessages) {
  SerialComm port;
  ASSERT_TRUE(port.Open(kPort, 9600));
  const Bytes query = BuildStatusQuery(9, kPlainQuery);
  Bytes read;

  struct Case {
    const char* what;
    std::vector<Bytes> chunks;  // written with 40 ms between them
    std::vector<SerialReadResult> results;
  };
  const Case cases[] = {
      {"whole message", {query}, {SerialReadResult::Message}},
      {"split message", {Bytes(query.begin(), query.begin() + 6), Bytes(query.begin() + 6, query.begin() + 17),
                         Bytes(query.begin() + 17, query.end())},
       {SerialReadResult::Message}},
      {"word 0 not 14, skipped as an idle poll", {Bytes{'a', 'b', 'c', 'd'}, query},
       {SerialReadResult::IdlePoll, SerialReadResult::Message}},
      {"header without its body", {Bytes(query.begin(), query.begin() + 16)}, {SerialReadResult::Incomplete}},
      {"silence", {}, {SerialReadResult::IdlePoll}},
  };
  for (const auto& c : cases) {
    std::thread writer([&] {
      for (const auto& chunk : c.chunks) {
        pty.Write(chunk);
        std::this_thread::sleep_for(40ms);
      }
    });
    for (const auto expected : c.results) {
      EXPECT_EQ(ReadSerialStatusMessage(port, read), expected) << c.what;
    }
    writer.join();
    if (c.results.back() == SerialReadResult::Message) {
      EXPECT_EQ(read, query) << c.what;
    }
  }
}

TEST_F(SerialTest, MonitorWatchdogProbesAQuietLineAndJudgesItByMessagesOrEcho) {
  SetConfig("SerialWatchdogEnable", 1);
  LxControllerStateSerialServerConnector server(&datastore, kPort);

  // A silent line that does not echo: probed with "X", then the fault.
  EXPECT_TRUE(WaitFor(3000ms, [&] { return HasFault(datastore, "Lost Serial COMM"); }));
  const auto probes = pty.Read(16, 300);
  ASSERT_FALSE(probes.empty());
  EXPECT_EQ(probes[0], 'X');

  // A message clears it.
  ASSERT_TRUE(AnswersStatusQuery(pty));
  EXPECT_FALSE(HasFault(datastore, "Lost Serial COMM"));

  // Quiet from then on but echoing: the line is still probed, and stays healthy.
  int echoed = 0;
  const auto end = std::chrono::steady_clock::now() + 2500ms;
  while (std::chrono::steady_clock::now() < end) {
    for (const auto byte : pty.Read(1, 20)) {
      EXPECT_EQ(byte, 'X');
      pty.Write({byte});
      ++echoed;
    }
  }
  EXPECT_GE(echoed, 2);  // one probe per ten idle polls
  EXPECT_FALSE(HasFault(datastore, "Lost Serial COMM"));

  // A line that hangs up is lost at once.
  device.Pull();
  EXPECT_TRUE(WaitFor(1000ms, [&] { return HasFault(datastore, "Lost Serial COMM"); }));
  server.SetStop();
}

TEST_F(SerialTest, PeerConnectorReportsWhatThePartnersRepliesBrought) {
  SetConfig("SerialPeerStatus", kPort);
  LxControllerStateSerialPeerConnector peer(&datastore);
  bool active = true;
  bool healthy = true;
  EXPECT_FALSE(peer.QueryStatus("", active, healthy)) << "link lost until a reply came";
  const auto query = pty.Read(20, 500);
  ASSERT_EQ(query.size(), 20u);
  EXPECT_EQ(WordAt(query, 12), kStatusQuery);

  pty.Write(BuildStatusReplyMessage({14, WordAt(query, 4), 20, kStatusQuery}, 0, kPlainQuery, true, true, false, nullptr));
  EXPECT_TRUE(WaitFor(5000ms, [&] { return !peer.IsLinkLost(); }));
  EXPECT_TRUE(peer.QueryStatus("", active, healthy));
  EXPECT_TRUE(active);
  EXPECT_TRUE(healthy);

  // The partner may ask too: it gets the full server behaviour.
  pty.Read(64, 100);
  pty.Write(BuildStatusQuery(5, kPlainQuery));
  const auto reply = pty.Read(36, 500);
  ASSERT_EQ(reply.size(), 36u);
  EXPECT_EQ(WordAt(reply, 16), 5u);

  // Twelve idle polls in a row lose the link.
  EXPECT_TRUE(WaitFor(2500ms, [&] { return peer.IsLinkLost(); }));
  EXPECT_FALSE(peer.QueryStatus("", active, healthy));
  peer.SetStop();
}

// A device that stays absent is tried every 500 ms; the log says so once, sums up the attempts
// when it comes, and says that it came.
TEST_F(SerialTest, MonitorPortThatCannotBeOpenedIsLoggedOnceUntilItOpens) {
  constexpr int kAbsent = 9;
  const auto portPath = [&](const std::string& path) {
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM" + std::to_string(kAbsent), path);
  };
  portPath((registry.Dir() / "no such device").string());
  CLocalLogFile2 file(true);
  const std::string logPath = (registry.Dir() / "status.log").string();
  file.SetFileName(logPath);
  file.SetLogMode(llmLxDebug);
  LxControllerStateDatastore logged{&file, ""};
  const auto written = [&] {
    file.Flush();
    std::ifstream in(logPath);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string failed = "Could not open COM port " + std::to_string(kAbsent);
  LxControllerStateSerialServerConnector server(&logged, kAbsent);
  ASSERT_TRUE(WaitFor(3000ms, [&] { return written().find(failed) != std::string::npos; }));
  std::this_thread::sleep_for(1200ms);  // two attempts more at least
  portPath(device.Path());
  ASSERT_TRUE(WaitFor(3000ms, [&] { return written().find("opened COM port 9 again.") != std::string::npos; }));
  server.SetStop();
  const std::string text = written();
  EXPECT_EQ(text.find("\t" + failed + "\t"), text.rfind("\t" + failed + "\t")) << text;
  int more = 0;
  const auto summary = text.find(failed + ": ");
  ASSERT_NE(summary, std::string::npos) << text;
  ASSERT_EQ(std::sscanf(text.c_str() + summary + failed.size(), ": %d more in the last", &more), 1) << text;
  EXPECT_GE(more, 2);
}

TEST_F(SerialTest, MonitorLineThatHangsUpIsOpenedAgainWithoutSpinning) {
  // Without the watchdog, so that only the reads can notice the hang-up.
  const auto before = lx::testing::ThreadIds();
  LxControllerStateSerialServerConnector server(&datastore, kPort);
  const auto threads = lx::testing::ThreadsStartedSince(before);
  ASSERT_TRUE(AnswersStatusQuery(device.FarEnd()));

  device.Pull();
  ExpectIdle(threads);

  device.Plug();
  EXPECT_TRUE(AnswersStatusQuery(device.FarEnd(), 3000ms)) << "the device is taken up again at its path";
  server.SetStop();
}

TEST_F(SerialTest, PeerLinkThatHangsUpFallsBackAndIsOpenedAgainWithoutSpinning) {
  SetConfig("SerialPeerStatus", kPort);
  const auto before = lx::testing::ThreadIds();
  LxControllerStateSerialPeerConnector peer(&datastore);
  const auto threads = lx::testing::ThreadsStartedSince(before);
  // The partner answers each query the link carries, until the link counts as up.
  const auto linkComesUp = [&](std::chrono::milliseconds limit) {
    return WaitFor(limit, [&] {
      bool active = false;
      bool healthy = false;
      if (peer.QueryStatus("", active, healthy)) return true;
      const auto query = device.FarEnd().Read(20, 200);
      if (query.size() == 20) {
        device.FarEnd().Write(BuildStatusReplyMessage({14, WordAt(query, 4), 20, kStatusQuery}, 0, kPlainQuery, true,
                                                      true, false, nullptr));
      }
      return false;
    });
  };
  ASSERT_TRUE(linkComesUp(2000ms));

  device.Pull();
  EXPECT_TRUE(WaitFor(1000ms, [&] { return peer.IsLinkLost(); })) << "the decision loop falls back to UDP";
  ExpectIdle(threads);

  device.Plug();
  EXPECT_TRUE(linkComesUp(4000ms)) << "the link is taken up again at its path";
  peer.SetStop();
}

}  // namespace
