// Tally rules: a boolean expression over tally inputs, crosspoints and destination statuses
// that drives one tally output ("INPUT 1 & ( ROUTE 12 1 40 1 | STATUS 40 1 7 )").
//
// Tokens are separated by white space and compared exactly: "(", ")", "&" (and), "|" (or),
// "~" (not), "INPUT n", "ROUTE s l d m" (destination d level m is fed from source s level l),
// "STATUS d l x" (device d level l has status x); any other word is ignored. Operators have no
// precedence: within one group they apply from right to left, so "INPUT 1 & INPUT 2 | INPUT 3"
// is INPUT 1 AND (INPUT 2 OR INPUT 3) and "~ INPUT 1 & INPUT 2" is NOT (INPUT 1 AND INPUT 2).
// Stored rules rely on this grouping. A text with a parenthesis that is not matched, or a
// condition whose numbers cannot be read, does not parse.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lx::panel {

struct CLxTallyCondition {
  enum Kind : std::int32_t { kInput = 0, kRoute = 1, kStatus = 2 };

  Kind kind = kInput;
  std::int32_t device = 0;  // INPUT: the input number; ROUTE: the destination; STATUS: the device
  std::int32_t level = 0;   // ROUTE and STATUS
  std::int32_t wantedSourceDevice = 0;
  std::int32_t wantedSourceLevel = 0;
  std::int32_t wantedStatus = 0;
  // Kept up to date by the tally part: input states before every evaluation, sources and
  // statuses from crosspoint notifications.
  bool inputState = false;
  std::int32_t currentSourceDevice = 0;
  std::int32_t currentSourceLevel = 0;
  std::int32_t currentStatus = 0;

  bool Value() const;
};

class CExpressionElement {
 public:
  enum Type : std::int32_t { kAnd = 0, kOr = 1, kNot = 2, kCondition = 3, kConstant = 4, kOpen = 5, kClose = 6 };

  explicit CExpressionElement(Type type, bool value = false, const CLxTallyCondition* condition = nullptr)
      : m_value(value), m_type(type), m_condition(condition) {}

  Type GetType() const { return m_type; }
  bool IsOperand() const { return m_type == kCondition || m_type == kConstant; }
  // The value of a constant or a condition; throws std::logic_error for any other element.
  bool GetValue() const;

 private:
  bool m_value;
  Type m_type;
  const CLxTallyCondition* m_condition;  // not owned
};

using TallyConditionList = std::vector<std::unique_ptr<CLxTallyCondition>>;
using TallyPostfix = std::vector<CExpressionElement>;

class CExpressionParser {
 public:
  // Empties `postfix`, then appends the rule's conditions to `conditions` (what an earlier
  // parse put there stays) and its postfix sequence to `postfix`. False when the parentheses
  // do not match or a condition's numbers cannot be read (the text is then not read further).
  static bool Parse(TallyConditionList& conditions, TallyPostfix& postfix, const std::string& text);
  // True with the rule's value when the sequence reduces to exactly one value; false (result
  // false) for a missing operand, operands without an operator, or an empty rule.
  static bool Evaluate(const TallyPostfix& postfix, bool* result);
};

}  // namespace lx::panel
