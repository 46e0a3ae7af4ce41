/*
 * Reads and writes salvos, which are lists of input and output pairs, builds them from output
 * ranges, and formats connections for lists and reports. Screen lines use tabs;
 * WriteConnectionReport passes the same lines through WidenTabs to get fixed columns.
 */
#include "OmniDiag/Core/Connections.h"

#include <charconv>
#include <cstdio>

#include "OmniDiag/Core/RouterTables.h"

namespace lx::omnidiag {

namespace {

// The whole token must be a decimal number from 0 to 65535: "12x", "-1" and "70000" give nullopt.
std::optional<std::uint16_t> Number(const std::string& token) {
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

std::string Printf3(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d", value);
  return text;
}

}  // namespace

FileResult ReadSalvo(std::istream& in, Salvo& salvo) {
  salvo.clear();
  std::optional<std::uint16_t> first;
  // Line breaks count as any other white space, so a pair may span lines. A bad token discards the
  // pairs read so far.
  for (std::string token; in >> token;) {
    const std::optional<std::uint16_t> value = Number(token);
    if (!value) {
      salvo.clear();
      return FileResult::kInvalidFormat;
    }
    if (!first) {
      first = value;
    } else {
      salvo.emplace_back(*first, *value);
      first.reset();
    }
  }
  return FileResult::kOk;
}

void WriteSalvo(std::ostream& out, const Salvo& salvo) {
  for (const auto& [input, output] : salvo) out << input << ' ' << output << '\n';
}

std::string SalvoLine(const TakePair& take) {
  const std::string input = take.first == kTriStateSource ? "TRI" : Printf3(take.first);
  return input + "\t-->\t" + std::to_string(take.second);
}

Salvo RangeTakes(std::uint16_t input, std::uint16_t start, std::uint16_t end) {
  Salvo takes;
  // The counter is wider than 16 bits; otherwise k <= end would hold forever for end = 65535. A
  // start above end gives no takes.
  for (unsigned k = start; k <= end; ++k) takes.emplace_back(input, static_cast<std::uint16_t>(k));
  return takes;
}

Salvo DiagonalTakes(std::uint16_t input, std::uint16_t start, std::uint16_t end) {
  Salvo takes;
  for (unsigned k = start; k <= end; ++k) {
    // Input 5 over outputs 10 to 12 gives 5-10, 6-11 and 7-12.
    takes.emplace_back(static_cast<std::uint16_t>(input + k - start), static_cast<std::uint16_t>(k));
  }
  return takes;
}

std::optional<Salvo> ReverseDiagonalTakes(std::uint16_t input, std::uint16_t start,
                                          std::uint16_t end) {
  // The last input must be at least 1: input 3 over outputs 10 to 12 gives 3-10, 2-11 and 1-12,
  // while input 2 is refused. The order test comes first because the unsigned sum wraps to 0 when
  // end is start - 1.
  if (end < start || input < end - start + 1u) return std::nullopt;
  Salvo takes;
  for (unsigned k = start; k <= end; ++k) {
    takes.emplace_back(static_cast<std::uint16_t>(input - (k - start)), static_cast<std::uint16_t>(k));
  }
  return takes;
}

// Small matrices carry flags in the source number itself; the first one is inverted, being set
// when the take is not distributed.
std::uint16_t TakeSource(std::uint16_t input, bool smallMatrix, bool distributed, bool forward) {
  if (!smallMatrix) return input;
  std::uint16_t source = input;
  if (!distributed) source |= kNotDistributedBit;
  if (forward) source |= kForwardTakeBit;
  return source;
}

std::string CrosspointLine(int value, int output, bool smallMatrix) {
  if (smallMatrix) {
    // The low 12 bits are the input and the top four are flags, highest first: 0x8005 shows input
    // 5 and "1000".
    std::string line = Printf3(value & 0x0FFF) + "\t-->\t\t" + Printf3(output) + "\t\t    ";
    for (int bit = 15; bit >= 12; --bit) line += (value >> bit & 1) ? '1' : '0';
    return line;
  }
  const std::string input = value == kTriStateSource ? "TRI" : Printf3(value);
  return "\t" + input + "\t-->\t\t" + Printf3(output);
}

std::string ReadListHeading(bool smallMatrix) {
  return smallMatrix ? "Input\t\t  Output      Flags" : "\tInput\t\tOutput";
}

std::string WidenTabs(const std::string& line) {
  constexpr std::size_t kStops[] = {11, 16, 20};
  std::string out;
  std::size_t tab = 0;
  for (const char c : line) {
    if (c != '\t') {
      out += c;
      continue;
    }
    // The first three tabs pad to columns 11, 16 and 20; later tabs, or text already past the
    // column, add nothing. "  5\t-->\t\t 12" puts the arrow at column 11 and the output at 20.
    if (tab < std::size(kStops) && out.size() < kStops[tab]) out.append(kStops[tab] - out.size(), ' ');
    ++tab;
  }
  return out;
}

void WriteConnectionReport(std::ostream& out, const FileHeaderTexts& texts, std::time_t when,
                           int routerType, const std::vector<std::string>& readLines) {
  WriteFileHeader(out, texts, "Router Connections in Report (.TXT) format", when);
  if (routerType == kNoRouterType) {
    out << "\n\nDATA NOT VALID";
    return;
  }
  const bool small = IsSmallMatrix(routerType);
  out << "\nQuorvex Router: " << RouterTypeName(routerType) << "\n\n\n";
  out << WidenTabs(ReadListHeading(small)) << '\n';
  out << WidenTabs(small ? "------\t\t  ------      -----" : "\t------\t------------") << '\n';
  for (const std::string& line : readLines) out << WidenTabs(line) << '\n';
}

}  // namespace lx::omnidiag
