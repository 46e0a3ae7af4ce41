// Feeds arbitrary bytes, as the reader's serial line delivers them, to the line assembler and the
// signal judgement: no input may grow a line past its bound, and only a line with a '+' may
// become the time stamp.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Server/LxLogFileServerObj/TimeCodeLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using lx::logserver::CTimeCodeLineAssembler;
  CTimeCodeLineAssembler line;
  lx::logserver::CTimeCodeSignal signal;
  for (std::size_t i = 0; i < size; ++i) {
    // A NUL byte stands for a read that brought nothing, counted as the reader's silence.
    if (data[i] == 0) {
      if (!signal.OnSilence().stamp.empty()) std::abort();
      line.Clear();
      continue;
    }
    const CTimeCodeLineAssembler::Fed fed = line.Add(data[i]);
    if (line.Line().size() > CTimeCodeLineAssembler::kMaxLine) std::abort();
    if (fed == CTimeCodeLineAssembler::Fed::kMore) continue;
    const lx::logserver::TimeCodeVerdict verdict =
        signal.OnLine(line.Line(), fed == CTimeCodeLineAssembler::Fed::kOverlong);
    if (!verdict.stamp.empty() &&
        (!lx::logserver::IsValidTimeCodeLine(verdict.stamp) || verdict.stamp.back() != '\r')) {
      std::abort();
    }
    line.Clear();
  }
  return 0;
}
