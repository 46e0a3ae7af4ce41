// The LXSP plug-in created by CLSID and driven against a scripted LXSP router on a
// pseudo-terminal pair that the registry names as its COM port.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolLxSerialStdCO/RtrProtocolLxsp.h"
#include "Platform/Com/Activation.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/SerialPort.h"
#include "RtrProtocolFramework/RtrProtocolComSupport.h"
#include "Utilities/Comm/testutils/FakeLxspRouter.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using lx::testing::FakeLxspRouter;
using Bytes = std::vector<std::uint8_t>;

// Has to agree with the port number in the "S,2,..." string that Start passes, because the
// registry value is named from this constant.
constexpr int kComPort = 2;
constexpr std::uint8_t kRouterType = 0x21;
// Two full reads of 64 and a remainder of 2, so the splitting of a long read shows in the frames.
constexpr std::uint16_t kOutputs = 130;

// Built on the first call and kept until the process ends. SetUpTestSuite calls it first so that
// the roots exist before the plug-in library is registered.
lx::testing::TempInstallRoots& Roots() {
  static lx::testing::TempInstallRoots roots;
  return roots;
}

// The high byte comes first: the bytes 0x00 0x82 read as 130. Put writes words in the same order.
std::uint16_t Word(const Bytes& f, std::size_t at) {
  return static_cast<std::uint16_t>((f[at] << 8) | f[at + 1]);
}
void Put(Bytes& b, std::uint16_t v) { b.insert(b.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}); }
// Repeats the request's four address bytes in the reply. For the requests 0x13, 0x5D, 0x50 and
// 0x4A the normal reply code is the request code plus 0x80, while 0x80 itself carries an error
// number.
Bytes Echo(const Bytes& f, std::uint8_t code, const Bytes& data) {
  return lx::lxsp::MakeFrame({f[1], f[2], f[3], f[4]}, code, data);
}

// A serial router with one level of 130 outputs, each on input output + 100; it knows no block
// read with status, is busy for the first try of every take to output 5, refuses takes to
// output 6 (destination locked) and never answers a take to output 7.
class SerialRouter {
 public:
  // The request code is at byte 6 and its data starts at byte 7. An empty result means that the
  // router stays silent.
  FakeLxspRouter::Writes Answer(const Bytes& f) {
    switch (f[6]) {
      case 0x01: {
        Bytes data{0};
        for (int v : {1, int{kOutputs}, 1, 0, 1, int{kOutputs}, 1}) Put(data, static_cast<std::uint16_t>(v));
        // The third address byte is replaced by the router type. This is where the plug-in can
        // learn the type that the machine-control test later finds in byte 1 of its request.
        return {lx::lxsp::MakeFrame({f[1], f[2], kRouterType, f[4]}, 0xD9, data)};
      }
      case 0x13: return {Echo(f, 0x93, {0, 9})};
      case 0x68: return {Echo(f, 0x80, {4})};  // unknown command
      case 0x5D: {
        const std::uint16_t first = Word(f, 7), count = Word(f, 9);
        Bytes data{0, f[7], f[8], static_cast<std::uint8_t>(count)};
        // Output n is on input n + 100, so the last output, 130, reads 230.
        for (std::uint16_t i = 0; i < count; ++i) Put(data, first + i + 100);
        return {Echo(f, 0xDD, data)};
      }
      case 0x50: {
        const std::uint16_t output = Word(f, 9);
        // exchange() answers the old value: false for the first such frame, which gets the busy
        // error, and true from then on. The flag is never reset, so one SerialRouter is busy only
        // once.
        if (output == 5 && !m_busyDone.exchange(true)) return {Echo(f, 0x80, {10})};
        if (output == 6) return {Echo(f, 0xD5, {})};
        if (output == 7) return {};
        return {Echo(f, 0xD0, Bytes(f.begin() + 7, f.begin() + 11))};
      }
      case 0x4A: {
        Bytes data{0, f[8], f[9], 0};
        // Every port gets the same word: port 5 with both flag bits set.
        for (std::uint16_t i = 0; i < Word(f, 10); ++i) Put(data, 0xC005);
        return {Echo(f, 0xCA, data)};
      }
      default: return {Echo(f, 0x80, {4})};
    }
  }

