#include "OmniConfig/Core/TextFiles.h"

#include <cctype>
#include <limits>

#include "Utilities/Comm/TrafficLog.h"

namespace lx::omniconfig {

namespace {

constexpr int kRuleLength = 63;

}  // namespace

void WriteTimestamp(std::ostream& out) {
  out.fill('0');
  lx::comm::WriteTimeStamp(out);
}

void WriteFileHeader(std::ostream& out, const ProgramTexts& texts, const std::string& description) {
  const std::string rule = "#" + std::string(kRuleLength, '-');
  out << rule << "\n#\n# " << texts.productName << "; " << texts.companyName << "\n#\n# "
      << description << "\n#\n# This file was automatically created.\n#\n# ";
  WriteTimestamp(out);
  out << "\n#\n" << rule << "\n" << kVersionTag << texts.fileVersion << "\n";
}

std::uint32_t TextToUInt(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint64_t value = 0;
  const std::size_t first = at;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  if (at == first) return 0;
  const auto number = static_cast<std::uint32_t>(value);
  return negative ? 0u - number : number;
}

int DecimalDigits(std::uint32_t value) {
  int digits = 0;
  for (; value != 0; value /= 10) ++digits;
  return digits;
}

}  // namespace lx::omniconfig
