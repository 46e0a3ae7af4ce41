// Any text must parse without a crash, and what is written back from it must read again without
// problems into the same text: nothing that was read is lost or changed by a rewrite.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/Registry/RegFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = lx::reg::ParseRegText(text, "HKEY_LOCAL_MACHINE");
  std::string written = lx::reg::FormatRegText(doc, "HKEY_LOCAL_MACHINE");
  auto again = lx::reg::ParseRegText(written, "HKEY_LOCAL_MACHINE");
  if (!again.problems.empty() || lx::reg::FormatRegText(again, "HKEY_LOCAL_MACHINE") != written) std::abort();
  return 0;
}
