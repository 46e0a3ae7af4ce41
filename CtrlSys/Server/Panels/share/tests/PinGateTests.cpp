// The PIN gate every panel model asks the system PIN through: what it accepts, how much of a
// long entry counts, what a refusal shows and logs (never the PIN itself).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PinGate.h"

namespace lx::panel {
namespace {

struct TypedGate {
  std::vector<std::string> lines;
  CPinGate gate;

  explicit TypedGate(CPinGate::Refusal refusal = CPinGate::Refusal::kShownUntilLeft)
      : gate([this](const std::string& line) { lines.push_back(line); }, refusal) {}
  void Type(const std::string& digits) {
    for (const char digit : digits) gate.Type(digit - '0');
  }
};

TEST(PinGateTest, AcceptsTheSystemPinOrTheOtherCodeAndNeverZero) {
  const struct {
    std::string typed;
    std::int32_t systemPin;
    std::int64_t otherCode;
    bool accepted;
  } cases[] = {
      {"4711", 4711, 0, true},       {"04711", 4711, 0, true},    {"4712", 4711, 0, false},
      {"", 4711, 0, false},          {"", 0, 0, false},           {"0", 0, 0, false},
      {"135790", 4711, 135790, true}, {"0", 4711, 0, false},      {"123456789", 23456789, 0, true},
      {"123456789", 123456789, 0, false},
  };
  for (const auto& c : cases) {
    TypedGate typed;
    typed.Type(c.typed);
    EXPECT_EQ(typed.gate.Check(c.systemPin, "panel ID change", c.otherCode), c.accepted) << c.typed;
    EXPECT_EQ(typed.gate.Refused(), !c.accepted) << c.typed;
    EXPECT_EQ(typed.gate.DigitsTyped(), 0) << "a check clears the entry: " << c.typed;
    EXPECT_EQ(typed.lines.size(), c.accepted ? 0U : 1U) << c.typed;
  }
}

TEST(PinGateTest, ARefusalIsLoggedWithoutThePin) {
  TypedGate typed;
  typed.Type("9876");
  ASSERT_FALSE(typed.gate.Check(4711, "force release change"));
  ASSERT_EQ(typed.lines.size(), 1U);
  EXPECT_EQ(typed.lines[0], "The force release change was refused: the PIN typed is not the system PIN.");
  EXPECT_EQ(typed.lines[0].find("9876"), std::string::npos);
  EXPECT_EQ(typed.lines[0].find("4711"), std::string::npos);
}

TEST(PinGateTest, StarsCountTheDigitsTypedUpToEight) {
  TypedGate typed;
  typed.Type("0");
  EXPECT_EQ(typed.gate.Stars(), "*") << "a leading 0 is a key typed, though no digit of the number";
  typed.Type("123456789");
  EXPECT_EQ(typed.gate.Stars(), "********");
  EXPECT_EQ(typed.gate.Typed(), 23456789);
  typed.gate.Type(10);  // not a digit
  typed.gate.Type(-1);
  EXPECT_EQ(typed.gate.Typed(), 23456789);
}

TEST(PinGateTest, ARefusalStaysShownUntilTheEntryIsLeftOrTheNextDigitAsTheModelChooses) {
  for (const auto refusal : {CPinGate::Refusal::kShownUntilLeft, CPinGate::Refusal::kShownUntilNextDigit}) {
    TypedGate typed(refusal);
    typed.Type("1");
    ASSERT_FALSE(typed.gate.Check(4711, "panel ID change"));
    typed.gate.ClearTyped();
    EXPECT_TRUE(typed.gate.Refused());
    typed.Type("4");
    EXPECT_EQ(typed.gate.Refused(), refusal == CPinGate::Refusal::kShownUntilLeft);
    typed.gate.Open();
    EXPECT_FALSE(typed.gate.Refused());
    EXPECT_EQ(typed.gate.DigitsTyped(), 0);
  }
}

}  // namespace
}  // namespace lx::panel
