// The supervisor reads request lines from any client of its account, and its clients read reply
// lines: any text must give nothing or a request or reply that writes back to the same line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Platform/Service/ServiceStateQuery.h"
#include "Platform/Service/SupervisorProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (const auto request = lx::ParseSupervisorRequest(line)) {
    if (!lx::IsValidServiceName(request->service)) std::abort();
    if (lx::FormatSupervisorRequest(*request) != std::string(line) + "\n") std::abort();
  }
  if (const auto reply = lx::ParseSupervisorReply(line)) {
    if (reply->ok == !reply->error.empty()) std::abort();
    if (reply->runningPid && *reply->runningPid <= 0) std::abort();
  }
  return 0;
}
