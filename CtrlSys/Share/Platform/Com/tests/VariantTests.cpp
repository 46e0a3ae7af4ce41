/*
 * Checks the Variant conversions against a table that gives, for each value, the expected integer,
 * real, boolean and text, with nullopt for a refusal. Convert turns the bool-and-output style of
 * the conversion methods into one optional, so a refusal and a wrong value fail in the same
 * comparison. A second test covers the limits of the 32-bit conversion.
 */
#include <optional>

#include <gtest/gtest.h>

#include "Platform/Com/Variant.h"

namespace {
// T is named by the caller because it cannot be deduced; f is a pointer to the conversion method,
// called on v.
template <class T, class F>
std::optional<T> Convert(const Variant& v, F f) {
  T out{};
  if (!(v.*f)(out)) return std::nullopt;
  return out;
}
}  // namespace

TEST(Variant, ConvertsLikeTheAutomationConversions) {
  struct Case {
    Variant value;
    std::optional<std::int64_t> asInt;
    std::optional<double> asReal;
    std::optional<bool> asBool;
    std::optional<std::string> asText;
  };
  // " 17 " converts as a number but keeps its spaces as text, and "True" is a boolean without
  // being a number.
  const Case cases[] = {
      {Variant(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {Variant::Null(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {Variant(42), 42, 42.0, true, "42"},
      {Variant(std::int64_t{-7}), -7, -7.0, true, "-7"},
      {Variant(2.5), 2, 2.5, true, "2.5"},  // halves round to even
      {Variant(3.5), 4, 3.5, true, "3.5"},
      {Variant(0.1), 0, 0.1, true, "0.1"},
      {Variant(1e20), std::nullopt, 1e20, true, "1E+20"},
      {Variant(true), -1, -1.0, true, "-1"},
      {Variant(false), 0, 0.0, false, "0"},
      {Variant(" 17 "), 17, 17.0, true, " 17 "},
      {Variant("+1.5"), 2, 1.5, true, "+1.5"},
      {Variant("True"), std::nullopt, std::nullopt, true, "True"},
      {Variant("false"), std::nullopt, std::nullopt, false, "false"},
      {Variant("12abc"), std::nullopt, std::nullopt, std::nullopt, "12abc"},
      {Variant(""), std::nullopt, std::nullopt, std::nullopt, ""},
      {Variant("nan"), std::nullopt, std::nullopt, std::nullopt, "nan"},
      {Variant(VariantDate{45000.5}), 45000, 45000.5, true, "2023-03-15 12:00:00"},
      {Variant(VariantDate{0.0}), 0, 0.0, false, "1899-12-30 00:00:00"},
      {Variant(VariantDate{-1.25}), -1, -1.25, true, "1899-12-29 06:00:00"},
  };
  for (const auto& c : cases) {
    std::string label;
    // The result is ignored on purpose: an empty or null value just leaves the label blank.
    c.value.ToText(label);
    EXPECT_EQ(Convert<std::int64_t>(c.value, &Variant::ToInt64), c.asInt) << label;
    EXPECT_EQ(Convert<double>(c.value, &Variant::ToDouble), c.asReal) << label;
    EXPECT_EQ(Convert<bool>(c.value, &Variant::ToBool), c.asBool) << label;
    EXPECT_EQ(Convert<std::string>(c.value, &Variant::ToText), c.asText) << label;
  }
}

TEST(Variant, Int32RefusesWhatDoesNotFit) {
  EXPECT_EQ(Convert<std::int32_t>(Variant(std::int64_t{2147483647}), &Variant::ToInt32), 2147483647);
  EXPECT_EQ(Convert<std::int32_t>(Variant(std::int64_t{2147483648}), &Variant::ToInt32), std::nullopt);
  // Text is parsed as a 64-bit integer first, so one below the 32-bit minimum parses and then
  // fails the range check.
  EXPECT_EQ(Convert<std::int32_t>(Variant("-2147483649"), &Variant::ToInt32), std::nullopt);
}
