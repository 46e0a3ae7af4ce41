// Who a take is made for, and the transactions log lines of device and physical takes.
#include <gtest/gtest.h>

#include <map>

#include "LxLocalDBObj/LxLocalDB.h"
#include "TakeLogLine.h"

namespace {

// Names of a few devices, levels and users; every other ID has none.
class NamedLocalDb : public CLxLocalDB {
 public:
  HRESULT GetDeviceName(std::int32_t id, std::string* name) override { return Find(kDevices, id, name); }
  HRESULT GetLevelName(std::int32_t id, std::string* name) override { return Find(kLevels, id, name); }
  HRESULT GetLxUserNameByID(std::int32_t id, std::string* name) override { return Find(kUsers, id, name); }

 private:
  // An unknown ID still returns S_OK, with an empty name, so the code under test can tell a
  // missing name only by the empty string.
  static HRESULT Find(const std::map<std::int32_t, std::string>& names, std::int32_t id, std::string* name) {
    auto it = names.find(id);
    *name = it != names.end() ? it->second : "";
    return S_OK;
  }
  inline static const std::map<std::int32_t, std::string> kDevices{{12, "CAM 1"}, {40, "MON 4"}};
  inline static const std::map<std::int32_t, std::string> kLevels{{3, "SDI"}};
  inline static const std::map<std::int32_t, std::string> kUsers{{5, "operator"}};
};

// The braces zero the fields not set here. userByte matters only when the requester's ID turns out
// to be a client address.
LxDevTakeData2 Take(std::int32_t dstLevel, std::int32_t srcDev, std::int32_t srcLevel, std::int8_t userByte = 0) {
  LxDevTakeData2 take{};
  take.lDstVLID = dstLevel;
  take.lSrcDevID = srcDev;
  take.lSrcVLID = srcLevel;
  take.oTakeFlags.cReserved2 = userByte;
  return take;
}

// 10.1.2.3 as sockets store it: the first octet in the lowest byte.
constexpr std::int32_t kClientAddress = static_cast<std::int32_t>(0x0302010Au);

// The top byte decides: 5 has none and stays a user ID, while 0x0302010A has 3 there and is taken
// as an address, with the user read from the take.
TEST(TakeRequester, AUserIdWithATopByteIsAClientAddress) {
  const TakeRequester plain = DeviceTakeRequester(5, {Take(3, 12, 3)});
  EXPECT_EQ(plain.userId, 5);
  EXPECT_FALSE(plain.clientAddress);

  // 0x83 is 131 unsigned; as a signed byte it is 131 - 256 = -125.
  const TakeRequester client = DeviceTakeRequester(kClientAddress, {Take(3, 12, 3, static_cast<std::int8_t>(0x83))});
  EXPECT_EQ(client.userId, -125) << "the first take's user byte, signed";
  EXPECT_EQ(client.clientAddress, static_cast<std::uint32_t>(kClientAddress));

  // No take record is passed here that could carry a user byte, so an address gives user 1, while
  // 7 stays as it is.
  EXPECT_EQ(PhysicalTakeRequester(kClientAddress).userId, 1);
  EXPECT_EQ(PhysicalTakeRequester(7).userId, 7);
}

TEST(TakeLogLine, NamesKnownOrIdsAndTheRequester) {
  auto db = MakeComObject<NamedLocalDb>();
  struct Case {
    std::int32_t dstDev;
    LxDevTakeData2 take;
    TakeRequester requester;
    std::string line;
  };
  // The first case finds every name. The others use device 41, source 13 and level 4, which the
  // tables lack, and expect bare IDs. User 6 has no name either and appears as a number; in the
  // last case the address is printed in place of user 1.
  const std::vector<Case> cases = {
      {40, Take(3, 12, 3), {5, {}},
       "Logical Take: SRC(CAM 1 (12)) and LEVEL(SDI (3)) to DST(MON 4 (40)) and LEVEL(SDI (3))  by USER operator"},
      {41, Take(4, 13, 4), {6, {}}, "Logical Take: SRC(13)and LEVEL(4)to DST(41)and LEVEL(4) by USER 6"},
      {41, Take(4, 13, 4), {1, static_cast<std::uint32_t>(kClientAddress)},
       "Logical Take: SRC(13)and LEVEL(4)to DST(41)and LEVEL(4) by 10.1.2.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogicalTakeLine(db.Get(), c.dstDev, c.take, c.requester), c.line);

  // Level 3 and the numbers 12 and 40 do have names in the tables, yet the physical line shows
  // them as plain numbers, since 12 and 40 are ports here. Only the user is looked up.
  LxRtrTakeData2 physical{};
  physical.lPhysLevelID = 3;
  physical.lSrcPort = 12;
  physical.lDstPort = 40;
  EXPECT_EQ(PhysicalTakeLine(db.Get(), physical, {5, {}}), "Physical Take: SRC(12) to DST(40) on LEVEL(3} by USER operator");
}

}  // namespace
