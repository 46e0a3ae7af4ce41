// Any bytes as a reply of the control system: checked as a frame and, when valid, read as an
// error reply and as each status reply, without a crash or a read past the frame. The names come
// from no database here, so a status reply finds no ports; what is fuzzed is the frame and
// field reading on the way there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LxRtrProtocolTesselCO/RtrProtocolTessel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lx::tessel::RtrProtocolTessel protocol;
  lx::tessel::CNPMessage reply(size > 1 && data[1] == 'R');
  for (std::size_t i = 0; i < size; ++i)
    if (!reply.Append(data[i])) return 0;
  if (!reply.Validate()) return 0;
  const int code = reply.GetErrorCode();
  if (code < -1 || code > 255) __builtin_trap();
  std::string argument;
  reply.GetErrorArgument(argument);
  if (argument.size() > size) __builtin_trap();
  std::vector<lx::tessel::CrosspointReport> reports;
  protocol.ProcessDQMsg(reply, reports);
  protocol.ProcessNPJQMsg(reply, reports);
  std::string_view field;
  std::size_t fields = 0;
  for (reply.RewindFields(); reply.NextField(field); ++fields)
    if (field.size() > size) __builtin_trap();
  if (fields > size) __builtin_trap();
  return reply.ToText().size() <= size ? 0 : (__builtin_trap(), 0);
}
