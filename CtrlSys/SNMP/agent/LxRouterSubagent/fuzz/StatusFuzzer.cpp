// The frame status decoder on any words a card may send: never a read past them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "LxRouterSubagent/FrameStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  std::string problem;
  if (auto status = lx::snmp::router::DecodeFrameStatus(words, problem)) {
    lx::snmp::router::FanDebounce debounce;
    std::vector<std::string> lines;
    lx::snmp::router::DebounceFanAlarm(*status, debounce, 2, lines);
  }
  return 0;
}
