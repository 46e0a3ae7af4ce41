// Where the program keeps the operator's switches that outlive a run: the user's settings of
// the organisation and application below, under these keys (1 on, 0 off).
#pragma once

namespace lx::omniconfig {

inline constexpr const char* kSettingsOrganisation = "QUORVEX";
inline constexpr const char* kSettingsApplication = "OMNICONFIG";
// The versions' description column.
inline constexpr const char* kViewDescription = "SETUP/ViewSWDescription";
// Keeping the serial port settings of the last connection, and those settings: the line's
// device and its rate.
inline constexpr const char* kUseDefConn = "SETUP/UseDefConn";
inline constexpr const char* kDefaultSerialDevice = "SETUP/DefaultSerialDevice";
inline constexpr const char* kDefaultSerialBaud = "SETUP/DefaultSerialBaud";

}  // namespace lx::omniconfig
