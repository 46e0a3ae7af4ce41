// The device bases: the serial init-string parser, the single take over the batch, and the
// status block turned into crosspoints with lock/protect.
#include <gtest/gtest.h>

#include "RtrProtocolFramework/RtrProtocolBase.h"
#include "RtrProtocolFramework/RtrProtocolBaseSerial.h"

namespace {

// One init string and what ParseInitString must make of it. The port settings are compared only
// after a success, so the refused rows leave them at 0.
struct SerialCase {
  const char* initString;
  LxStatus status;
  int port;
  std::uint32_t baud;
  std::uint8_t parity;
  std::uint8_t dataBits;
  std::uint8_t stopBits;
};

// N, O and E give parity 0, 1 and 2, and the digit after them is the data bits as written. The
// stop digit is coded: 1 is stored as 0, while 2 is stored as 2. A small s at the start is
// accepted but a small n is not, and the text after the exclamation mark leaves the settings
// alone.
const SerialCase kSerialCases[] = {
    {"S,1,38400,N81", sLxSuccess, 1, 38400, 0, 8, 0},
    {"s,1,38400,E72", sLxSuccess, 1, 38400, 2, 7, 2},
    {"S,3,19200,O81!485", sLxSuccess, 3, 19200, 1, 8, 0},
    {"S,1,4800,N81", sLxInvalidArgument, 0, 0, 0, 0, 0},
    {"S,1,38400,n81", sLxInvalidArgument, 0, 0, 0, 0, 0},
    {"S,1,38400,N83", sLxInvalidArgument, 0, 0, 0, 0, 0},
    {"E,1,38400,N81", sLxInvalidArgument, 0, 0, 0, 0, 0},
    {"S,1,38400", sLxInvalidArgument, 0, 0, 0, 0, 0},
    {"", sLxInvalidArgument, 0, 0, 0, 0, 0},
};

TEST(SerialInitString, ParsesTheSerialPartAndRefusesEveryOtherForm) {
  for (const SerialCase& c : kSerialCases) {
    CRtrProtocolBaseSerial serial(nullptr);
    EXPECT_EQ(serial.ParseInitString(c.initString), c.status) << c.initString;
    if (c.status != sLxSuccess) continue;
    EXPECT_EQ(serial.comPort, c.port) << c.initString;
    EXPECT_EQ(serial.baudRate, c.baud) << c.initString;
    EXPECT_EQ(serial.parity, c.parity) << c.initString;
    EXPECT_EQ(serial.dataBits, c.dataBits) << c.initString;
    EXPECT_EQ(serial.stopBits, c.stopBits) << c.initString;
  }
}

// A device whose batch answers and status block the test sets.
class ScriptedDevice : public CRtrProtocolExBase {
 public:
  bool IsCommChannelAvailable() override { return channel; }
  LxStatus OpenCommChannel(bool) override { return sLxSuccess; }
  LxStatus CloseCommChannel() override { return sLxSuccess; }
  LxStatus SetOutputChop(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t) override {
    return sLxSuccess;
  }
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode, std::int32_t, std::int32_t, const MCTakeRecord&,
                                    std::vector<LxOutputXPT>&) override {
    return sLxSuccess;
  }
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t, LxPhysLvlInfoFromRtr&) override { return sLxSuccess; }
  // Keeps the first take and answers the take and the batch separately, so a test can make the two
  // disagree. Both spans must hold at least one element.
  LxStatus SetOutputXPTs(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) override {
    lastTake = takes[0];
    statuses[0] = takeStatus;
    return batchStatus;
  }
  // Hands out `block` even together with a failing status, which lets a test see that the caller
  // ignores it then.
  LxStatus ReadStatusBlock(std::int32_t, std::int32_t, std::int32_t,
                           std::vector<RtrStatusBlockEntry>& out) override {
    out = block;
    return blockStatus;
  }

  bool channel = true;
  LxStatus takeStatus = sLxSuccess;
  LxStatus batchStatus = sLxSuccess;
  LxShareRtrXPT lastTake{};
  std::vector<RtrStatusBlockEntry> block;
  LxStatus blockStatus = sLxSuccess;
};

