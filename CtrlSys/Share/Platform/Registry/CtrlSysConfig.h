// Readers of the per-host settings under HKEY_LOCAL_MACHINE\SOFTWARE\Quorvex\CTRLSYS\CONFIG.
// They never fail: a missing key or value, or a value of another type, reads as 0 or "".
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kCtrlSysConfigKey = "SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG";

// The longest text ReadCtrlSysConfigString returns, in characters.
inline constexpr std::size_t kCtrlSysConfigStringMax = 260;

// The REG_DWORD value `name`, or 0.
std::uint32_t ReadCtrlSysConfigDword(const std::string& name);

// The REG_DWORD value "ControllerNumber", or 0 (0: this host is not a system controller).
std::uint32_t ReadControllerNumber();

// The REG_DWORD value "PartnerControllerNumber", or 0.
std::uint32_t ReadPartnerControllerNumber();

// The string value "Controller<n>IP" (n in decimal), or "".
std::string ReadControllerIP(std::uint32_t n);

// The string value (REG_SZ or REG_EXPAND_SZ, not expanded) `name`, cut to at most 260
// characters, or "".
std::string ReadCtrlSysConfigString(const std::string& name);
