// Reads any bytes as a salvo file's lines; whatever reads without errors must write and read
// back into the same content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/Salvo/SalvoReader.h"
#include "Utilities/Salvo/SalvoWriter.h"

namespace {

// Splits at each LF and drops one CR before it. What follows the last LF is a line too, so empty
// input gives one empty line and "a\n" gives "a" and "".
std::vector<std::string> Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t lf = bytes.find('\n', start);
    std::string line(bytes.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(std::move(line));
    if (lf == std::string_view::npos) return lines;
    start = lf + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const lx::salvo::ParseResult parsed =
      lx::salvo::ParseLines(Lines(std::string_view(reinterpret_cast<const char*>(data), size)));
  // The parse errors are not looked at: the content kept from the good lines must be writable even
  // when other lines failed.
  const std::optional<std::vector<std::string>> written = lx::salvo::FileLines(parsed.content);
  if (!written) std::abort();
  std::vector<std::string> lines;
  // Written lines end in "\n", which ParseLines does not expect, so it is cut off.
  for (const std::string& line : *written) lines.push_back(line.substr(0, line.size() - 1));
  const lx::salvo::ParseResult again = lx::salvo::ParseLines(lines);
  // Aborting is how the fuzzer learns that an input broke the round trip.
  if (!again.errors.empty() || again.content != parsed.content) std::abort();
  return 0;
}
