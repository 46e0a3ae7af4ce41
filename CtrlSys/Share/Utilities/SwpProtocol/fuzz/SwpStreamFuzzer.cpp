// Both stream reassemblers over the input cut at a place the input chooses (the line going quiet
// there when the input asks: what has begun is abandoned), the checksum tests on everything
// found, and a payload found framed again must come out of a fresh reassembler unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Utilities/SwpProtocol/SwpFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::swp;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const std::size_t cut = input.empty() ? 0 : (data[0] & 0x7F) % (input.size() + 1);
  const bool quietAtCut = (data[0] & 0x80) != 0;
  const auto quiet = [quietAtCut](auto& reassembler) {
    if (!quietAtCut) return;
    reassembler.Abandon();
    if (reassembler.Begun()) std::abort();
  };
  P8StreamReassembler p8;
  const auto checkP8 = [](Bytes payload) {
    if (IsP8Acknowledgement(payload) || payload.size() < 2) return;
    CheckP8Checksum(payload);
    const Bytes frame = BuildP8Frame(std::span(payload).first(payload.size() - 2));
    P8StreamReassembler again;
    std::size_t found = 0;
    again.Feed(frame, [&](Bytes back) {
      ++found;
      if (back.size() != payload.size() || !std::equal(back.begin(), back.end() - 2, payload.begin())) std::abort();
    });
    if (found != 1) std::abort();
  };
  p8.Feed(input.first(cut), checkP8);
  quiet(p8);
  p8.Feed(input.subspan(cut), checkP8);
  P2StreamReassembler p2;
  const auto checkP2 = [](Bytes message) {
    if (message.size() != P2MessageLength(message[1])) std::abort();
    CheckP2Message(message);
  };
  p2.Feed(input.first(cut), checkP2);
  quiet(p2);
  p2.Feed(input.subspan(cut), checkP2);
  return 0;
}
