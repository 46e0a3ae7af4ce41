// One scope's address book under any sequence of client messages: an address is never offered or
// acknowledged outside the range or when it is the server's or the router's, never offered to
// one client while another holds its lease, no two clients ever hold one lease, a NAK refuses
// only an address of the scope's subnet, and the store always holds exactly the leases of the
// book.
//
// The input is a list of 4-byte steps, each one message of four clients to a scope of three
// addresses (10.1.0.20 to .22, served from 10.1.0.1, router .254):
//   byte 0: bits 0-1 the type (DISCOVER, REQUEST, REQUEST, RELEASE), bits 2-7 seconds passed
//   byte 1: bits 0-1 the client; bit 2 option 50, bit 3 option 54, bit 4 option 54 names this
//           server (else 10.1.0.2), bit 5 ciaddr, bit 6 a parameter list, bit 7 the store fails
//   byte 2: the last byte of the address in option 50 and ciaddr
//   byte 3: the third byte of that address (0 most of the time: 10.1.0.x)
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "Server/LxDHCP/ScopeLeases.h"
#include "Server/LxDHCP/tests/MemoryLeaseStore.h"

namespace {

using namespace lx::dhcp;

constexpr ScopeConfig kScope{0, 0x0A010001, 0x0A010014, 0x0A010016, 0xFFFFFF00, 0x0A0100FF, 0x0A0100FE};
constexpr int kClients = 4;

HardwareAddress ClientAddress(int client) { return {0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(client)}; }

void PutAddress(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t address) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
}

void AddAddressOption(std::vector<std::uint8_t>& bytes, std::uint8_t code, std::uint32_t address) {
  bytes.insert(bytes.end(), {code, 4, 0, 0, 0, 0});
  PutAddress(bytes, bytes.size() - 4, address);
}

// The address of a step's option 50 and ciaddr.
std::uint32_t StepAddress(const std::uint8_t* step) { return 0x0A010000 | std::uint32_t{step[3]} << 8 | step[2]; }

std::vector<std::uint8_t> Message(const std::uint8_t* step) {
  static constexpr std::uint8_t kTypes[] = {1, 3, 3, 7};
  const std::uint8_t flags = step[1];
  const std::uint32_t address = StepAddress(step);
  std::vector<std::uint8_t> bytes(kFixedPart, 0);
  bytes[0] = 1, bytes[1] = 1, bytes[2] = 6;
  const HardwareAddress client = ClientAddress(flags & 3);
  std::copy(client.begin(), client.end(), bytes.begin() + 28);
  if (flags & 0x20) PutAddress(bytes, 12, address);
  bytes.insert(bytes.end(), {0x63, 0x82, 0x53, 0x63, 53, 1, kTypes[step[0] & 3]});
  if (flags & 0x04) AddAddressOption(bytes, 50, address);
  if (flags & 0x08) AddAddressOption(bytes, 54, flags & 0x10 ? kScope.interfaceAddress : 0x0A010002);
  if (flags & 0x40) bytes.insert(bytes.end(), {55, 3, 1, 3, 28});
  bytes.push_back(255);
  return bytes;
}

std::uint32_t ReadAddressAt(const std::vector<std::uint8_t>& reply, std::size_t at) {
  return std::uint32_t{reply[at]} << 24 | std::uint32_t{reply[at + 1]} << 16 | std::uint32_t{reply[at + 2]} << 8 |
         reply[at + 3];
}

bool GivenOut(std::uint32_t address) {
  return address >= kScope.startingAddress && address <= kScope.endingAddress && address != kScope.interfaceAddress &&
         address != kScope.gateway;
}

// The book's leases, each client's once; and the store holding just those.
void CheckLeases(const ScopeLeases& leases, const testing::MemoryLeaseStore& store) {
  std::map<HardwareAddress, std::uint32_t> book;
  std::vector<std::uint32_t> addresses;
  for (int client = 0; client < kClients; ++client) {
    if (const auto lease = leases.LeaseOf(ClientAddress(client))) {
      if (!GivenOut(*lease) || std::count(addresses.begin(), addresses.end(), *lease)) std::abort();
      addresses.push_back(*lease);
      book[ClientAddress(client)] = *lease;
    }
  }
  if (book != store.saved) std::abort();
}

// `asked`: the address of the request's option 50 or ciaddr, 0 without either.
void CheckReply(const std::vector<std::uint8_t>& reply, const HardwareAddress& client, std::uint32_t asked,
                const ScopeLeases& leases) {
  if (reply.size() != kReplySize) std::abort();
  const std::uint8_t type = reply[kFixedPart + 6];
  const std::uint32_t yours = ReadAddressAt(reply, 16);
  if (type == kNak) {
    if (yours != 0 || (asked & kScope.subnetMask) != (kScope.interfaceAddress & kScope.subnetMask)) std::abort();
    return;
  }
  if (!GivenOut(yours)) std::abort();
  for (int other = 0; other < kClients; ++other) {
    if (ClientAddress(other) != client && leases.LeaseOf(ClientAddress(other)) == yours) std::abort();
  }
  if (type == kAck && leases.LeaseOf(client) != yours) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing::MemoryLeaseStore store;
  ScopeLeases leases(kScope, store, [](const std::string&) {});
  Clock::time_point now{};
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    const std::uint8_t* step = data + at;
    now += std::chrono::seconds(step[0] >> 2);
    store.failSaves = step[1] & 0x80;
    const std::vector<std::uint8_t> message = Message(step);
    std::string why;
    const auto reply = AnswerDatagram(message, kScope, leases, now, why);
    if (!why.empty()) std::abort();  // every message here is well formed
    const std::uint32_t asked = step[1] & 0x24 ? StepAddress(step) : 0;
    if (reply) CheckReply(*reply, ClientAddress(step[1] & 3), asked, leases);
    CheckLeases(leases, store);
  }
  return 0;
}