TEST(ExBase, TheSingleTakeAnswersTheTakesStatusUnlessTheBatchFailedAsAWhole) {
  struct Case {
    LxStatus batch;
    LxStatus take;
    LxStatus result;
  };
  // Success and partial success let the take's own status through. The two failures replace it,
  // even for a take that went well: sLxRouterOffline over sLxSuccess gives sLxRouterOffline.
  const Case cases[] = {{sLxSuccess, sLxInvalidSrc, sLxInvalidSrc},
                        {sLxPartialSuccess, sLxInvalidDst, sLxInvalidDst},
                        {sLxFailed, sLxInvalidDst, sLxFailed},
                        {sLxRouterOffline, sLxSuccess, sLxRouterOffline}};
  for (const Case& c : cases) {
    ScriptedDevice device;
    device.batchStatus = c.batch;
    device.takeStatus = c.take;
    EXPECT_EQ(device.SetOutputXPT(tmLxManual, 77, 2, 5, 9), c.result);
    EXPECT_EQ(device.lastTake, (LxShareRtrXPT{2, 77, 5, 9})) << "level, user in ulLprID, input, output";
  }
}

TEST(ExBase, TheStatusBlockFillsOnlyTheEntriesItCovers) {
  ScriptedDevice device;
  // The second number of an entry is the input and the fourth the lock's ID. The third picks the
  // lock state: 1 is lock, 2 is protect, and the 7 here ends as release. A first number of 3 gives
  // sLxInvalidSrc, 0 gives sLxSuccess.
  device.block = {{0, 4, 1, 11}, {3, 5, 2, 12}, {0, 6, 7, 13}};
  // Four entries against a block of three, preset to values the block does not contain, so an
  // entry left alone can be told from a written one.
  std::vector<LxOutputXPTAndLPR> entries(4, LxOutputXPTAndLPR{-9, {lprLxPathLock, -9}, sLxFailed});
  ASSERT_EQ(device.GetOutputXPTsAndLPRs(1, 1, entries), sLxSuccess);
  EXPECT_EQ(entries[0], (LxOutputXPTAndLPR{4, {lprLxLock, 11}, sLxSuccess}));
  EXPECT_EQ(entries[1], (LxOutputXPTAndLPR{5, {lprLxProtect, 12}, sLxInvalidSrc}));
  EXPECT_EQ(entries[2], (LxOutputXPTAndLPR{6, {lprLxRelease, 13}, sLxSuccess}));
  EXPECT_EQ(entries[3], (LxOutputXPTAndLPR{-9, {lprLxPathLock, -9}, sLxFailed})) << "beyond the block";

  device.blockStatus = sLxRouterOffline;
  // The device still offers its three entries, so an input that stays -9 shows that the first one,
  // with input 4, was not copied.
  entries.assign(1, LxOutputXPTAndLPR{-9, {lprLxPathLock, -9}, sLxFailed});
  EXPECT_EQ(device.GetOutputXPTsAndLPRs(1, 1, entries), sLxRouterOffline);
  EXPECT_EQ(entries[0].lInput, -9) << "a failed read changes nothing";
}

TEST(ExBase, HealthFollowsTheInitStringAndTheCommChannel) {
  ScriptedDevice device;
  // Preset to the healthy state, so the first answer has to be written by the device.
  LxComponentHealthState health = chsLxOK;
  device.GetHealthState(health);
  EXPECT_EQ(health, chsLxUninitialized);
  device.SetInitString("x");
  device.GetHealthState(health);
  EXPECT_EQ(health, chsLxOK);
  // The init string stays set; the closed channel alone turns the health to disabled, while the
  // call itself still succeeds.
  device.channel = false;
  std::int32_t errors = -1;
  EXPECT_EQ(device.GetProtocolHealth(errors, health), sLxSuccess);
  EXPECT_EQ(health, chsLxDisabled);
  EXPECT_EQ(errors, 0);
}

}  // namespace
