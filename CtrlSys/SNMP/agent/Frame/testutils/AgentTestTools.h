// What the end-to-end tests of the agents share: free ports, the registry's DWORD text, and the
// SNMP command-line tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lx::snmp::testing {

// A port nobody holds at the moment (of the given socket type) on 127.0.0.1.
std::uint16_t FreePort(int type);
// A DWORD as a registry file writes it ("0000ea61").
std::string Dword(std::uint32_t value);
// The tool's standard output (numeric OIDs, 1 s, no retry); empty when it failed or refused.
std::string SnmpTool(const std::string& tool, std::vector<std::string> arguments);
// SNMPv3 arguments with authentication and privacy for `target` (a default user by default).
std::vector<std::string> V3Access(const std::string& target, const std::string& user = "MD5DES_Admin",
                                  const std::string& phrase = "KT7WQZ_GLorbetVestaMank");

}  // namespace lx::snmp::testing
