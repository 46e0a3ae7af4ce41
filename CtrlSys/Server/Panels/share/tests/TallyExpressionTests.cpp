// Tally rules: the grouping that stored rules rely on (no precedence, right to left within a
// group), what is refused, and the ROUTE and STATUS conditions.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "TallyExpression.h"

namespace lx::panel {
namespace {

struct Rule {
  TallyConditionList conditions;
  TallyPostfix postfix;
  bool parsed = false;

  explicit Rule(const std::string& text) { parsed = CExpressionParser::Parse(conditions, postfix, text); }

  // Evaluates with INPUT n set from inputs[n - 1]; false when the rule does not reduce.
  bool Evaluate(std::array<bool, 3> inputs, bool* value) {
    for (const auto& condition : conditions) {
      if (condition->kind == CLxTallyCondition::kInput && condition->device >= 1 && condition->device <= 3) {
        condition->inputState = inputs[static_cast<std::size_t>(condition->device - 1)];
      }
    }
    return CExpressionParser::Evaluate(postfix, value);
  }
};

TEST(TallyExpressionTest, RulesParseAndEvaluateAsStoredFilesExpect) {
  struct Case {
    const char* text;
    bool parses;
    std::array<bool, 3> inputs;
    bool evaluates;
    bool value;
  };
  const Case cases[] = {
      {"INPUT 1 & INPUT 2", true, {true, false, false}, true, false},
      {"INPUT 1 & INPUT 2", true, {true, true, false}, true, true},
      {"( INPUT 1 | INPUT 2 ) & INPUT 3", true, {false, true, true}, true, true},
      {"( INPUT 1 | INPUT 2 ) & INPUT 3", true, {true, false, false}, true, false},
      // No precedence: right to left within a group.
      {"INPUT 1 & INPUT 2 | INPUT 3", true, {false, false, true}, true, false},
      {"INPUT 1 & INPUT 2 | INPUT 3", true, {true, false, true}, true, true},
      {"~ INPUT 1 & INPUT 2", true, {true, false, false}, true, true},
      {"INPUT 1 & ~ INPUT 2", true, {true, false, false}, true, true},
      {"INPUT 1 ~", true, {false, false, false}, true, true},
      // Words that are no operators are ignored, so two values are left.
      {"INPUT 1 AND INPUT 2", true, {true, true, false}, false, false},
      {"& INPUT 1", true, {true, false, false}, false, false},
      {"INPUT 1 INPUT 2", true, {true, true, false}, false, false},
      {"", true, {false, false, false}, false, false},
      // Unmatched parentheses are refused either way round.
      {"( INPUT 1", false, {true, false, false}, true, true},
      {"INPUT 1 )", false, {true, false, false}, true, true},
      {"( INPUT 1 ) ) | INPUT 2", false, {false, false, false}, true, false},
      // A condition whose numbers cannot be read ends the parse there.
      {"INPUT x | INPUT 2", false, {false, true, false}, false, false},
      {"INPUT 1 | ROUTE 12 1 40", false, {true, false, false}, true, true},
      {"INPUT 99999999999", false, {false, false, false}, false, false},
  };
  for (const Case& c : cases) {
    Rule rule(c.text);
    bool value = !c.value;
    EXPECT_EQ(rule.parsed, c.parses) << '"' << c.text << '"';
    EXPECT_EQ(rule.Evaluate(c.inputs, &value), c.evaluates) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

TEST(TallyExpressionTest, RouteAndStatusFollowTheirCurrentValues) {
  Rule route("ROUTE 12 1 40 1");
  ASSERT_TRUE(route.parsed);
  CLxTallyCondition& condition = *route.conditions.front();
  EXPECT_EQ(condition.device, 40);
  EXPECT_EQ(condition.level, 1);
  bool value = true;
  ASSERT_TRUE(CExpressionParser::Evaluate(route.postfix, &value));
  EXPECT_FALSE(value);
  condition.currentSourceDevice = 12;
  condition.currentSourceLevel = 1;
  CExpressionParser::Evaluate(route.postfix, &value);
  EXPECT_TRUE(value);
  condition.currentSourceDevice = 13;
  CExpressionParser::Evaluate(route.postfix, &value);
  EXPECT_FALSE(value);

  Rule status("STATUS 40 1 7");
  status.conditions.front()->currentStatus = 7;
  ASSERT_TRUE(CExpressionParser::Evaluate(status.postfix, &value));
  EXPECT_TRUE(value);
}

TEST(TallyExpressionTest, ReparsingKeepsEarlierConditionsAndOperatorsHaveNoValue) {
  TallyConditionList conditions;
  TallyPostfix postfix;
  CExpressionParser::Parse(conditions, postfix, "INPUT 1 | INPUT 2");
  CExpressionParser::Parse(conditions, postfix, "~ INPUT 3");
  EXPECT_EQ(conditions.size(), 3u);
  ASSERT_EQ(postfix.size(), 2u);
  EXPECT_THROW(postfix.back().GetValue(), std::logic_error);
}

}  // namespace
}  // namespace lx::panel
