// How tokens are read: numbers as every command reads them, script files, letter case.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <streambuf>

#include "LX4000CommandLineInterpreter/Tokens.h"

namespace lx::cli {
namespace {

TEST(Tokens, NumbersReadAsTheCommandsReadThem) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"17", 17},        {"  -5", -5},   {"+9", 9},     {"12abc", 12},          {"abc12", 0},
      {"0", 0},          {"", 0},        {"-", 0},      {"2147483647", INT32_MAX}, {"2147483648", 0},
      {"-2147483648", INT32_MIN}, {"99999999999999999999", 0}, {" 7 8", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(Tokens, ScriptLinesJoinAndSplitAtBlanksAndTabs) {
  std::istringstream in("TAKE\tSRC01\tDST01\r\nSTATUS DST01\n\n   \t\n");
  std::vector<std::string> tokens;
  ASSERT_TRUE(ReadScriptTokens(in, 1000, tokens));
  EXPECT_EQ(tokens, (std::vector<std::string>{"TAKE", "SRC01", "DST01", "STATUS", "DST01"}));
}

TEST(Tokens, QuotesHaveNoMeaningInAScript) {
  std::istringstream in("TAKE \"SRC 1\" DST");
  std::vector<std::string> tokens;
  ASSERT_TRUE(ReadScriptTokens(in, 1000, tokens));
  EXPECT_EQ(tokens, (std::vector<std::string>{"TAKE", "\"SRC", "1\"", "DST"}));
}

TEST(Tokens, AScriptBeyondTheLimitIsRefusedWhole) {
  std::istringstream in(std::string(2000, 'x'));
  std::vector<std::string> tokens{"kept"};
  EXPECT_FALSE(ReadScriptTokens(in, 1000, tokens));
  EXPECT_EQ(tokens, std::vector<std::string>{"kept"});
}

// An endless source without a line end (a device given as the script) is refused after about
// the limit has been read, not read whole first.
TEST(Tokens, AnEndlessLineIsRefusedAfterTheLimitWasRead) {
  struct EndlessLine : std::streambuf {
    std::size_t served = 0;
    char chunk[4096];
    int_type underflow() override {
      if (served >= (std::size_t{64} << 20)) return traits_type::eof();  // a bound for the test only
      std::memset(chunk, 'x', sizeof chunk);
      served += sizeof chunk;
      setg(chunk, chunk, chunk + sizeof chunk);
      return traits_type::to_int_type(chunk[0]);
    }
  } source;
  std::istream in(&source);
  std::vector<std::string> tokens;
  EXPECT_FALSE(ReadScriptTokens(in, 1 << 20, tokens));
  EXPECT_LT(source.served, std::size_t{2} << 20) << "the whole line was read before the limit was checked";
}

TEST(Tokens, UpperCasingTouchesAsciiLettersOnly) {
  EXPECT_EQ(UpperAscii("take-4k_x\xC3\xA9"), "TAKE-4K_X\xC3\xA9");
}

}  // namespace
}  // namespace lx::cli
