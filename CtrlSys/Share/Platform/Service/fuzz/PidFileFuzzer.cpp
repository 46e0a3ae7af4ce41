// Pid files are written by another program and may hold anything: any text must give nothing or
// a positive pid whose decimal form is the text without its surrounding white space.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Platform/Service/SupervisorServiceState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto pid = lx::ParsePidFileText(text);
  if (!pid) return 0;
  if (*pid < 1) std::abort();
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  std::string_view digits = text.substr(first, last - first + 1);
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits != std::to_string(*pid)) std::abort();
  return 0;
}
