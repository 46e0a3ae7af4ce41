// Who may change the security tables over SNMP, beyond what the views allow. The library lets
// anyone whose write view holds a column of usmUserTable set it on every row, and a key change
// made with a wrong old key still sets a key: a user-level account could lock the administrators
// out. The guard refuses
// - a SET of any column of usmUserTable on another user's row (another name, or another engine)
//   unless the requester is in an administrators' group;
// - a SET of the "own" key-change columns (usmUserOwnAuthKeyChange, usmUserOwnPrivKeyChange) on
//   any row but the requester's own, whoever asks;
// - a SET of any object of the access-control tables (groups, access rights, views) unless the
//   requester is in an administrators' group.
// A user still changes its own keys (as `snmpusm passwd` does), and an administrator other users'
// keys through usmUserAuthKeyChange and usmUserPrivKeyChange.
#pragma once

namespace lx::snmp {

// After the library's access control is set up (init_snmp); on the library's thread.
bool StartSecurityTableGuard();
void StopSecurityTableGuard();

}  // namespace lx::snmp
