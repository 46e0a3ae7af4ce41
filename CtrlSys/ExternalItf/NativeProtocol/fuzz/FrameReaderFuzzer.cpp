// Any byte stream, cut into reads at the bytes' own values, through the frame reader and check.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ExternalItf/NativeProtocol/NpWire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const bool substitute : {false, true}) {
    lx::np::NpFrameReader reader(substitute);
    std::size_t at = 0;
    while (at < bytes.size()) {
      const std::size_t length = 1 + static_cast<unsigned char>(bytes[at]) % 64;
      reader.Feed(bytes.substr(at, length));
      at += length;
      while (auto frame = reader.Next()) {
        if (frame->size() > lx::np::kMaxFrame) __builtin_trap();
        if (lx::np::CheckFrame(*frame) != 0) (void)lx::np::RequestParameter(*frame);
      }
    }
  }
  return 0;
}
