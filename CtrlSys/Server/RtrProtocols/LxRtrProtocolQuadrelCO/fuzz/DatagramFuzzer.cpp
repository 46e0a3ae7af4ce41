// Any bytes as a Quadrel router's datagram, and as a message file: read without a crash or a read
// past the bytes; a status block never reports more outputs than its block holds.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "LxRtrProtocolQuadrelCO/QuadrelDatagrams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace q = lx::quadrel;
  const q::Datagram d = q::ParseDatagram(std::span<const std::uint8_t>(data, size));
  if (d.sources.size() > q::kBlockOutputs || d.firstOutput + d.sources.size() > q::kOutputs) __builtin_trap();
  const std::string text = q::CleanMessageText(std::string(reinterpret_cast<const char*>(data), size));
  if (const auto frames = q::ReadSection(text, "[handshake]"))
    for (const auto& f : *frames)
      if (f.size() > size) __builtin_trap();
  return 0;
}
