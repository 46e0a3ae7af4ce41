// snmpSetSerialNo (1.3.6.1.6.3.1.1.6.1.0), the lock managers take turns with: a TestAndIncr
// (0 to 2147483647). A SET of the value it has succeeds and counts it up (past the top to 0);
// another value is inconsistentValue. Served by the master itself: the SNMP library's own takes
// the value's 8 bytes on a 64-bit host for a wrong length, so nobody could set it. The value is
// kept in the library's store as the library's own kept it ("setserialno <n>"), and goes on one
// past it at the next start; without a stored value it starts anywhere.
#pragma once

#include "Frame/NetSnmp.h"

namespace lx::snmp {

class SetSerialNo {
 public:
  // After the library is told the agent's name and before it reads its store (init_snmp). One
  // per process, as the library is.
  SetSerialNo();
  // Withdraws the object (before the library shuts down; its store keeps the value).
  ~SetSerialNo();
  SetSerialNo(const SetSerialNo&) = delete;
  SetSerialNo& operator=(const SetSerialNo&) = delete;

  // After the library started. False when it cannot be served.
  bool Register();

 private:
  netsnmp_handler_registration* m_registration = nullptr;
};

}  // namespace lx::snmp
