/*
 * Turns free-form parameter and setup text into settings by searching for keywords rather than
 * splitting the text, so keywords may come in any order and unknown text is passed over.
 * ParseParameters starts from the defaults in ProbelParameters and overwrites a field when its
 * keyword gives a usable value. Refused levels and offsets are reported through the caller's
 * LogSink, while the async matrix number and the plan fall back silently. No state is kept between
 * calls.
 */
#include "ProbelConfig.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace probel {

namespace {

constexpr const char* kLevelError = "Failed to parse level configuration.";
constexpr std::uint32_t kMaxAsyncMatrix = 256;

// The decimal number that starts at `at`, as a standard text-to-integer conversion reads it.
std::int64_t NumberAt(const std::string& text, std::size_t at) {
  if (at >= text.size()) return 0;
  // strtoll saturates at the 64-bit limits instead of failing, so an overlong number stays out of
  // range for the checks in the callers.
  const long long value = std::strtoll(text.c_str() + at, nullptr, 10);
  return value;
}

// Saturates instead of wrapping: a plain cast could turn a huge number into a small, plausible ID,
// or into 0, which callers treat as not given.
std::int32_t ClampedNumberAt(const std::string& text, std::size_t at) {
  const std::int64_t value = NumberAt(text, at);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<std::int32_t>(value);
}

bool Contains(const std::string& text, const char* keyword) { return text.find(keyword) != std::string::npos; }

// A keyword that stands on its own: at the start of the text or after a character that cannot
// be part of another keyword's name (so "L=" is not found inside "DNL=").
std::size_t FindKeyword(const std::string& text, const std::string& keyword) {
  // In "DNL=4 L=2" the first hit for "L=" is at index 2, after the 'N', and is skipped; the search
  // resumes one character on and returns index 6, which follows a blank.
  for (std::size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
    if (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]))) return at;
  }
  return std::string::npos;
}

void AddLevel(std::int64_t number, ProbelParameters& parameters, const LogSink& log) {
  // Level 0 is refused because a MappedPort with level 0 means no mapping. A refused number is
  // logged and dropped, and the levels around it are still added.
  if (number == 0 || number > INT_MAX || number < INT_MIN) {
    log(llmLxErrors, kLevelError);
    return;
  }
  parameters.levels.push_back(static_cast<std::int32_t>(number));
}

void ParseLevelList(const std::string& text, ProbelParameters& parameters, const LogSink& log) {
  const std::size_t open = text.find("LS={");
  if (open == std::string::npos) return;
  const std::size_t first = open + 4;
  const std::size_t close = text.find('}', first);
  // Without a closing brace the list runs to the end of the text, so digits belonging to later
  // keywords are read as levels too.
  const std::string list = text.substr(first, close == std::string::npos ? std::string::npos : close - first);
  for (std::size_t at = 0; at < list.size();) {
    // Whatever is not a digit separates numbers, a minus sign included: "LS={1;-3}" gives levels 1
    // and 3.
    if (!std::isdigit(static_cast<unsigned char>(list[at]))) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < list.size() && std::isdigit(static_cast<unsigned char>(list[end]))) ++end;
    // Ten digits fit in 64 bits, but a much longer run would make stoll throw. Runs over ten
    // digits become INT64_MAX instead, which AddLevel refuses and logs.
    AddLevel(end - at > 10 ? INT64_MAX : std::stoll(list.substr(at, end - at)), parameters, log);
    at = end;
  }
}

// Each outcome logs, so ParseParameters needs a callable LogSink even for empty text; calling an
// empty std::function throws.
void ParseOffset(const std::string& text, ProbelParameters& parameters, const LogSink& log) {
  const std::size_t at = text.find("OFFSET=");
  if (at == std::string::npos) {
    log(llmLxWarnings, "Using default offset of 1");
    return;
  }
  const std::int64_t value = NumberAt(text, at + 7);
  // Text without digits reads as 0, so a bare "OFFSET=" selects offset 0, not the default of 1.
  if (value == 0 || value == 1) {
    parameters.offset = static_cast<std::uint32_t>(value);
    log(llmLxWarnings, "Using a user defined offset for src,dst and level of " + std::to_string(value));
  } else {
    log(llmLxWarnings, "User supplied offset out of range.  Using default offset of 1 for src dst and level");
  }
}

}  // namespace

bool IsP8Setup(const std::string& setupText) { return Contains(setupText, "!P8") || Contains(setupText, "!p8"); }

bool Has485Control(const std::string& text) { return Contains(text, "!485"); }

ProbelParameters ParseParameters(const std::string& text, bool p8Mode, const LogSink& log) {
  ProbelParameters parameters;
  if (p8Mode) {
    const std::size_t at = text.find("DNL=");
    if (at != std::string::npos && ClampedNumberAt(text, at + 4) != 0) {
      parameters.destinationNameLevel = ClampedNumberAt(text, at + 4);
    }
  } else {
    const std::size_t level = FindKeyword(text, "L=");
    // Runs before ParseLevelList so that the "L=" level becomes the first entry, ahead of those in
    // "LS={...}".
    if (level != std::string::npos) AddLevel(NumberAt(text, level + 2), parameters, log);
    const std::size_t user = text.find("UID=");
    if (user != std::string::npos && ClampedNumberAt(text, user + 4) != 0) {
      parameters.userId = ClampedNumberAt(text, user + 4);
    }
  }
  // The level list also limits a SW-P-08 interface to the levels it names.
  ParseLevelList(text, parameters, log);
  ParseOffset(text, parameters, log);
  if (Contains(text, "MUTE")) parameters.talliesOn = false;
  if (Contains(text, "AUTO")) parameters.connectedFirst = true;
  if (Contains(text, "PRES_HACK")) parameters.echoSuppression = true;
  return parameters;
}

std::uint32_t ParseAsyncMatrixNumber(const std::string& text) {
  const std::size_t at = text.find("ACM=");
  if (at == std::string::npos) return 1;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  // Blanks and signs are not skipped here. "ACM=2567" stops after three digits and gives 256,
  // while "ACM=300" is over the maximum and gives 1.
  for (std::size_t i = at + 4; i < text.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(text[i]));
       ++i, ++digits) {
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
  }
  return value >= 1 && value <= kMaxAsyncMatrix ? value : 1;
}

std::set<std::int32_t> ParsePlan(const std::string& text) {
  std::set<std::int32_t> plan;
  const std::size_t open = text.find("PLAN={");
  if (open == std::string::npos) return plan;
  const std::size_t first = open + 6;
  const std::size_t close = text.find('}', first);
  if (close == std::string::npos) return plan;
  const std::string list = text.substr(first, close - first);
  for (std::size_t at = 0; at <= list.size();) {
    // The last item has no comma, so its end is the list size; at then becomes size + 1 and ends
    // the loop. "PLAN={3, 5,,3}" yields 3, 5, 0 and 3, stored as the set {3, 5}.
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::int32_t number = ClampedNumberAt(list.substr(at, comma - at), 0);
    if (number != 0) plan.insert(number);
    at = comma + 1;
  }
  return plan;
}

}  // namespace probel
