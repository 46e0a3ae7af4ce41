// Interface pointers on the wire: the (bus name, object path, IID) triple of ObjectRef.
// Internal to the bus layer.
#pragma once

#include <string>

#include "Platform/Bus/Marshal.h"
#include "Platform/Bus/Runtime.h"

namespace lx::bus {

void WriteRef(Message& m, const ObjectRef& ref);
// False when the next value is no reference (the end of an array); throws BadData when it is cut.
bool TryReadRef(Message& m, ObjectRef& ref);
// Throws BadData for text that is no GUID.
IID IidFromText(const std::string& text);

}  // namespace lx::bus
