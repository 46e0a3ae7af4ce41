// The panel's multi-destination list file: any text is read without a crash, and what is read
// writes out and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MultiDestListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto entries = lx::panel::ParseMultiDestList(std::string(reinterpret_cast<const char*>(data), size));
  const auto again = lx::panel::ParseMultiDestList(lx::panel::FormatMultiDestList(entries));
  if (again.size() != entries.size()) std::abort();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (again[i].slot != entries[i].slot || again[i].device != entries[i].device) std::abort();
  }
  return 0;
}
