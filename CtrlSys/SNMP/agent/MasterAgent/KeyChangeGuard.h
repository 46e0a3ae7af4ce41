// Who may change a USM user's keys over SNMP. The library lets anyone whose write view holds
// usmUserAuthKeyChange or usmUserPrivKeyChange set those of every user, and a key change made
// with a wrong old key still sets a key: a user-level account could lock the administrators
// out. The guard refuses a SET of either column on another user's row unless the requester is
// in an administrators' group; a user still changes its own keys (as `snmpusm passwd` does,
// through these columns).
#pragma once

namespace lx::snmp {

// After the library's access control is set up (init_snmp); on the library's thread.
bool StartKeyChangeGuard();
void StopKeyChangeGuard();

}  // namespace lx::snmp
