// Where the program keeps the operator's switches that outlive a run: the user's settings of
// the organisation and application below, under these keys (1 on, 0 off).
#pragma once

namespace lx::omniconfig {

inline constexpr const char* kSettingsOrganisation = "QUORVEX";
inline constexpr const char* kSettingsApplication = "OMNICONFIG";
// The versions' description column.
inline constexpr const char* kViewDescription = "SETUP/ViewSWDescription";
// Keeping the serial port settings of the last connection.
inline constexpr const char* kUseDefConn = "SETUP/UseDefConn";

}  // namespace lx::omniconfig
