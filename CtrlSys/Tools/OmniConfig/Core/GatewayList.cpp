/*
 * Exchanges the card's gateway list with a vector of GatewaySettings, one request each way on the
 * caller's connection. Reading checks the whole reply before it appends, so a refused reply leaves
 * the vector alone. Writing turns each address into a zero-filled entry and counts as done only
 * when the request and all its results succeed.
 */
#include "OmniConfig/Core/GatewayList.h"

#include <arpa/inet.h>

#include <algorithm>

#include "Utilities/Comm/LxepFrame.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kReadGateways = 8, kGatewaysReply = 0x80000008u;
constexpr std::size_t kCountWord = 5, kFirstEntryWord = 6, kReadEntryWords = 4;
constexpr std::size_t kAddressWord = 2;

}  // namespace

bool ReadGateways(CEnetConnLxep& conn, std::vector<GatewaySettings>& gateways,
                  CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  std::vector<std::uint32_t> reply;
  if (!conn.Transact(conn.BuildRequest(kReadGateways, {}), kGatewaysReply, reply, status,
                     timeoutMs, CEnetConnLxep::kTypedRetries, CEnetConnLxep::kTypedDelayMs)) {
    return false;
  }
  // Words beyond the first five are still in network order.
  const std::size_t count = reply.size() > kCountWord ? ntohl(reply[kCountWord]) : 0;
  // Five words and the count come before the entries, so six words must be present before the
  // subtraction. A reply of 14 words leaves (14 - 6) / 4 = 2 entries as the highest count it can
  // hold.
  if (reply.size() <= kCountWord || count > kMaxGateways ||
      count > (reply.size() - kFirstEntryWord) / kReadEntryWords) {
    status.m_status = lx::lxep::kStatusInvalidData;
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Entry 1 has its address in word 6 + 1 * 4 + 2 = 12.
    const std::uint32_t address = ntohl(reply[kFirstEntryWord + i * kReadEntryWords + kAddressWord]);
    gateways.push_back({AddressOf(address)});
  }
  return true;
}

bool WriteGateways(CEnetConnLxep& conn, const std::vector<GatewaySettings>& gateways,
                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  if (gateways.empty() || gateways.size() > kMaxGateways) return false;
  // The entry write takes the address from an entry's first four bytes, the rest is zero.
  std::vector<LxepEntry24> entries;
  for (const GatewaySettings& g : gateways) {
    LxepEntry24 entry{};
    std::copy(g.address.begin(), g.address.end(), entry.begin());
    entries.push_back(entry);
  }
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> results;
  return conn.WriteEntries(entries, overall, results, status, timeoutMs) && overall == 0 &&
         std::ranges::all_of(results, [](std::uint32_t r) { return r == 0; });
}

}  // namespace lx::omniconfig
