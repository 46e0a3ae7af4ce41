// How a command's tokens split into its options and its other arguments.
#include <gtest/gtest.h>

#include "LX4000CommandLineInterpreter/CommandArguments.h"

namespace lx::cli {
namespace {

TEST(CommandArguments, OptionsAreWholeTokensInTheirOwnCaseAndTheRestAreArguments) {
  constexpr CommandOption kOptions[] = {Flag("--B"), Valued("--L", "a level")};
  const struct {
    std::vector<std::string> tokens;
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::string refusal;
  } cases[] = {
      {{"1", "--B", "2"}, {"1", "2"}, {{"--B", ""}}, ""},
      {{"--L", "3", "x", "--L", "4"}, {"x"}, {{"--L", "3"}, {"--L", "4"}}, ""},
      {{"--L", "-4"}, {}, {{"--L", "-4"}}, ""},
      // Negative numbers, a lone dash or slash and an option's text inside a token are arguments.
      {{"-4", "-", "/", "x--By"}, {"-4", "-", "/", "x--By"}, {}, ""},
      {{"--L"}, {}, {}, "CMD: --L without a level."},
      {{"--L", "--B"}, {}, {}, "CMD: --L without a level."},
      {{"1", "--b"}, {"1"}, {}, "CMD: unknown option --b."},
      {{"--BB", "1"}, {}, {}, "CMD: unknown option --BB."},
      {{"/B"}, {}, {}, "CMD: unknown option /B."},
      {{"-x"}, {}, {}, "CMD: unknown option -x."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tokens));
    const CommandArguments arguments(c.tokens, kOptions, "CMD");
    EXPECT_EQ(arguments.Refusal(), c.refusal);
    if (!c.refusal.empty()) continue;
    EXPECT_EQ(arguments.Positional(), c.positional);
    std::vector<std::pair<std::string, std::string>> given;
    for (const auto& o : arguments.Options()) given.emplace_back(o.name, o.value);
    EXPECT_EQ(given, c.options);
  }
}

}  // namespace
}  // namespace lx::cli
