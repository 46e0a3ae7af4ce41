// The system status texts, indicators and layouts.
#include <gtest/gtest.h>

#include "OmniDiag/Core/SystemStatus.h"

namespace {

using namespace lx::omnidiag;

TEST(OmniDiagSystemStatus, IndicatorsFromTheHealthBits) {
  HealthRecord health;
  health.flags = 0b1010'0000;      // DIAG and COMM reset
  health.card = 0b0100'1010;       // primary slot, healthy, state 2
  health.reference = 0b0010'0110;  // vertical 1, bit 2, AES 1
  health.powerSupplies = 0b0000'0101;
  StatusIndicators s = DecodeIndicators(health, 64, 0);
  EXPECT_TRUE(s.diagReset);
  EXPECT_FALSE(s.matrixReset);
  EXPECT_TRUE(s.commReset);
  EXPECT_TRUE(s.inPrimarySlot);
  EXPECT_TRUE(s.healthy);
  EXPECT_EQ(CardStateNames()[s.cardState], std::string("Offline"));
  EXPECT_FALSE(s.otherHealthy);
  EXPECT_TRUE(s.verticalRef1);
  EXPECT_FALSE(s.verticalRef2);
  EXPECT_TRUE(s.aesRef1);
  EXPECT_FALSE(s.box1063);  // bit 2 set
  EXPECT_TRUE(s.box1062);   // bit 6 clear
  EXPECT_EQ(s.supplyPresent, (std::array<bool, 8>{true, false, true}));

  // Router type 12 reads the reference bits its own way.
  health.reference = 0b0100'1000;
  s = DecodeIndicators(health, 12, 2);
  EXPECT_TRUE(s.aesRef1);    // bit 4 clear
  EXPECT_FALSE(s.box1062);   // bit 3 set
  EXPECT_TRUE(s.box1063);    // AES SYNC level: bit 5 clear
  EXPECT_TRUE(DecodeIndicators(health, 12, 6).box1063);  // otherwise bit 6 set
}

TEST(OmniDiagSystemStatus, TextsOfAuxDataAlarmsAndFans) {
  EXPECT_EQ(AuxDataText(0x8005), "Aux data: 10000000 00000101");
  HealthRecord health;
  EXPECT_TRUE(AlarmLines(health).empty());  // a reply without the alarm byte
  health.extended = true;
  health.alarms = 0xFF;
  const auto alarms = AlarmLines(health);
  ASSERT_EQ(alarms.size(), 7u);
  EXPECT_EQ(alarms[0], "Alarm 1: ON - Major");
  EXPECT_EQ(alarms[6], "Alarm 7: ON - Control Card Health");
  health.alarms = 0;
  EXPECT_EQ(AlarmLines(health)[4], "Alarm 5: Off - AES Ref/Clock/Timecode");
  EXPECT_EQ(FanLines({false, true}), (std::vector<std::string>{"Fan 1: OK", "Fan 2: Has Problem"}));
}

TEST(OmniDiagSystemStatus, LayoutByRouterTypeAndCard) {
  const StatusLayout big = LayoutFor(12, false);
  EXPECT_EQ(big.supplyColumns, 2u);
  EXPECT_FALSE(big.verticalRefRow);
  EXPECT_TRUE(big.aesRef1Only);
  EXPECT_TRUE(big.cpuResetDetails);
  EXPECT_FALSE(big.supplyTemperatures);
  const StatusLayout small = LayoutFor(56, true);
  EXPECT_EQ(small.supplyColumns, 4u);
  EXPECT_TRUE(small.box1063);
  EXPECT_EQ(small.caption1063, "Vert. Ref. 1 Selected");
  EXPECT_FALSE(small.cpuResetDetails);
  EXPECT_TRUE(small.supplyTemperatures);
  const StatusLayout t64 = LayoutFor(64, false);
  EXPECT_EQ(t64.caption1062, "AES Ref. 1 Selected");
  EXPECT_TRUE(t64.aesRefRow && t64.clock12MHz);
  const StatusLayout other = LayoutFor(97, false);
  EXPECT_TRUE(other.verticalRefRow);
  EXPECT_FALSE(other.aesRefRow || other.box1062 || other.box1063);
}

}  // namespace
