// Machine-control levels: pairs, broadcast listeners and the ports each take changes.
#include <gtest/gtest.h>

#include "LxRtrProtocolVirtualCO/VirtualMCRtrLvl.h"
#include "VirtualTestEnvironment.h"

namespace {

using Changes = std::vector<LxOutputXPT>;

// Checks the status itself and returns the reported changes, so a test can ignore them when it
// expects a refusal. The third value of the request is 1 for a broadcast link and 0 for a pair.
Changes Link(VirtualMCRtrLvl& level, std::int32_t controlling, std::int32_t other, bool broadcast,
             LxStatus expected = sLxSuccess) {
  Changes changed;
  EXPECT_EQ(level.SetMCXPTAndReturnChanges(1, {controlling, other, broadcast ? 1 : 0}, changed), expected);
  return changed;
}

TEST(VirtualMCLevel, PairsAndBroadcastListenersReportEveryPortTheyChange) {
  VirtualMCRtrLvl level(virtual_test::Level(201, 1, 2, 10, 10));
  // The other port is reported first and the controlling port last; lInput holds the number of the
  // changed port here, not an input feeding it.
  EXPECT_EQ(Link(level, 5, 7, false),
            (Changes{{7, sLxMCPortSlavePointToPoint}, {5, sLxMCPortMasterPointToPoint}}));
  EXPECT_EQ(level.GetXPT(7).input, 5);
  EXPECT_EQ(level.GetXPT(5).input, 7);

  // Only ports whose status changes are reported: 8 joins and 5 turns from pair master to
  // broadcast master, while 7 is left out.
  EXPECT_EQ(Link(level, 5, 8, true), (Changes{{8, sLxMCPortSlaveReceiveOnly}, {5, sLxMCPortMasterBroadcast}}));
  EXPECT_EQ(level.GetPortStatus(7), sLxMCPortSlavePointToPoint) << "the partner stays";

  // Linking a port to itself frees it together with every port attached to it. A free port then
  // reads itself as its input.
  const Changes freed = Link(level, 5, 5, false);
  for (const std::int32_t port : {5, 7, 8}) {
    EXPECT_EQ(level.GetPortStatus(port), sLxFreeSrc) << port;
    EXPECT_EQ(level.GetXPT(port).input, port) << port;
    EXPECT_NE(std::find_if(freed.begin(), freed.end(), [&](const LxOutputXPT& x) { return x.lInput == port; }),
              freed.end())
        << port << " reported";
  }
}

TEST(VirtualMCLevel, PortsBeyondEitherRangeAreRefused) {
  LxPhysLvlInfo3 info = virtual_test::Level(202, 1, 2, 12, 6);  // more inputs than outputs
  VirtualMCRtrLvl level(info);
  // Port 7 is a valid input but lies beyond the 6 outputs, and a link needs both ports in both
  // ranges. Ports 2 and 6 below still fit.
  Link(level, 7, 1, false, sLxInvalidDst);
  Link(level, -1, 1, false, sLxInvalidDst);
  Link(level, 2, 6, false);
  // A take through the ordinary path may name any input of the range: the port table holds it.
  EXPECT_EQ(level.ValidateAndSetXPT(1, 12, 3), sLxSuccess);
  EXPECT_EQ(level.GetXPT(3).input, 12);
  // Port 12 is the slave, so the output of an ordinary take, 3, is the controlling side.
  EXPECT_EQ(level.GetPortStatus(12), sLxMCPortSlavePointToPoint);
  LxPhysLvlInfoFromRtr fromRtr;
  EXPECT_EQ(level.GetPhysLvlInfoFromRtr(fromRtr), sLxSuccess);
  EXPECT_EQ(fromRtr.lRtrType, 56);
  EXPECT_EQ(fromRtr.lSignalType, 3);
}

}  // namespace