 private:
  std::atomic<bool> m_busyDone{false};
};

class LxSerialPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Roots();
    ASSERT_EQ(lx::RegisterPluginLibrary(LX_LXSERIAL_PLUGIN), S_OK);
  }

  // Called by each test rather than from SetUp, because the options differ. The registry value
  // must be there before the channel is opened, as it leads from the COM name to the
  // pseudo-terminal.
  void Start(const std::string& options = "") {
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey)
        .WriteString("COM" + std::to_string(kComPort), m_router.Pty().SlavePath());
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolLxSerialStdImpl, nullptr, CLSCTX_INPROC_SERVER,
                               ILxRtrProtocol4Itf::kIid, m_protocol.PutVoid()),
              S_OK);
    ASSERT_EQ(m_protocol.As(m_ex), S_OK);
    ASSERT_EQ(m_protocol.As(m_km), S_OK);
    // Preset to an error, so a call that returns S_OK without writing its status fails the next
    // check. The tests below do the same.
    LxStatus status = sLxUnknownSWError;
    ASSERT_EQ(m_protocol->Initialize("S,2,38400,N81" + options, "CPt_3", llmLxDebug, 3, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
    ASSERT_EQ(m_protocol->OpenCommChannel(lxbTrue, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in Start, when the object may not have been
    // created.
    if (m_protocol) m_protocol->Shutdown();
  }
  // How many frames of a request code the router has seen.
  long Sent(std::uint8_t code) const {
    // Counts frames, not calls, so busy retries are included.
    const auto frames = m_router.Frames();
    return std::count_if(frames.begin(), frames.end(), [&](const auto& f) { return f.bytes[6] == code; });
  }
  LxStatus Takes(const std::vector<std::uint32_t>& outputs, std::vector<LxStatus>& statuses) {
    std::vector<LxShareRtrXPT> takes;
    // The fields are level, user, input and output: each take puts input 2 on level 1 for user 9.
    for (std::uint32_t o : outputs) takes.push_back({1, 9, 2, o});
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_ex->SetOutputXPTs(takes, &statuses, &status), S_OK);
    return status;
  }

  // The router's handler uses `m_model`, so the model is declared first and destroyed last. The
  // interface pointers come after the router and are therefore released while it still exists.
  SerialRouter m_model;
  FakeLxspRouter m_router{[this](const Bytes& f) { return m_model.Answer(f); }};
  ComPtr<ILxRtrProtocol4Itf> m_protocol;
  ComPtr<ILxRtrProtocolEx3Itf> m_ex;
  ComPtr<ILxRtrProtocolKM4471MCItf> m_km;
};

TEST_F(LxSerialPlugin, Reads130OutputsAs64_64_2AfterTheBlockReadWithStatusIsRefused) {
  Start();
  LxPhysLvlInfoFromRtr info{};
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_ex->GetPhysLvlInfoFromRtr(1, &info, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);
  EXPECT_EQ(info.lOutputEnd, kOutputs);
  EXPECT_EQ(info.lRtrType, kRouterType);
  EXPECT_EQ(info.lCntrlCardType, 9);
  std::vector<LxOutputXPT> xpts;
  ASSERT_EQ(m_protocol->GetOutputXPTs(1, 1, kOutputs, &xpts, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);
  EXPECT_EQ(xpts[129].lInput, 230);
  // The second read shows that the refusal of 0x68 is remembered: it goes straight to 0x5D, giving
  // the same 64, 64, 2 again while 0x68 has been sent only once.
  ASSERT_EQ(m_protocol->GetOutputXPTs(1, 1, kOutputs, &xpts, &status), S_OK);
  std::vector<std::uint16_t> counts;
  for (const auto& f : m_router.Frames()) {
    if (f.bytes[6] == 0x5D) counts.push_back(Word(f.bytes, 9));
  }
  EXPECT_EQ(counts, (std::vector<std::uint16_t>{64, 64, 2, 64, 64, 2}));
  EXPECT_EQ(Sent(0x68), 1);
}

TEST_F(LxSerialPlugin, BusyRetriesAndErrorFramesGiveEachTakeItsStatus) {
  Start();
  std::vector<LxStatus> statuses;
  // Output 5 succeeds on its second try, output 6 is locked and output 8 is made. The locked
  // output does not end the batch, so two of three give a partial success.
  EXPECT_EQ(Takes({5, 6, 8}, statuses), sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxDstLocked, sLxSuccess}));
  EXPECT_EQ(Sent(0x50), 4);  // the busy take twice
  EXPECT_EQ(Takes({}, statuses), sLxFailed);
}

