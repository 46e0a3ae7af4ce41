// The device list of the discovery: filter, names and the orders of the columns.
#include <gtest/gtest.h>

#include "OmniConfig/Core/DeviceDiscovery.h"

namespace {

using namespace lx::omniconfig;
using lx::discovery::DiscoveryAnswer;

// Feeds a fixed set of answers through the list building and the sorting, and checks which devices
// remain, how they are named and in what order they come. Addresses are packed with the first
// octet in the highest byte, so comparing the integers orders them octet by octet.
constexpr std::uint32_t Address(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

const std::vector<DiscoveryAnswer> kAnswers = {
    {Address(10, 0, 1, 2), 1, 0x10000081},
    {Address(10, 0, 0, 10), 0, 144},
    {Address(10, 0, 0, 9), 0, 0x10000050},
};

std::vector<std::string> Addresses(const std::vector<DiscoveredDevice>& devices) {
  std::vector<std::string> texts;
  for (const DiscoveredDevice& d : devices) texts.push_back(DottedAddress(d.address));
  return texts;
}

TEST(DeviceList, NamesEveryAnswerOrOnlyTheFilteredIds) {
  const auto all = BuildDeviceList(kAnswers, {});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], (DiscoveredDevice{Address(10, 0, 1, 2), 1, 0x10000081, "QV2424-SD"}));
  EXPECT_EQ(all[1].typeName, "LX4000 Primary");
  EXPECT_EQ(all[2].typeName, "Unknown");
  // 145 matches no answer and adds nothing, so one device of the three is left. The empty filter
  // above lets all of them through.
  const auto filtered = BuildDeviceList(kAnswers, {144, 145});
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_EQ(filtered[0].deviceId, 144u);
  EXPECT_TRUE(BuildDeviceList(kAnswers, {145}).empty());
}

TEST(DeviceList, SortsByEachColumnBothWays) {
  auto devices = BuildDeviceList(kAnswers, {});
  SortDevices(devices, DeviceColumn::kAddress, true);
  EXPECT_EQ(Addresses(devices), (std::vector<std::string>{"10.0.0.9", "10.0.0.10", "10.0.1.2"}));
  SortDevices(devices, DeviceColumn::kAddress, false);
  EXPECT_EQ(Addresses(devices), (std::vector<std::string>{"10.0.1.2", "10.0.0.10", "10.0.0.9"}));
  SortDevices(devices, DeviceColumn::kDeviceId, true);
  EXPECT_EQ(Addresses(devices), (std::vector<std::string>{"10.0.0.10", "10.0.0.9", "10.0.1.2"}));
  SortDevices(devices, DeviceColumn::kDeviceId, false);
  EXPECT_EQ(Addresses(devices), (std::vector<std::string>{"10.0.1.2", "10.0.0.9", "10.0.0.10"}));
  // "LX4000 Primary" < "QV2424-SD" < "Unknown"
  SortDevices(devices, DeviceColumn::kTypeName, true);
  EXPECT_EQ(Addresses(devices), (std::vector<std::string>{"10.0.0.10", "10.0.1.2", "10.0.0.9"}));
}

TEST(DeviceList, Texts) {
  EXPECT_EQ(DottedAddress(Address(192, 168, 0, 255)), "192.168.0.255");
  EXPECT_EQ(DeviceIdText(0x10000081), "0x10000081");
  // 144 is 0x90, padded with zeros to eight digits.
  EXPECT_EQ(DeviceIdText(144), "0x00000090");
  EXPECT_EQ(DeviceIdText(0xFFFFFFFF), "0xFFFFFFFF");
}

}  // namespace
