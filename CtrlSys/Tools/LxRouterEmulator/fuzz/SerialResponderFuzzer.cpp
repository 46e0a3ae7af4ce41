// The card's serial side on any byte stream, fed whole and in two parts: every answer is a
// whole frame with a good checksum, and the split does not change the answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <span>

#include "LxRouterEmulator/LxspCardResponder.h"

namespace {

void CheckFrames(const std::vector<std::uint8_t>& answers) {
  for (std::size_t at = 0; at < answers.size();) {
    if (answers[at] != 0xFF || answers.size() - at < 7) std::abort();
    const std::size_t total = 7 + std::size_t{answers[at + 5]};
    if (answers.size() - at < total) std::abort();
    const auto sum = std::accumulate(answers.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                                     answers.begin() + static_cast<std::ptrdiff_t>(at + total) - 1, 0u);
    if (static_cast<std::uint8_t>(sum) != answers[at + total - 1]) std::abort();
    at += total;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::emulator;
  const std::vector<EmulatedLevel> levels{{1, 1, 16, 1, 16, 0}};
  CRtrXptEmulator whole(levels), split(levels);
  CLxspCardResponder a(whole), b(split);
  const std::span<const std::uint8_t> bytes(data, size);
  const auto answers = a.Feed(bytes);
  CheckFrames(answers);
  auto parts = b.Feed(bytes.first(size / 2));
  const auto rest = b.Feed(bytes.subspan(size / 2));
  parts.insert(parts.end(), rest.begin(), rest.end());
  if (parts != answers) std::abort();
  return 0;
}