TEST_F(LxSerialPlugin, ARouterThatStopsAnsweringEndsTheBatchWithTheRestNotMade) {
  Start();
  std::vector<LxStatus> statuses;
  // The take to output 8 was made, yet the batch answers sLxRouterOffline and not a partial
  // success. The silent take is not repeated, and 9 and 10 are never sent, which leaves two
  // frames.
  EXPECT_EQ(Takes({8, 7, 9, 10}, statuses), sLxRouterOffline);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxRouterOffline, sLxFailed, sLxFailed}));
  EXPECT_EQ(Sent(0x50), 2);
}

TEST_F(LxSerialPlugin, TheStandbyControllerOfAnRs485RouterReportsNoData) {
  Start("!485");
  // Filled with 77 beforehand to show that the refused read leaves the caller's entries alone. The
  // check for no frames at the end covers opening the channel too.
  std::vector<LxOutputXPT> xpts(4, LxOutputXPT{77, sLxSuccess});
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_protocol->GetOutputXPTs(1, 1, 4, &xpts, &status), S_OK);
  EXPECT_EQ(status, sLxNotActive);
  EXPECT_EQ(xpts[0].lInput, 77);
  std::vector<LxOutputXPTAndLPR> entries;
  ASSERT_EQ(m_ex->GetOutputXPTsAndLPRs(1, 1, 4, &entries, &status), S_OK);
  EXPECT_EQ(status, sLxNotActive);
  EXPECT_TRUE(m_router.Frames().empty());
}

// A number that the request cannot carry is refused on its own, never cut to another port or
// level; the other takes of the batch go out.
TEST_F(LxSerialPlugin, TakesWithNumbersBeyondTheRequestFieldsAreRefusedUnsent) {
  Start();
  // Cut to 16 bits, 0x10002, 0x10008 and 0x10009 would become the ordinary numbers 2, 8 and 9. A
  // cut would thus show up as a success and an extra frame, not as an error from the router.
  const std::vector<LxShareRtrXPT> takes{
      {256, 9, 2, 8}, {1, 9, 0x10002, 8}, {1, 9, 2, 0x10008}, {1, 0x10009, 2, 8}, {1, 9, 2, 8}};
  std::vector<LxStatus> statuses;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_ex->SetOutputXPTs(takes, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxInvalidLevel, sLxInvalidSrc, sLxInvalidDst, sLxInvalidArgument,
                                             sLxSuccess}));
  EXPECT_EQ(Sent(0x50), 1);
  const std::vector<LxShareRtrSetLPR> records{{1, 0x10008, {1, 9}}, {300, 8, {1, 9}}};
  std::vector<LxStatus> lprStatuses;
  ASSERT_EQ(m_ex->SetOutputLPRs(records, &lprStatuses, &status), S_OK);
  EXPECT_EQ(lprStatuses, (std::vector<LxStatus>{sLxInvalidDst, sLxInvalidLevel}));
  // Counts frames of every code: the one good take is all that was sent, by the opening, the takes
  // and the lock/protect records together.
  EXPECT_EQ(m_router.Frames().size(), 1u) << "nothing more reached the router";
}

