/*
 * Checks that DHCP scopes and leases survive the trip through registry text: values are written as
 * strings, read back through the ScopeRegistry functions and compared as 32-bit numbers. Both
 * tests construct a TempRegistry before they touch a key, and both start from the one good scope,
 * which the first test spoils one value at a time. The lease test goes on to save, read and remove
 * through the same store and key.
 */
#include <gtest/gtest.h>

#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Server/LxDHCP/ScopeRegistry.h"

namespace lx::dhcp {
namespace {

using Values = std::map<std::string, std::string>;

// The range crosses an octet: it ends at .50 of the third octet 1 and starts at .200 of the third
// octet 0, so only a comparison of whole addresses finds it in order.
const Values kGoodScope = {{"InterfaceIP", "10.1.2.3"},   {"StartingIP", "10.1.0.200"},  {"EndingIP", "10.1.1.50"},
                           {"SubnetMask", "255.255.0.0"}, {"BCastAddr", "10.1.255.255"}, {"Gateway", "10.1.0.1"}};

// Writes just the values given and deletes none, so a caller that wants a value absent must clear
// the key first.
void WriteScope(int index, const Values& values) {
  const auto key = RegistryKey::Create(HKEY_LOCAL_MACHINE, std::string(kDhcpKey) + "\\Scope" + std::to_string(index));
  for (const auto& [name, text] : values) key.WriteString(name, text);
}

Values Without(const char* name) {
  Values v = kGoodScope;
  v.erase(name);
  return v;
}

Values With(const char* name, const char* text) {
  Values v = kGoodScope;
  v[name] = text;
  return v;
}

TEST(ScopeRegistry, AScopeIsServedOnlyWithEveryValueAnAddress) {
  lx::testing::TempRegistry registry;
  using O = ScopeReading::Outcome;
  const struct {
    const char* name;
    Values values;
    O outcome;
    const char* why;
  } cases[] = {
      {"complete", kGoodScope, O::kServed, ""},
      {"no InterfaceIP", Without("InterfaceIP"), O::kNotServed, "InterfaceIP is missing"},
      {"excluded network", With("InterfaceIP", "192.168.101.1"), O::kNotServed, "excluded network"},
      {"no SubnetMask (never the text before it)", Without("SubnetMask"), O::kNotServed, "SubnetMask is missing"},
      {"no Gateway", Without("Gateway"), O::kNotServed, "Gateway is missing"},
      {"malformed EndingIP", With("EndingIP", "10.1.1"), O::kNotServed, "EndingIP \"10.1.1\" is not an IPv4 address"},
      {"broadcast-looking garbage", With("StartingIP", "10.1.0.300"), O::kNotServed, "not an IPv4 address"},
      {"range backwards", With("StartingIP", "10.1.2.0"), O::kNotServed, "after EndingIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a value written by the case before would stand in for the one this case leaves
    // out.
    RegistryKey::Create(HKEY_LOCAL_MACHINE, kDhcpKey).DeleteTree("Scope0");
    WriteScope(0, c.values);
    const ScopeReading reading = ReadScope(0);
    EXPECT_EQ(reading.outcome, c.outcome);
    EXPECT_NE(reading.why.find(c.why), std::string::npos) << reading.why;
    if (reading.outcome == O::kServed) {
      EXPECT_EQ(reading.scope.interfaceAddress, 0x0A010203u);
      EXPECT_EQ(reading.scope.startingAddress, 0x0A0100C8u);
      EXPECT_EQ(reading.scope.endingAddress, 0x0A010132u);
      EXPECT_EQ(reading.scope.subnetMask, 0xFFFF0000u);
      EXPECT_EQ(reading.scope.broadcastAddress, 0x0A01FFFFu);
      EXPECT_EQ(reading.scope.gateway, 0x0A010001u);
    }
  }
  EXPECT_EQ(ReadScope(1).outcome, O::kNoScope);
}

TEST(ScopeRegistry, LeasesAreNamedByHardwareAddressAndReadBackWithBadValuesLeftOut) {
  lx::testing::TempRegistry registry;
  WriteScope(0, kGoodScope);
  RegistryLeaseStore store(0);
  const HardwareAddress client = {0x00, 0x10, 0xCB, 0x01, 0x02, 0x03};
  ASSERT_TRUE(store.Save(client, 0x0A010014));
  const auto leasesKey = RegistryKey::Open(HKEY_LOCAL_MACHINE, std::string(kDhcpKey) + "\\Scope0\\Leases");
  // The value's name is each address byte in decimal followed by a space, the last one too: 0xCB
  // gives "203 ".
  EXPECT_EQ(leasesKey.ReadString("0 16 203 1 2 3 "), "10.1.0.20");
  RegistryKey::Open(HKEY_LOCAL_MACHINE, std::string(kDhcpKey) + "\\Scope0\\Leases", KEY_ALL_ACCESS)
      .WriteString("1 2 3 ", "10.1.0.21");
  RegistryKey::Open(HKEY_LOCAL_MACHINE, std::string(kDhcpKey) + "\\Scope0\\Leases", KEY_ALL_ACCESS)
      .WriteString("1 2 3 4 5 6 ", "10.1.0");

  std::vector<std::string> log;
  const auto leases = ReadLeases(0, [&](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(leases, (std::map<HardwareAddress, std::uint32_t>{{client, 0x0A010014}}));
  // One line for each bad value: a name of three numbers, and an address of three parts.
  EXPECT_EQ(log.size(), 2u);

  ASSERT_TRUE(store.Remove(client));
  EXPECT_FALSE(leasesKey.ReadString("0 16 203 1 2 3 "));
  EXPECT_FALSE(RegistryLeaseStore(5).Save(client, 0x0A010014));  // no such scope: nothing made
}

}  // namespace
}  // namespace lx::dhcp
