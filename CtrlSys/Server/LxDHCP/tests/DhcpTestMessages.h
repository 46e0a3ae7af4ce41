// Requests as a client sends them, for the tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "Server/LxDHCP/DhcpMessage.h"

namespace lx::dhcp::testing {

// A BOOTREQUEST from `client` with the magic cookie, option 53 = `type`, the options given (raw
// code, length, data ...) and the end option, padded to `padTo` bytes like many clients do.
inline std::vector<std::uint8_t> RequestBytes(std::uint8_t type, const HardwareAddress& client,
                                              std::initializer_list<std::uint8_t> options = {},
                                              std::size_t padTo = 300) {
  std::vector<std::uint8_t> bytes(kFixedPart, 0);
  bytes[0] = 1;
  bytes[1] = 1;
  bytes[2] = 6;
  bytes[4] = 0xDE, bytes[5] = 0xAD, bytes[6] = 0xBE, bytes[7] = 0xEF;
  for (std::size_t i = 0; i < client.size(); ++i) bytes[28 + i] = client[i];
  bytes.insert(bytes.end(), {0x63, 0x82, 0x53, 0x63, 53, 1, type});
  bytes.insert(bytes.end(), options);
  bytes.push_back(255);
  if (bytes.size() < padTo) bytes.resize(padTo, 0);
  return bytes;
}

}  // namespace lx::dhcp::testing