// A block the request cannot carry (its count is 16 bits) is refused, and so is a count beyond
// what a caller's array may be sized to.
TEST_F(LxSerialPlugin, BlocksBeyondTheRequestFieldsAreRefused) {
  Start();
  std::vector<LxOutputXPT> xpts;
  LxStatus status = sLxUnknownSWError;
  // Starting at 0 makes the last output 0xFFFF, which still fits, so it is the count alone that is
  // refused. Cut to 16 bits, 0x10000 would be a count of 0.
  ASSERT_EQ(m_protocol->GetOutputXPTs(1, 0, 0x10000, &xpts, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidArgument);
  std::vector<LxOutputXPTAndLPR> entries;
  ASSERT_EQ(m_ex->GetOutputXPTsAndLPRs(1, 0, 0x10000, &entries, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidArgument);
  std::vector<LxKM4471MCXPT> ports;
  // The level has not been read, so the device itself would answer sLxInvalidLevel. Getting
  // sLxInvalidArgument shows that the count is refused before the device is asked.
  ASSERT_EQ(m_km->KM4471GetMCXPTs(1, 1, lx::rtrprotocol::kMaxBlockEntries + 1, &ports, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidArgument);
  EXPECT_TRUE(ports.empty());
  EXPECT_TRUE(m_router.Frames().empty());
}

TEST_F(LxSerialPlugin, MachineControlWordsInSystemNumbering) {
  Start();
  std::vector<LxKM4471MCXPT> ports;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_km->KM4471GetMCXPTs(1, 1, 2, &ports, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidLevel);  // the level has not been read yet
  LxPhysLvlInfoFromRtr info{};
  ASSERT_EQ(m_ex->GetPhysLvlInfoFromRtr(1, &info, &status), S_OK);
  ASSERT_EQ(m_km->KM4471GetMCXPTs(1, 1, 2, &ports, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);
  // The word 0xC005 on a level whose outputs start at 1: port 5, in use, and lxbFalse because the
  // transmit bit is set.
  EXPECT_EQ(ports[1], (LxKM4471MCXPT{5, lxbTrue, lxbFalse}));
  EXPECT_EQ(m_router.Frames().back().bytes[1], kRouterType);
}

TEST(LxSerialInitString, PortBaudTimeOutAndRs485) {
  struct Case {
    const char* init;
    LxStatus status;
    int port;
    std::uint32_t timeout;
    bool rs485;
  } cases[] = {
      {"S,2,38400,N81!500", sLxSuccess, 2, 500, false},
      {"S,2,38400,N81!50", sLxSuccess, 2, 100, false},
      {"S,2,38400,N81!485", sLxSuccess, 2, 485, true},
      {"S,2,38400", sLxInvalidArgument, 0, 100, false},
      {"S,2,12345,N81", sLxInvalidArgument, 0, 100, false},
  };
  for (const Case& c : cases) {
    // A new device for each string, so no setting carries over. The port is compared only after a
    // success, while the timeout must hold its default after a refused string as well.
    RtrProtocolLxsp device;
    EXPECT_EQ(device.Initialize(1, c.init), c.status) << c.init;
    if (c.status == sLxSuccess) {
      EXPECT_EQ(device.ComPort(), c.port) << c.init;
    }
    EXPECT_EQ(device.TimeoutMs(), c.timeout) << c.init;
    EXPECT_EQ(device.IsRs485(), c.rs485) << c.init;
  }
}

TEST(LxSerialPublic, KeepsToTheRequestsEveryUnitAnswers) {
  RtrProtocolLxspPublic device;
  LxPhysLvlInfoFromRtr info{};
  EXPECT_EQ(device.GetBackgroundStatusBlockSize(), 1);
  // RtrProtocolLxspPublic does not override this method, so the refusal comes from
  // RtrProtocolLxsp. The device was never initialized, so none of these answers may depend on an
  // open port.
  EXPECT_EQ(device.GetPhysLvlInfoFromRtr(1, info), sLxFeatureNotSupported);
  std::vector<RtrStatusBlockEntry> block;
  EXPECT_EQ(device.ReadStatusBlock(1, 1, 4, block), sLxFeatureNotSupported);
  EXPECT_FALSE(device.SupportsSetOutputLock());
}

}  // namespace
