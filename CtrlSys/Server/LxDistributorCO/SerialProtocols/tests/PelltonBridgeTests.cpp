// The Pellton bridge on a pseudo-terminal, the test playing the JX5000 on the far end, in front
// of a scripted distributor, a scripted bridge protocol plug-in and scripted configuration reads.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "EsBusFrame.h"
#include "PelltonBridge.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Serial/testutils/PtyPair.h"
#include "ScriptedDistributor.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

// Names the registry value "COM7" and goes into the setup text, so both must use this constant for
// the bridge to find the pseudo-terminal.
constexpr int kPort = 7;
constexpr std::int32_t kBridgeRouter = 42;

// Notes the crosspoints the bridge sends towards the JX5000 and reports success for them. The
// other methods return E_NOTIMPL, so a bridge that came to depend on one of them would get a
// failure here.
class ScriptedProtocol : public ComObject<ILxRtrProtocol4Itf> {
 public:
  // Returns a copy made under the lock, since the bridge can add an entry from another thread
  // while the test compares.
  std::vector<std::string> Forwarded() {
    std::lock_guard guard(m_lock);
    return m_forwarded;
  }
  HRESULT SetOutputXPT(LxTakeMode, std::int32_t user, std::int32_t level, std::int32_t input, std::int32_t output,
                       LxStatus* peStatus) override {
    std::lock_guard guard(m_lock);
    m_forwarded.push_back("user " + std::to_string(user) + " level " + std::to_string(level) + " " +
                          std::to_string(input) + "->" + std::to_string(output));
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT Initialize(const std::string&, const std::string&, LxLocalLogMode, std::int32_t, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT Shutdown() override { return E_NOTIMPL; }
  HRESULT GetInitString(std::string*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT IsCommChannelAvailable(LxBoolean*) override { return E_NOTIMPL; }
  HRESULT OpenCommChannel(LxBoolean, LxStatus*) override { return E_NOTIMPL; }
  HRESULT CloseCommChannel(LxStatus*) override { return E_NOTIMPL; }
  HRESULT PerformDetectRouter(LxStatus*) override { return E_NOTIMPL; }
  HRESULT PerformInitializeRouter(LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetMinTimeBetweenBackgroundPolls(std::int32_t*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetMinTimeBetweenStatusRequests(std::int32_t*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetBackgroundStatusBlockSize(std::int32_t*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetOutputXPTs(std::int32_t, std::int32_t, std::int32_t, std::vector<LxOutputXPT>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetProtocolHealth(std::int32_t*, LxComponentHealthState*, LxStatus*) override { return E_NOTIMPL; }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_forwarded;
};

LxDatasetUtils::CLxVariant Cell(std::int32_t value) {
  LxDatasetUtils::CLxVariant cell;
  // Fills the number alone; the overload below fills the text alone. A cell must be made with the
  // kind its reader looks at, or the reader finds a default value.
  cell.m_lValue = value;
  return cell;
}
LxDatasetUtils::CLxVariant Cell(const std::string& text) {
  LxDatasetUtils::CLxVariant cell;
  cell.m_strValue = text;
  return cell;
}

// A crosspoint command of the JX5000.
Bytes Command(std::uint8_t level, std::uint16_t input, std::uint16_t output) {
  // Numbers go high byte first, input before output. Level 0 from 1 to 2 is 42 00 00 00 01 00 02
  // before BuildFrame wraps it.
  return lx::esbus::BuildFrame(Bytes{0x42, 0x00, level, static_cast<std::uint8_t>(input >> 8),
                                     static_cast<std::uint8_t>(input), static_cast<std::uint8_t>(output >> 8),
                                     static_cast<std::uint8_t>(output)});
}
Bytes Report(std::uint8_t level, std::uint16_t input, std::uint16_t output) {
  // Here the output comes before the input, the other way round from a command: the report on 1 to
  // 2 has 00 02 first and 00 01 at its end.
  return lx::esbus::BuildFrame(Bytes{0x23, 0x47, 0x00, level, static_cast<std::uint8_t>(output >> 8),
                                     static_cast<std::uint8_t>(output), 0x00, 0x01,
                                     static_cast<std::uint8_t>(input >> 8), static_cast<std::uint8_t>(input)});
}
LxDevNotifyData Change(std::int32_t dst, std::int32_t level, std::int32_t src) {
  LxDevNotifyData e{};
  e.lDstDevID = dst;
  e.lDstVLID = level;
  e.lSrcDevID = src;
  return e;
}

class PelltonBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // files.
    m_root = fs::temp_directory_path() / ("pnbridge." + std::to_string(::getpid()));
    fs::create_directories(m_root);
    ::setenv("LX_INSTALL_ROOT", m_root.c_str(), 1);
    // The bridge is told just a port number, so this entry is what leads it from COM7 to the
    // pseudo-terminal. It must be written before Start.
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM" + std::to_string(kPort), m_pty.SlavePath());
    // Pellton levels 0 and 1 are virtual levels 3 and 4; devices 20 to 22 are inputs and outputs 1 to 3.
    std::ofstream(m_root / "bridge.cfg") << "3,4\n20,1,1\n21,2,2\n22,3,3\n";
    m_configPath = lx::ToWindowsPath((m_root / "bridge.cfg").string()).value_or("");
  }
  void TearDown() override {
    // The bridge keeps its log in this directory, so it is stopped before the directory is
    // removed. The check covers a test that ended without a bridge.
    if (m_bridge) m_bridge->Stop();
    fs::remove_all(m_root);
    ::unsetenv("LX_INSTALL_ROOT");
  }

  // Builds a new distributor and bridge and returns what Initialize says, so a test can expect a
  // refusal as well. A second call replaces both, and a bridge that is running should be stopped
  // before it.
  bool Start(const std::string& appParams = "PATH=3", DistributorScript script = {}) {
    m_distributor = MakeComObject<ScriptedDistributor>(std::move(script));
    PelltonBridgeServices services;
    services.readDataset = [this](const std::string& sql, LxDataset* rows) {
      // Finding the text at position 0 means that the query starts with it. Only Path_ID 3 has a
      // row, so "PATH=4" leads to an empty record set.
      if (sql.rfind("Select Path_FilePath", 0) == 0) {
        if (sql != "Select Path_FilePath from Path where Path_ID = 3") return sLxEmptyRecordSet;
        *rows = {{Cell(m_configPath)}};
      } else if (sql == CPelltonBridge::kRouterQuery) {
        *rows = {{Cell(kBridgeRouter)}};
      } else {
        return sLxEmptyRecordSet;
      }
      return sLxSuccess;
    };
    services.makeDistributor = [d = m_distributor] { return ComPtr<ILxDevControl2Itf>(d.Get()); };
    // The protocol is captured as it is now. A test that wants a fresh one has to replace
    // m_protocol before Start, or the bridge goes on writing to the old one.
    services.locateProtocol = [p = m_protocol](std::int32_t router) {
      return router == kBridgeRouter ? ComPtr<ILxRtrProtocol4Itf>(p.Get()) : nullptr;
    };
    services.logDirectory = m_root.string();
    services.agingStart = std::chrono::milliseconds(0);
    // Short, so that a test can watch a change expire. The other side of this is that a test which
    // confirms a change has to send its command at once, as after 300 ms the bridge may have
    // dropped the change and would take the command anew.
    services.pendingLifetime = std::chrono::milliseconds(300);
    m_bridge = MakeComObject<CPelltonBridge>(std::move(services));
    PelltonBridgeRow row;
    row.appId = 6;
    row.appParams = appParams;
    row.logMode = llmLxDebug;
    row.setupParams = "S," + std::to_string(kPort) + ",9600,N81";
    return m_bridge->Initialize(row);
  }

  // The bytes that arrive within the wait.
  Bytes Heard(std::size_t most, int waitMs = 1000) { return m_pty.Read(most, waitMs); }
  std::string BridgeLog() {
    // Flushed first, or lines the bridge has logged but not yet written would be missing from the
    // file.
    m_bridge->Log().FlushLogFile();
    std::ifstream in(m_root / "PelltonBridge.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Until the bridge's log holds `text`, for at most 10 s: the bridge's own thread writes it.
  std::string BridgeLogOnceItHas(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string log = BridgeLog();
    // On a timeout the log is returned as it stands, so the caller's own check fails and prints
    // what was there.
    while (log.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      log = BridgeLog();
    }
    return log;
  }
  // Hands the events to the bridge as its distributor would, on the caller's thread, so Forwarded
  // can be checked right after it returns.
  void Notify(std::vector<LxDevNotifyData> events) {
    LxStatus status = sLxFailed;
    ASSERT_EQ(m_bridge->DevNotifyEvent(events, &status), S_OK);
  }

  lx::testing::TempRegistry m_registry;
  lx::testing::PtyPair m_pty;
  fs::path m_root;
  std::string m_configPath;
  ComPtr<ScriptedDistributor> m_distributor;
  ComPtr<ScriptedProtocol> m_protocol = MakeComObject<ScriptedProtocol>();
  ComPtr<CPelltonBridge> m_bridge;
};

TEST_F(PelltonBridge, TakesCommandsAndPassesChangesOnWithoutEchoes) {
  ASSERT_TRUE(Start());
  // A command: acknowledged, taken as user 0 with tielines allowed, reported.
  m_pty.Write(Command(0, 1, 2));
  Bytes expected{0x04};
  const Bytes report = Report(0, 1, 2);
  expected.insert(expected.end(), report.begin(), report.end());
  EXPECT_EQ(Heard(expected.size()), expected);
  // The numbers went through the configuration: input 1 is device 20, output 2 is device 21 and
  // Pellton level 0 is virtual level 3.
  EXPECT_EQ(m_distributor->Calls().back(), "devtake user 0 dst 21.3 src 20.3 tielines 1");

  // The change that take made comes back: it is the bridge's own, not passed on.
  Notify({Change(21, 3, 20)});
  // A change made here goes to the JX5000, and its command confirming it is reported untaken.
  Notify({Change(22, 3, 21), Change(22, 9, 21)});
  // The list holds one entry after three changes, so it also proves that the echo of the take was
  // held back. Device 21 is input 2 and device 22 is output 3.
  EXPECT_EQ(m_protocol->Forwarded(), std::vector<std::string>{"user 0 level 0 2->3"}) << "level 9 is not bridged";
  // Counted before the command is sent, so that the comparison below shows whether it led to
  // another take.
  const std::size_t takes = m_distributor->Calls().size();
  m_pty.Write(Command(0, 2, 3));
  expected = {0x04};
  const Bytes confirmed = Report(0, 2, 3);
  expected.insert(expected.end(), confirmed.begin(), confirmed.end());
  EXPECT_EQ(Heard(expected.size()), expected);
  EXPECT_EQ(m_distributor->Calls().size(), takes) << "a confirmation is not taken again";

  // A command on a level the list does not hold: acknowledged only.
  m_pty.Write(Command(5, 1, 2));
  // Asks for more than the one byte expected, so that a report following the acknowledgement would
  // be seen.
  EXPECT_EQ(Heard(8, 500), Bytes{0x04});
  EXPECT_THAT(BridgeLog(), HasSubstr("Error handling crosspoint command, level 5 is not configured for this interface."));
}

// The change of a take can come back before the take's answer: it is the bridge's own all the
// same. A take that fails expects no change, so the same change made later elsewhere goes on.
TEST_F(PelltonBridge, ATakesChangeBackBeforeItsAnswerIsItsOwnAndAFailedTakeExpectsNone) {
  DistributorScript script;
  // The script calls this while the take is still under way. The bridge therefore has to note the
  // change it expects before it makes the take; noting it on the answer would be too late, and the
  // change would be sent back.
  script.duringDeviceTake = [this] { Notify({Change(21, 3, 20)}); };
  ASSERT_TRUE(Start("PATH=3", std::move(script)));
  m_pty.Write(Command(0, 1, 2));
  Heard(14);
  EXPECT_EQ(m_distributor->Calls().back(), "devtake user 0 dst 21.3 src 20.3 tielines 1");
  EXPECT_EQ(m_protocol->Forwarded(), std::vector<std::string>{}) << "the take's own change went back to the JX5000";
  m_bridge->Stop();
  m_bridge = nullptr;
  // A new protocol starts with an empty list, so an entry seen later belongs to the second bridge.
  m_protocol = MakeComObject<ScriptedProtocol>();

  DistributorScript refusing;
  refusing.deviceTakeStatus = sLxDstLocked;
  ASSERT_TRUE(Start("PATH=3", std::move(refusing)));
  m_pty.Write(Command(0, 1, 2));
  Heard(8);
  // The acknowledgement can arrive before the take has failed, so the test waits for the log line.
  // A change sent sooner could still count as the take's own and be held back.
  EXPECT_THAT(BridgeLogOnceItHas("Error taking source device 20"), HasSubstr("status = sLxDstLocked"));
  Notify({Change(21, 3, 20)});
  // The very change that was held back above goes out here, because the failed take left nothing
  // to expect.
  EXPECT_EQ(m_protocol->Forwarded(), std::vector<std::string>{"user 0 level 0 1->2"});
}

TEST_F(PelltonBridge, DropsChangesNeverConfirmedAndCancelsItsRegistrationAtStop) {
  ASSERT_TRUE(Start());
  // Device 20 to device 22 on virtual level 4 is input 1 to output 3 on Pellton level 1. No
  // command confirms it, so it stays pending until its 300 ms are over.
  Notify({Change(22, 4, 20)});
  EXPECT_EQ(m_protocol->Forwarded(), std::vector<std::string>{"user 0 level 1 1->3"});
  const std::string dropped = "Dropping pending JX5000 take for dst = 22 src = 20 lvl = 4.  The JX5000 may be out of sync.";
  EXPECT_THAT(BridgeLogOnceItHas(dropped), HasSubstr(dropped));
  // Once dropped, the JX5000's late command is a take of its own.
  m_pty.Write(Command(1, 1, 3));
  Heard(14);
  EXPECT_EQ(m_distributor->Calls().back(), "devtake user 0 dst 22.4 src 20.4 tielines 1");
  m_bridge->Stop();
  // Read after Stop, since the cancellation is part of stopping. The first call being a
  // registration shows that it came before the take.
  const std::vector<std::string> calls = m_distributor->Calls();
  EXPECT_EQ(calls.front(), "devregister 20");
  EXPECT_EQ(calls.back(), "devcancel");
}

TEST_F(PelltonBridge, StaysInactiveWithoutItsConfigurationFile) {
  // The text contains "PATH" but no "PATH=" with a number. The reason is in the log although
  // Initialize failed, so the log has to be open before the parameters are checked.
  EXPECT_FALSE(Start("NOPATH"));
  EXPECT_THAT(BridgeLog(), HasSubstr("which must include \"PATH=X\""));
  EXPECT_FALSE(Start("PATH=4"));
  EXPECT_THAT(BridgeLog(), HasSubstr("Unable to read config file path (ID = 4) from the Path table."));
}

}  // namespace
