/*
 * Converts a Variant's stored value to an integer, a double, a boolean or text, and returns false
 * where there is no such form. Every conversion switches on the stored type; an empty or null
 * value breaks out of the switch to the false at the end. Text read as a number passes through the
 * parsing helpers, and reals and dates become integers through one shared rounding step. Use the
 * output only after true: a refused text such as "12abc" may already have written 12 to it.
 */
#include "Platform/Com/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace {

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // std::from_chars takes a minus sign but no plus, so "+1.5" would be refused if the sign stayed.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return s;
}

bool ParseInteger(std::string_view s, std::int64_t& out) {
  s = TrimSpaces(s);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // Parsing stops at the first character that does not fit, so the end has to be checked too:
  // "12abc" yields 12 without an error code.
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

bool ParseReal(std::string_view s, double& out) {
  s = TrimSpaces(s);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // std::from_chars reads "nan" and "inf" as valid reals; the finiteness check refuses them.
  return ec == std::errc() && end == s.data() + s.size() && !s.empty() && std::isfinite(out);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A real to an integer as the automation conversions do it: halves go to the even neighbour.
bool RealToInteger(double d, std::int64_t& out) {
  if (!std::isfinite(d)) return false;
  double r = std::nearbyint(d);
  // The upper bound is 2^63 itself, excluded with >=, because the largest int64 has no exact
  // double. The check comes before the cast, which is undefined for values out of range.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
  out = static_cast<std::int64_t>(r);
  return true;
}

// "YYYY-MM-DD HH:MM:SS" of an automation date (days since 30 December 1899; the fraction is the
// time of day even for dates before that day).
std::string DateText(double days) {
  // Truncation, not floor, keeps the fraction a time of day: -1.25 gives day -1 and 0.25, so
  // 1899-12-29 06:00:00.
  double whole = std::trunc(days);
  auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
  auto day = static_cast<std::int64_t>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    day += days < 0 ? -1 : 1;
  }
  // Civil date from a day count relative to 1970-01-01 (Howard Hinnant's algorithm).
  std::int64_t z = day - 25569 + 719468;
  // Integer division truncates toward zero, so a negative z is shifted first; doe then stays
  // within 0 to 146096.
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, which puts the leap day last. For day 45000, z is 738899, era 5, doe
  // 8414, yoe 23 and doy 14, so mp is 0 and the date 2023-03-15.
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began in March, so they belong to the next civil year.
  std::int64_t y = yoe + era * 400 + (m <= 2);
  char text[128];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace

bool Variant::ToInt64(std::int64_t& out) const {
  switch (GetType()) {
    case Type::Integer: out = *AsInteger(); return true;
    case Type::Real: return RealToInteger(*AsReal(), out);
    case Type::Date: return RealToInteger(AsDate()->days, out);
    case Type::Bool: out = *AsBool() ? -1 : 0; return true;  // VARIANT_TRUE is -1
    case Type::Text: {
      // The integer parse goes first to keep digits a double would lose; "1e3" or "2.5" fails
      // there and is parsed as a real, then rounded.
      if (ParseInteger(*AsText(), out)) return true;
      double d = 0;
      return ParseReal(*AsText(), d) && RealToInteger(d, out);
    }
    case Type::Empty:
    case Type::Null: break;
  }
  return false;
}

bool Variant::ToInt32(std::int32_t& out) const {
  std::int64_t v = 0;
  // The range is checked on the 64-bit value, before the narrowing cast could change it:
  // 2147483648 is refused.
  if (!ToInt64(v) || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  out = static_cast<std::int32_t>(v);
  return true;
}

bool Variant::ToDouble(double& out) const {
  switch (GetType()) {
    case Type::Integer: out = static_cast<double>(*AsInteger()); return true;
    case Type::Real: out = *AsReal(); return true;
    case Type::Date: out = AsDate()->days; return true;
    case Type::Bool: out = *AsBool() ? -1.0 : 0.0; return true;
    case Type::Text: return ParseReal(*AsText(), out);
    case Type::Empty:
    case Type::Null: break;
  }
  return false;
}

bool Variant::ToBool(bool& out) const {
  switch (GetType()) {
    case Type::Integer: out = *AsInteger() != 0; return true;
    case Type::Real: out = *AsReal() != 0.0; return true;
    case Type::Date: out = AsDate()->days != 0.0; return true;
    case Type::Bool: out = *AsBool(); return true;
    case Type::Text: {
      const std::string& t = *AsText();
      // The words are tried before the number; the comma expression sets the output and then
      // returns true.
      if (EqualsIgnoreCase(TrimSpaces(t), "true")) return out = true, true;
      if (EqualsIgnoreCase(TrimSpaces(t), "false")) return out = false, true;
      double d = 0;
      if (!ParseReal(t, d)) return false;
      out = d != 0.0;
      return true;
    }
    case Type::Empty:
    case Type::Null: break;
  }
  return false;
}

bool Variant::ToText(std::string& out) const {
  switch (GetType()) {
    case Type::Integer: out = std::to_string(*AsInteger()); return true;
    case Type::Real: {
      char text[32];
      // Fifteen significant digits show 0.1 as "0.1" and 1e20 as "1E+20"; digits beyond that are
      // rounded away.
      std::snprintf(text, sizeof text, "%.15G", *AsReal());
      out = text;
      return true;
    }
    case Type::Date: out = DateText(AsDate()->days); return true;
    // A boolean's text is its number, not the words that ToBool reads.
    case Type::Bool: out = *AsBool() ? "-1" : "0"; return true;
    case Type::Text: out = *AsText(); return true;
    case Type::Empty:
    case Type::Null: break;
  }
  return false;
}
