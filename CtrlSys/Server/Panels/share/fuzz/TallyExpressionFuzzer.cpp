// Tally rules from configuration files: any text parses and evaluates without a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TallyExpression.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lx::panel::TallyConditionList conditions;
  lx::panel::TallyPostfix postfix;
  lx::panel::CExpressionParser::Parse(conditions, postfix, std::string(reinterpret_cast<const char*>(data), size));
  bool value = false;
  lx::panel::CExpressionParser::Evaluate(postfix, &value);
  return 0;
}
