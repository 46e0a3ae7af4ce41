// The requests of the router server's port as its handlers read them: the flag words of takes,
// the counts checked against the message, the lock/protect items collected up to an unknown code.
#include "Server/LxRtrServerCO/Partner/PartnerMessages.h"

#include <gtest/gtest.h>

#include "Utilities/Comm/LxepFrame.h"

namespace {

using namespace rtr_partner;

// A request of `code` with `body`; `length` overrides the length word.
lx::lxep::LxepMessage Message(std::uint32_t code, const std::vector<std::uint32_t>& body) {
  // The four header words take 16 bytes and each body word 4, so a body of three words has length
  // 28. Words are written high byte first.
  std::vector<std::uint32_t> words = {kProtocolId, 1, static_cast<std::uint32_t>(16 + 4 * body.size()), code};
  words.insert(words.end(), body.begin(), body.end());
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(w >> shift));
  return lx::lxep::LxepMessage(bytes);
}

TEST(PartnerMessages, DevTakeFlagsDecodeIntoModeAndFlags) {
  struct Case {
    std::uint32_t flags;
    LxTakeMode mode;
    int mc, chop;
  } cases[] = {
      {0x00000000, tmLxManual, 0, 0},     {0x00000001, tmLxAutomatic, 0, 0}, {0x00000007, tmLxAutomatic, 0, 0},
      {0x00010001, tmLxAutomatic, 0, 1},  {0x00020000, tmLxFreeSrc, 0, 0},   {0x00000201, tmLxAutomatic, 2, 0},
      {0x00000300, tmLxManual, 0, 0},     {0x01000001, tmLxAutomatic, 0, 0},
  };
  for (const Case& c : cases) {
    // Item order is destination VLID, source device, source VLID, flags.
    const LxDevTakeData2 take = DecodeDevTakeItem(4, 5, 6, c.flags);
    EXPECT_EQ(take.eTakeMode, c.mode) << std::hex << c.flags;
    EXPECT_EQ(take.oTakeFlags.cMCRouterFlag, c.mc) << std::hex << c.flags;
    EXPECT_EQ(take.oTakeFlags.cChop, c.chop) << std::hex << c.flags;
    EXPECT_EQ(take.oTakeFlags.cSyncTakeFlag, 1) << "every mirrored device take is a sync take";
    EXPECT_EQ(take.lDstVLID, 4);
    EXPECT_EQ(take.lSrcDevID, 5);
    EXPECT_EQ(take.lSrcVLID, 6);
  }
}

TEST(PartnerMessages, RtrTakeFlagsDecodeIntoModeAndSyncFlag) {
  struct Case {
    std::uint32_t flags;
    LxTakeMode mode;
    int mc, chop, sync;
  } cases[] = {
      {0x04000000, tmLxManual, 0, 0, 2},    {0x02000001, tmLxAutomatic, 0, 0, 1},
      {0x00010101, tmLxAutomatic, 1, 1, 1}, {0x00020000, tmLxManual, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // The source port comes first and the level second, unlike the order of the structure's use
    // elsewhere.
    const LxRtrTakeData2 take = DecodeRtrTakeItem(7, 30, 9, c.flags);
    EXPECT_EQ(take.eTakeMode, c.mode) << std::hex << c.flags;
    EXPECT_EQ(take.oTakeFlags.cMCRouterFlag, c.mc) << std::hex << c.flags;
    EXPECT_EQ(take.oTakeFlags.cChop, c.chop) << std::hex << c.flags;
    EXPECT_EQ(take.oTakeFlags.cSyncTakeFlag, c.sync) << std::hex << c.flags;
    EXPECT_EQ(take.lSrcPort, 7);
    EXPECT_EQ(take.lPhysLevelID, 30);
    EXPECT_EQ(take.lDstPort, 9);
  }
}

TEST(PartnerMessages, CountsMustBePositiveAndFitTheMessage) {
  // user, destination, count, then items of four words
  EXPECT_FALSE(DecodeDevTake(Message(kDevTake, {1, 2, 0})));
  // Read as signed, this count is -1.
  EXPECT_FALSE(DecodeDevTake(Message(kDevTake, {1, 2, 0xFFFFFFFF, 1, 2, 3, 4})));
  // Two items need eight words and only four follow.
  EXPECT_FALSE(DecodeDevTake(Message(kDevTake, {1, 2, 2, 1, 2, 3, 4})));
  // The message ends before the count word.
  EXPECT_FALSE(DecodeDevTake(Message(kDevTake, {1, 2})));
  // The second item is 5, 6, 7, 0: source device 6, and flags of 0 make it a manual take.
  const auto dev = DecodeDevTake(Message(kDevTake, {11, 22, 2, 1, 2, 3, 1, 5, 6, 7, 0}));
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->userId, 11);
  EXPECT_EQ(dev->dstDevId, 22);
  ASSERT_EQ(dev->takes.size(), 2u);
  EXPECT_EQ(dev->takes[1].oDevTakeData.lSrcDevID, 6);
  EXPECT_EQ(dev->takes[1].oDevTakeData.eTakeMode, tmLxManual);

  // user, count, then items of four words
  EXPECT_FALSE(DecodeRtrTake(Message(kRtrTake, {1, 0})));
  // Negative when signed; taken as unsigned, four times this count wraps to 0 in 32 bits, so a
  // size check done in that width would let it through.
  EXPECT_FALSE(DecodeRtrTake(Message(kRtrTake, {1, 0x80000000, 1, 2, 3, 4})));
  EXPECT_FALSE(DecodeRtrTake(Message(kRtrTake, {1, 1, 1, 2, 3})));
  const auto rtr = DecodeRtrTake(Message(kRtrTake, {5, 1, 3, 30, 4, 1}));
  ASSERT_TRUE(rtr);
  EXPECT_EQ(rtr->userId, 5);
  ASSERT_EQ(rtr->takes.size(), 1u);
  EXPECT_EQ(rtr->takes[0].lDstPort, 4);

  EXPECT_FALSE(DecodeSetRtrLPR(Message(kSetRtrLPR, {1, 0})));
  // Two items of three words need six; three are present.
  EXPECT_FALSE(DecodeSetRtrLPR(Message(kSetRtrLPR, {1, 2, 0, 30, 4})));
}

TEST(PartnerMessages, LockProtectItemsAreCollectedUpToTheFirstUnknownCode) {
  // Four items of code, level, port. Code 0 is a lock on a destination and 7 a release on a
  // source; 9 is unknown and ends the list, so the last item, code 2, is not collected although it
  // follows. Port 0x10004 keeps its low half, 4.
  const auto request = DecodeSetRtrLPR(Message(kSetRtrLPR, {9, 4, 0, 30, 0x10004, 7, 30, 5, 9, 30, 6, 2, 30, 7}));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->userId, 9);
  ASSERT_EQ(request->items.size(), 2u);
  EXPECT_EQ(request->items[0].eOperation, lprLxLock);
  EXPECT_EQ(request->items[0].eDirection, ddLxDestination);
  EXPECT_EQ(request->items[0].sPort, 4) << "only the low 16 bits of the port";
  EXPECT_EQ(request->items[1].eOperation, lprLxRelease) << "a force release writes a release";
  EXPECT_EQ(request->items[1].eDirection, ddLxSource);
  // The very first code is unknown, and a request with no collected item is refused as a whole,
  // not accepted as an empty list.
  EXPECT_FALSE(DecodeSetRtrLPR(Message(kSetRtrLPR, {9, 1, 8, 30, 4}))) << "nothing collected";
}

}  // namespace
