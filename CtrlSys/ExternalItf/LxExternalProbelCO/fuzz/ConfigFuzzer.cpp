// Any text as an application's parameter text and as a control point's setup text, read by
// every parser of the interface's configuration, without a crash or a hang. What they give back
// stays in the ranges the engine relies on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ProbelConfig.h"
#include "ProbelTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const probel::LogSink log = [](LxLocalLogMode, const std::string&) {};
  const bool p8 = probel::IsP8Setup(text);
  probel::Has485Control(text);
  const auto parameters = probel::ParseParameters(text, p8, log);
  if (parameters.offset > 1) __builtin_trap();
  const std::uint32_t matrix = probel::ParseAsyncMatrixNumber(text);
  if (matrix < 1 || matrix > 256) __builtin_trap();
  for (const std::int32_t number : probel::ParsePlan(text))
    if (number == 0) __builtin_trap();
  const auto setup = ParseProbelSetup(text);
  if (setup.tcp && setup.tcp->allowedText.size() > size) __builtin_trap();
  return 0;
}
