// The serial side of the controller-status protocol on pseudo-terminals: message framing, the
// monitor server's watchdog, and the peer link's view of the partner.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Serial/testutils/PtyPair.h"
#include "Utilities/CtrlState/ServerConnector.h"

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

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM" + std::to_string(kPort), pty.SlavePath());
  }
  void SetConfig(const std::string& name, std::uint32_t value) {
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword(name, value);
  }

  lx::testing::TempRegistry registry;
  lx::testing::PtyPair pty;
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

TEST_F(SerialTest, MonitorWatchdogJudgesProtocolPeersByTheirMessages) {
  SetConfig("SerialWatchdogEnable", 1);
  LxControllerStateSerialServerConnector server(&datastore, kPort);

  // A silent line that does not echo: probed with "X", then the fault.
  EXPECT_TRUE(WaitFor(3000ms, [&] { return HasFault(datastore, "Lost Serial COMM"); }));
  const auto probes = pty.Read(16, 300);
  ASSERT_FALSE(probes.empty());
  EXPECT_EQ(probes[0], 'X');

  // A peer speaking the protocol gets its answers and clears the fault; from then on the line
  // is judged by its messages and never probed.
  for (int i = 0; i < 15; ++i) {
    pty.Write(BuildStatusQuery(i, kPlainQuery));
    std::vector<std::uint8_t> reply;
    for (int reads = 0; reads < 20 && reply.size() < 36; ++reads) {  // probes may come first
      const auto part = pty.Read(36 - reply.size(), 500);
      if (part.empty()) break;
      for (const auto byte : part) {
        if (!(reply.empty() && byte == 'X')) reply.push_back(byte);
      }
    }
    ASSERT_EQ(reply.size(), 36u);
    EXPECT_EQ(WordAt(reply, 12), kStatusReply);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(HasFault(datastore, "Lost Serial COMM"));
  EXPECT_TRUE(WaitFor(3000ms, [&] { return HasFault(datastore, "Lost Serial COMM"); }));
  EXPECT_TRUE(pty.Read(16, 200).empty()) << "no probe bytes for a protocol peer";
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

}  // namespace
