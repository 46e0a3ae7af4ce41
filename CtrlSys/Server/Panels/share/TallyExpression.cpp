/*
 * Turns the text of a tally rule into a postfix sequence and works that sequence out to one
 * boolean. Parse reads the words from left to right, sends conditions straight to the postfix and
 * holds operators on a stack until their group ends, which gives the right-to-left grouping. The
 * postfix elements point at conditions owned by the caller's list, so that list must live as long
 * as the sequence is evaluated. Evaluate reads the conditions' current fields on each call, so one
 * parse serves many evaluations.
 */
#include "TallyExpression.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace lx::panel {

namespace {

bool ReadNumber(std::istringstream& words, std::int32_t* number) {
  std::string word;
  if (!(words >> word)) return false;
  // strtol sets errno on overflow but does not reset it on success, so an old error would refuse a
  // good number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(word.c_str(), &end, 10);
  // The whole word must be a decimal number: "12x" stops at the x and is refused. The INT32 limits
  // matter where long has 64 bits.
  if (errno != 0 || end == word.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  *number = static_cast<std::int32_t>(value);
  return true;
}

// Reads the numbers of a condition keyword; null when a number is missing or not a number.
std::unique_ptr<CLxTallyCondition> ReadCondition(const std::string& keyword, std::istringstream& words) {
  auto condition = std::make_unique<CLxTallyCondition>();
  bool read = false;
  if (keyword == "INPUT") {
    condition->kind = CLxTallyCondition::kInput;
    read = ReadNumber(words, &condition->device);
  } else if (keyword == "ROUTE") {
    condition->kind = CLxTallyCondition::kRoute;
    read = ReadNumber(words, &condition->wantedSourceDevice) && ReadNumber(words, &condition->wantedSourceLevel) &&
           ReadNumber(words, &condition->device) && ReadNumber(words, &condition->level);
  } else {
    condition->kind = CLxTallyCondition::kStatus;
    read = ReadNumber(words, &condition->device) && ReadNumber(words, &condition->level) &&
           ReadNumber(words, &condition->wantedStatus);
  }
  return read ? std::move(condition) : nullptr;
}

bool OperatorType(const std::string& word, CExpressionElement::Type* type) {
  if (word == "(")
    *type = CExpressionElement::kOpen;
  else if (word == "&")
    *type = CExpressionElement::kAnd;
  else if (word == "|")
    *type = CExpressionElement::kOr;
  else if (word == "~")
    *type = CExpressionElement::kNot;
  else
    return false;
  return true;
}

}  // namespace

bool CLxTallyCondition::Value() const {
  switch (kind) {
    case kInput: return inputState;
    case kRoute: return currentSourceDevice == wantedSourceDevice && currentSourceLevel == wantedSourceLevel;
    case kStatus: return currentStatus == wantedStatus;
  }
  return false;
}

bool CExpressionElement::GetValue() const {
  if (m_type == kConstant) return m_value;
  // An element of type kCondition that was built without a condition falls through to the throw as
  // well.
  if (m_type == kCondition && m_condition) return m_condition->Value();
  throw std::logic_error("a tally rule operator has no value");
}

bool CExpressionParser::Parse(TallyConditionList& conditions, TallyPostfix& postfix, const std::string& text) {
  postfix.clear();
  std::vector<CExpressionElement> operators;
  std::istringstream words(text);
  bool balanced = true;
  std::string word;
  while (words >> word) {
    CExpressionElement::Type type;
    if (word == "INPUT" || word == "ROUTE" || word == "STATUS") {
      std::unique_ptr<CLxTallyCondition> condition = ReadCondition(word, words);
      // Conditions read before the bad one stay in both lists, so the caller must go by the return
      // value.
      if (!condition) return false;
      // The raw pointer is taken before the move empties the local one. It stays valid when the
      // list grows, because the unique_ptr moves and the condition itself does not.
      postfix.emplace_back(CExpressionElement::kCondition, false, condition.get());
      conditions.push_back(std::move(condition));
    } else if (OperatorType(word, &type)) {
      operators.emplace_back(type);
    } else if (word == ")") {
      // A ")" that closes nothing cannot be meant: the rule is refused.
      while (!operators.empty() && operators.back().GetType() != CExpressionElement::kOpen) {
        postfix.push_back(operators.back());
        operators.pop_back();
      }
      if (operators.empty())
        balanced = false;
      else
        operators.pop_back();
    }
  }
  // Draining from the top puts the last operator first: "INPUT 1 & INPUT 2 | INPUT 3" leaves & and
  // | on the stack and ends as 1 2 3 | &.
  for (auto op = operators.rbegin(); op != operators.rend(); ++op) {
    if (op->GetType() == CExpressionElement::kOpen) balanced = false;
    postfix.push_back(*op);
  }
  return balanced;
}

bool CExpressionParser::Evaluate(const TallyPostfix& postfix, bool* result) {
  *result = false;
  std::vector<CExpressionElement> stack;
  for (const CExpressionElement& element : postfix) {
    switch (element.GetType()) {
      case CExpressionElement::kCondition:
      case CExpressionElement::kConstant: stack.push_back(element); break;
      case CExpressionElement::kAnd:
      case CExpressionElement::kOr: {
        if (stack.size() < 2 || !stack.back().IsOperand() || !stack[stack.size() - 2].IsOperand()) return false;
        const bool right = stack.back().GetValue();
        stack.pop_back();
        const bool left = stack.back().GetValue();
        stack.back() =
            CExpressionElement(CExpressionElement::kConstant,
                               element.GetType() == CExpressionElement::kAnd ? left && right : left || right);
        break;
      }
      case CExpressionElement::kNot:
        if (stack.empty() || !stack.back().IsOperand()) return false;
        stack.back() = CExpressionElement(CExpressionElement::kConstant, !stack.back().GetValue());
        break;
      default: break;  // parentheses
    }
  }
  // An empty rule leaves no value here and "INPUT 1 INPUT 2" leaves two, so both fail.
  if (stack.size() != 1) return false;
  *result = stack.back().GetValue();
  return true;
}

}  // namespace lx::panel
