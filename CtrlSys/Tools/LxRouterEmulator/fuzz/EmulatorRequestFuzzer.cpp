// Feeds arbitrary bytes to the emulated router as requests: the whole input as one request,
// then the input cut into requests by their own length words, as a TCP stream would be.
#include <cstddef>
#include <cstdint>
#include <span>

#include "LxRouterEmulator/RtrXptEmulator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::emulator;
  static CRtrXptEmulator router({{1, 1, 16, 1, 16, 0}, {2, 1, 2500, 1, 2500, 15}, {-1, 5, 1, 5, 1, 0}});
  const std::span<const std::uint8_t> input(data, size);
  router.Handle(input);
  for (std::size_t at = 0; at < size;) {
    const auto length = AnnouncedLength(input.subspan(at));
    if (!length || *length > size - at) break;
    const EmulatorAnswer answer = router.Handle(input.subspan(at, *length));
    if (answer.close) break;
    at += *length;
  }
  return 0;
}
