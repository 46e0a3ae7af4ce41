// The two rule tables that decide whether a port may be locked, protected, released or switched,
// by requested operation, current state, whether the requester owns that state, and side.
#pragma once

#include "Interfaces/LxTypes.h"

enum class PortSide : int { Input = 0, Output = 1 };

// False when the table has no rule for the key (path states requested, force release current).
bool FindLPRChangeRule(LxLockProtRel requested, LxLockProtRel current, bool sameUser, PortSide side,
                       LxStatus& status);
bool FindSwitchRule(LxLockProtRel current, bool sameUser, PortSide side, LxStatus& status);

inline bool FindSrcLPRChangeRule(LxLockProtRel requested, LxLockProtRel current, bool sameUser, LxStatus& status) {
  return FindLPRChangeRule(requested, current, sameUser, PortSide::Input, status);
}
inline bool FindDstLPRChangeRule(LxLockProtRel requested, LxLockProtRel current, bool sameUser, LxStatus& status) {
  return FindLPRChangeRule(requested, current, sameUser, PortSide::Output, status);
}
inline bool FindSrcSwitchRule(LxLockProtRel current, bool sameUser, LxStatus& status) {
  return FindSwitchRule(current, sameUser, PortSide::Input, status);
}
inline bool FindDstSwitchRule(LxLockProtRel current, bool sameUser, LxStatus& status) {
  return FindSwitchRule(current, sameUser, PortSide::Output, status);
}
