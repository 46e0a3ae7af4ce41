/*
 * Writes and reads object references as one struct with the same field order both ways; the IID
 * stays text until IidFromText parses it.
 */
#include "Platform/Bus/ObjectRefs.h"

namespace lx::bus {

void WriteRef(Message& m, const ObjectRef& ref) {
  m.openStruct("sos");
  // D-Bus has no empty object path, so an empty one travels as "/" and is read back as "/".
  m << ref.busName << sdbus::ObjectPath(ref.path.empty() ? "/" : ref.path) << ref.iid;
  m.closeStruct();
}

bool TryReadRef(Message& m, ObjectRef& ref) {
  if (!m.enterStruct("sos")) return false;
  sdbus::ObjectPath path;
  m >> ref.busName >> path >> ref.iid;
  if (!m) throw BadData("truncated object reference");
  m.exitStruct();
  ref.path = path;
  return true;
}

IID IidFromText(const std::string& text) {
  auto iid = ParseGuid(text);
  if (!iid) throw BadData("malformed IID '" + text + "'");
  return *iid;
}

}  // namespace lx::bus
