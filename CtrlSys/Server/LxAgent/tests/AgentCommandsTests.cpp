/*
 * Checks the path from a command line to a program's output: splitting into words, reading the
 * setting of permitted programs, and running a command under that list. The run cases start real
 * programs, so they need /bin/echo on the machine.
 */
#include "Server/LxAgent/AgentCommands.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using lx::agent::CommandRunner;

TEST(AgentCommands, CommandLineSplitsIntoWordsWithQuotesAndNothingElseSpecial) {
  using Words = std::vector<std::string>;
  // Quotes group characters without ending a word, so x"y z" gives the one word "xy z", and ""
  // gives an empty word. A tab separates words, but a newline refuses the whole line. A blank line
  // gives nullopt, not an empty list.
  const struct {
    const char* line;
    std::optional<Words> words;
  } cases[] = {
      {"/bin/echo a b", Words{"/bin/echo", "a", "b"}},
      {"  /bin/echo  a  ", Words{"/bin/echo", "a"}},
      {"/bin/echo\ta", Words{"/bin/echo", "a"}},
      {"/bin/echo \"two words\" x\"y z\"", Words{"/bin/echo", "two words", "xy z"}},
      {"/bin/echo \"\"", Words{"/bin/echo", ""}},
      {"/bin/echo a;reboot $(id) `id` | > &", Words{"/bin/echo", "a;reboot", "$(id)", "`id`", "|", ">", "&"}},
      {"/bin/echo \"open", std::nullopt},
      {"/bin/echo a\nreboot", std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lx::agent::SplitCommandLine(c.line), c.words) << c.line;
}

TEST(AgentCommands, AllowedProgramsAreTheSettingsAbsolutePaths) {
  // Semicolons separate the entries and blanks around them are dropped; the relative and empty
  // entries vanish without spoilng the rest.
  EXPECT_EQ(lx::agent::AllowedProgramsFromSetting(" /bin/echo ; relative;;/usr/bin/touch;"),
            (std::vector<std::string>{"/bin/echo", "/usr/bin/touch"}));
  EXPECT_TRUE(lx::agent::AllowedProgramsFromSetting("").empty());
}

TEST(AgentCommands, OnlyAnAllowedProgramRunsAndItsArgumentsReachItAsTheyAre) {
  // The missing program is on the list so that its case passes the permission check and fails only
  // at the start.
  const CommandRunner runner({"/bin/echo", "/nonexistent/program"});
  const struct {
    const char* line;
    CommandRunner::Outcome outcome;
    const char* output;
  } cases[] = {
      {"/bin/echo a;/bin/sh -c id $(id)", CommandRunner::Outcome::kRan, "a;/bin/sh -c id $(id)\n"},
      {"/bin/sh -c \"/bin/echo x\"", CommandRunner::Outcome::kNotAllowed, ""},
      {"echo relative", CommandRunner::Outcome::kNotAllowed, ""},
      {"/bin/../bin/echo other spelling", CommandRunner::Outcome::kNotAllowed, ""},
      {"/nonexistent/program", CommandRunner::Outcome::kCannotStart, ""},
      {"/bin/echo \"unterminated", CommandRunner::Outcome::kUnreadable, ""},
  };
  for (const auto& c : cases) {
    const CommandRunner::Result result = runner.Run(c.line);
    EXPECT_EQ(result.outcome, c.outcome) << c.line;
    EXPECT_EQ(result.output, c.output) << c.line;
  }
  EXPECT_EQ(CommandRunner({}).Run("/bin/echo x").outcome, CommandRunner::Outcome::kNotAllowed)
      << "nothing is allowed without the setting";
}

}  // namespace
