// The tally configuration file: what its lines make of inputs and outputs, the header check,
// the editing operations, and what Save writes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TallyExpanderConfig.h"
#include "Utilities/Core/ArdoParseableFile.h"

namespace lx::panel {
namespace {

// The checks below use the edge as a condition, true meaning off to on, so kOn has to be the true
// one of the two constants.
constexpr bool kOn = CLxTallyExpanderConfig::kOffToOn;
constexpr bool kOff = CLxTallyExpanderConfig::kOnToOff;

// One configuration line and what it must produce. The edge picks which half of the entry is
// compared: onAction, onA and onB for kOn, offAction, offA and offB for kOff.
struct EdgeCase {
  const char* line;
  std::int32_t tally;
  bool edge;
  TallyAction action;
  std::int32_t first;
  std::int32_t second;
};

TEST(TallyExpanderConfig, InputLinesGiveTheirActions) {
  // A negative code after the tally number chooses the action: -14 is a take with two values, -15
  // and -16 are the previous-source actions with one. Without a code the number is a salvo, so
  // "70, 5" gives action kSalvo with first value 5. A number that is not readable or does not fit
  // 32 bits becomes 0, and the entry is still made.
  const EdgeCase cases[] = {
      {"INPUT_OFF_ON\t70\t-14\t12\t34", 70, kOn, TallyAction::kTake, 12, 34},
      {"INPUT_ON_OFF\t70\t5", 70, kOff, TallyAction::kSalvo, 5, 0},
      {"INPUT_ON_OFF\t70\t-16\t5", 70, kOff, TallyAction::kPreviousSource, 5, 0},
      {"INPUT_OFF_ON\t66\t-15\t40", 66, kOn, TallyAction::kPreviousSourceFromPanel, 40, 0},
      // A blank typed for the tab: still tally 70 with salvo 5, not salvo 70 on tally 0.
      {"INPUT_OFF_ON\t70 5", 70, kOn, TallyAction::kSalvo, 5, 0},
      {"INPUT_OFF_ON\t70  -14 12 34\r", 70, kOn, TallyAction::kTake, 12, 34},
      {"INPUT_OFF_ON\t70\tnone", 70, kOn, TallyAction::kSalvo, 0, 0},
      {"INPUT_OFF_ON\tx\t9", 0, kOn, TallyAction::kSalvo, 9, 0},
      {"INPUT_OFF_ON\t70\t99999999999", 70, kOn, TallyAction::kSalvo, 0, 0},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.line);
    // A new configuration for each line, so that no edge set by an earlier case can show up as the
    // other edge of this one.
    CLxTallyExpanderConfig config;
    config.LoadLines({c.line});
    // This must stop the case on failure, because the pointer from FindTally is dereferenced next.
    ASSERT_TRUE(config.IsInput(c.tally));
    const LxTallyDefinition& entry = *config.FindTally(c.tally);
    EXPECT_EQ(c.edge ? entry.onAction : entry.offAction, c.action);
    EXPECT_EQ(c.edge ? entry.onA : entry.offA, c.first);
    EXPECT_EQ(c.edge ? entry.onB : entry.offB, c.second);
    // The other edge stays empty.
    EXPECT_TRUE(config.IsInputActionNone(c.tally, !c.edge));
    EXPECT_EQ(c.edge ? entry.offA : entry.onA, 0);
  }
}

TEST(TallyExpanderConfig, QueriesAnswerByEntryKind) {
  CLxTallyExpanderConfig config;
  config.LoadLines({"INPUT_OFF_ON\t70\t-14\t12\t34", "INPUT_ON_OFF\t70\t-16\t12", "OUTPUT_RULE\t3\tINPUT 6"});
  std::int32_t on = -1, off = -1;
  // The pair holds one value per edge, not the two values of one edge. Tally 70 takes 12 to 34
  // when it goes on and has only 12 when it goes off, so the first values are 12 and 12 and the
  // second values 34 and 0.
  config.GetInputValues(70, &on, &off);
  EXPECT_EQ(std::make_pair(on, off), std::make_pair(12, 12));
  config.GetOutputValues(70, &on, &off);
  EXPECT_EQ(std::make_pair(on, off), std::make_pair(34, 0));
  EXPECT_TRUE(config.IsInputActionType3(70, kOn));
  EXPECT_TRUE(config.IsInputActionType1(70, kOff));
  // 3 is an output and 71 has no entry. Both must write zeros over the caller's variables: on
  // still holds 34 from the query above, so a call that left it alone would be noticed.
  for (const std::int32_t number : {3, 71}) {
    config.GetInputValues(number, &on, &off);
    EXPECT_EQ(std::make_pair(on, off), std::make_pair(0, 0));
    config.GetOutputValues(number, &on, &off);
    EXPECT_EQ(std::make_pair(on, off), std::make_pair(0, 0));
    // A plain salvo edge answers true here, so false does not prove that a special action is set;
    // the tally may simply not be an input.
    EXPECT_FALSE(config.IsInputActionNone(number, kOn));
  }
  EXPECT_TRUE(config.IsOutput(3));
  EXPECT_EQ(config.GetOutputRuleSource(3), "INPUT 6");
  EXPECT_EQ(config.GetOutputConditions(3).size(), 1u);
  // The rule source of a tally that is not an output is an empty string, while the conditions and
  // the rule text throw. Callers of those two must check IsOutput first.
  EXPECT_EQ(config.GetOutputRuleSource(70), "");
  EXPECT_THROW(config.GetOutputConditions(70), std::out_of_range);
  EXPECT_THROW(config.GetOutputRuleText(71), std::out_of_range);
}

TEST(TallyExpanderConfig, LinesOfTheOtherKindOrRepeatedLines) {
  CLxTallyExpanderConfig config;
  config.LoadLines({"INPUT_OFF_ON\t3\t5", "OUTPUT_RULE\t3\tINPUT 1",  // no effect on the input
                    "OUTPUT_RULE\t4\tINPUT 1", "INPUT_OFF_ON\t4\t5",  // no effect on the output
                    "INPUT_OFF_ON\t70\t-14\t12\t34", "INPUT_OFF_ON\t70\t7",
                    "PANEL_KEYWORD\t1\t2", "COMMENT\tINPUT_OFF_ON\t9\t9"});
  EXPECT_TRUE(config.IsInput(3));
  EXPECT_TRUE(config.IsOutput(4));
  EXPECT_EQ(config.GetOutputRuleSource(4), "INPUT 1");
  // Only the first field is taken as the keyword, so an input line quoted behind COMMENT creates
  // no tally 9.
  EXPECT_FALSE(config.HasTally(9));
  // The later line wins; a salvo line leaves the second value of the take before it.
  EXPECT_TRUE(config.IsInputActionNone(70, kOn));
  EXPECT_EQ(config.FindTally(70)->onA, 7);
  EXPECT_EQ(config.FindTally(70)->onB, 34);
}

TEST(TallyExpanderConfig, ALaterRuleReplacesTheConditionsOfTheEarlierOne) {
  CLxTallyExpanderConfig config;
  // The first rule has two conditions and the second has one. Appending instead of replacing would
  // leave three.
  config.LoadLines({"OUTPUT_RULE\t3\tROUTE 1 1 40 1 & INPUT 2", "OUTPUT_RULE\t3\tSTATUS 41 1 7"});
  const TallyConditionList& conditions = config.GetOutputConditions(3);
  ASSERT_EQ(conditions.size(), 1u);
  EXPECT_EQ(conditions[0]->kind, CLxTallyCondition::kStatus);
  EXPECT_EQ(conditions[0]->device, 41);
  EXPECT_EQ(config.GetOutputRuleSource(3), "STATUS 41 1 7");
  // Loading again starts from nothing.
  config.LoadLines({"OUTPUT_RULE\t3\tINPUT 1"});
  EXPECT_EQ(config.GetOutputConditions(3).size(), 1u);
  EXPECT_FALSE(config.HasTally(70));
}

TEST(TallyExpanderConfig, ARefusedRuleDrivesNothingAndKeepsItsText) {
  CLxTallyExpanderConfig config;
  config.LoadLines({"OUTPUT_RULE\t4\tINPUT 1 )"});
  EXPECT_TRUE(config.IsOutput(4));
  // An unmatched bracket leaves the output in place without conditions, so a rule text that is not
  // empty does not show that the rule was accepted.
  EXPECT_TRUE(config.GetOutputConditions(4).empty());
  EXPECT_EQ(config.GetOutputRuleSource(4), "INPUT 1 )");
}

TEST(TallyExpanderConfig, TheHeaderDecidesTheResultNotTheEntries) {
  struct HeaderCase {
    std::vector<std::string> header;
    bool recognised;
  };
  // Further fields and a carriage return at the end are tolerated, but a blank after the type is
  // part of its value and makes the header fail.
  const HeaderCase cases[] = {
      {{"FILE_TYPE\tLXTALLYEXP", "VERSION\t1.0"}, true},
      {{"FILE_TYPE\tLXTALLYEXP\textra", "VERSION\t1.0\r"}, true},
      {{"FILE_TYPE\tLXTALLYEXP ", "VERSION\t1.0"}, false},
      {{"FILE_TYPE\tLXTALLYEXP"}, false},
      {{"VERSION\t1.0", "FILE_TYPE\tlxtallyexp"}, false},
      {{}, false},
  };
  for (const HeaderCase& c : cases) {
    std::vector<std::string> lines = c.header;
    lines.push_back("CONTROL_POINT\t 6");
    lines.push_back("INPUT_OFF_ON\t65\t1");
    CLxTallyExpanderConfig config;
    // Entries and control point are loaded even when the result is false, so a caller has to look
    // at the result and cannot judge by what the configuration contains.
    EXPECT_EQ(config.LoadLines(lines), c.recognised) << ::testing::PrintToString(c.header);
    EXPECT_TRUE(config.IsInput(65));
    EXPECT_EQ(config.ControlPoint(), 6);
  }
}

TEST(TallyExpanderConfig, APanelsTallyLinesReplaceItsConfigurationAndTheirRulesStillEvaluate) {
  LxTallyConfig config;
  // An entry from before the call, there to show that reading clears the map instead of adding to
  // it.
  config[9].isInput = true;
  ASSERT_TRUE(ReadTallyLines({"DEVICE_TYPE\t4701", "BUTTON\t1\tBXYD", "INPUT_OFF_ON\t5\t-14\t3\t40",
                              "OUTPUT_RULE\t1\tINPUT 1 & ~ INPUT 2"},
                             &config));
  EXPECT_EQ(config.count(9), 0u);
  ASSERT_TRUE(config.at(5).isInput);
  EXPECT_EQ(config.at(5).onAction, TallyAction::kTake);
  LxTallyDefinition& rule = config.at(1);
  ASSERT_EQ(rule.conditions.size(), 2u);
  // The postfix form must refer to the same condition objects as this list, or setting a state
  // here would not reach Evaluate. With input 1 on and input 2 still off, "1 & ~ 2" is true; once
  // both are on it is false.
  rule.conditions[0]->inputState = true;
  bool on = false;
  ASSERT_TRUE(CExpressionParser::Evaluate(rule.postfix, &on));
  EXPECT_TRUE(on);
  rule.conditions[1]->inputState = true;
  ASSERT_TRUE(CExpressionParser::Evaluate(rule.postfix, &on));
  EXPECT_FALSE(on);
}

class TallyExpanderConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folder.
    m_dir = std::filesystem::temp_directory_path() /
            ("tallyexp-config-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_dir);
    m_path = (m_dir / "tally.cfg").string();
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // test opens it. Binary mode here and in Read keeps line ends visible exactly as stored.
  void Write(const std::string& text) { std::ofstream(m_path, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream in(m_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path m_dir;
  std::string m_path;
};

TEST_F(TallyExpanderConfigFile, SaveWritesTheEntriesInOrderAndKeepsEdgesWhoseValueIs0) {
  Write("COMMENT\tkept\nFILE_TYPE\tLXTALLYEXP\nVERSION\t1.0\nCONTROL_POINT\t6\n"
        "OUTPUT_RULE\t2\tINPUT 1\nINPUT_OFF_ON\t66\t-16\t40\nPANEL_KEYWORD\tdropped\n");
  CArdoParseableFile file;
  ASSERT_TRUE(file.Open(m_path, false));
  CLxTallyExpanderConfig config;
  ASSERT_TRUE(config.LoadFile(&file));
  EXPECT_TRUE(config.Save()) << "nothing changed: nothing to write";
  // The unknown line is still there, which shows that the file was not rewritten. The Save after
  // the edits drops it but keeps the COMMENT line.
  EXPECT_NE(Read().find("PANEL_KEYWORD"), std::string::npos);

  config.AddTally(65, true);
  config.SetInputValues(65, 9, 0);
  config.SetInputActionType3(65, kOff);
  config.SetInputSecondValues(65, 0, 44);  // a take from source 0: configured, value 0
  config.SetInputActionType1(66, kOn);
  config.SetInputValues(66, 0, 0);  // previous source on destination 0
  // A rule takes one line in the file, so the line break has to come out as a blank; written as it
  // is, it would cut the entry in two.
  config.SetOutputRuleText(2, "INPUT 1\n& INPUT 2");
  config.SetInputValues(2, 1, 1);  // not an input: nothing
  ASSERT_TRUE(config.IsChanged());
  ASSERT_TRUE(config.Save());
  EXPECT_FALSE(config.IsChanged());
  // Entries follow in ascending tally number, with the on-to-off edge before the off-to-on edge.
  // An edge with an action is written even when its value is 0, but the off edge of 66, a salvo of
  // 0, gets no line.
  EXPECT_EQ(Read(),
            "COMMENT\tkept\r\nFILE_TYPE\tLXTALLYEXP\r\nVERSION\t1.0\r\nCONTROL_POINT\t6\r\n"
            "OUTPUT_RULE\t2\tINPUT 1 & INPUT 2\r\n"
            "INPUT_ON_OFF\t65\t-14\t0\t44\r\nINPUT_OFF_ON\t65\t9\r\n"
            "INPUT_OFF_ON\t66\t-16\t0\r\n");

  // What was saved reads back as it was set.
  CArdoParseableFile again;
  ASSERT_TRUE(again.Open(m_path, true));
  CLxTallyExpanderConfig reread;
  ASSERT_TRUE(reread.LoadFile(&again));
  EXPECT_TRUE(reread.IsInputActionType3(65, kOff));
  EXPECT_EQ(reread.FindTally(65)->offB, 44);
  EXPECT_TRUE(reread.IsInputActionType1(66, kOn));
  EXPECT_EQ(reread.GetOutputConditions(2).size(), 2u);
}

TEST_F(TallyExpanderConfigFile, RemoveAndAddReplaceEntriesAndAFileIsCreatedWithItsHeader) {
  Write("");
  CArdoParseableFile file;
  ASSERT_TRUE(file.Open(m_path, false));
  CLxTallyExpanderConfig config;
  ASSERT_TRUE(config.CreateFile(&file, true));
  config.AddTally(1, false);
  config.SetOutputRuleText(1, "INPUT 3");
  config.AddTally(65, true);
  config.SetInputValues(65, 4, 0);
  config.AddTally(65, false);  // replaces the input
  // Tally 65 is an output by now, so this changes nothing, and its rule is saved as an empty third
  // field.
  config.SetInputValues(65, 5, 0);
  config.RemoveTally(1);
  config.SetControlPoint(7);
  ASSERT_TRUE(config.Save());
  // The carriage return goes in before the last character of the comment constant, to match the
  // line ends that Save writes.
  EXPECT_EQ(Read(), std::string(CArdoParseableFile::kCommentLine).insert(std::string(CArdoParseableFile::kCommentLine).size() - 1, "\r") +
                        "FILE_TYPE\tLXTALLYEXP\r\nVERSION\t1.0\r\nCONTROL_POINT\t7\r\nOUTPUT_RULE\t65\t\r\n");

  CArdoParseableFile opened;
  ASSERT_TRUE(opened.Open(m_path, true));
  EXPECT_NO_THROW(CLxTallyExpanderConfig{&opened});
  Write("FILE_TYPE\tOTHER\n");
  ASSERT_TRUE(opened.Open(m_path, true));
  // The constructor reports a wrong header by throwing, where LoadLines returns false.
  EXPECT_THROW(CLxTallyExpanderConfig{&opened}, std::runtime_error);
}

}  // namespace
}  // namespace lx::panel
