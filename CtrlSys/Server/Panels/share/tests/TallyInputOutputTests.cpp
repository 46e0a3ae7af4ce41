// Tally inputs and outputs of a panel (8 inputs, 4 outputs; input n is configured under tally
// number n + 4): input actions, the stack of takes that inputs hold on one destination, and
// outputs following their rules.
#include <gtest/gtest.h>

#include "TallyInputOutput.h"

namespace lx::panel {
namespace {

class RecordingTallies : public CLxTallyInputOutput {
 public:
  explicit RecordingTallies(LxTallyConfig* config) : CLxTallyInputOutput(nullptr, config, 8, 4) {
    CreateTallyDefinitions();
  }

  void RegisterTallies() override {
    std::vector<std::pair<CLxTallyOutput*, DevNotifyRequest>> registrations;
    GetRegistrations(&registrations);
    for (const auto& [output, request] : registrations) m_registrations[request].insert(output);
  }
  void SendTallyOutputs() override { ++sends; }
  bool ExecuteTallySalvo(std::int32_t salvo) override {
    actions.push_back("salvo " + std::to_string(salvo));
    return true;
  }
  bool ExecutePreviousSource(std::int32_t destination) override {
    actions.push_back("previous " + std::to_string(destination));
    return true;
  }
  bool ExecutePreviousSourceFromPanel(std::int32_t destination) override {
    actions.push_back("previous from panel " + std::to_string(destination));
    return true;
  }
  bool ExecuteTallyTake(std::int32_t source, std::int32_t destination) override {
    actions.push_back("take " + std::to_string(source) + " to " + std::to_string(destination));
    return true;
  }

  int sends = 0;
  std::vector<std::string> actions;
};

LxTallyDefinition Input(TallyAction onAction, std::int32_t onA, std::int32_t onB, TallyAction offAction,
                        std::int32_t offA) {
  LxTallyDefinition definition;
  definition.isInput = true;
  definition.onAction = onAction;
  definition.onA = onA;
  definition.onB = onB;
  definition.offAction = offAction;
  definition.offA = offA;
  return definition;
}

LxTallyDefinition Output(const std::string& rule) {
  LxTallyDefinition definition;
  CExpressionParser::Parse(definition.conditions, definition.postfix, rule);
  return definition;
}

TEST(TallyInputOutputTest, InputsHoldingTakesOnOneDestinationStack) {
  LxTallyConfig config;
  config[5] = Input(TallyAction::kTake, 10, 40, TallyAction::kPreviousSource, 40);
  config[6] = Input(TallyAction::kTake, 11, 40, TallyAction::kPreviousSource, 40);
  RecordingTallies tallies(&config);
  tallies.SetTallyInputState(1, true);
  tallies.SetTallyInputState(2, true);
  tallies.SetTallyInputState(2, false);
  tallies.SetTallyInputState(2, false);  // no change: nothing runs
  tallies.SetTallyInputState(1, false);
  EXPECT_EQ(tallies.actions,
            (std::vector<std::string>{"take 10 to 40", "take 11 to 40", "take 10 to 40", "previous 40"}));
}

TEST(TallyInputOutputTest, ActionsByKind) {
  LxTallyConfig config;
  config[5] = Input(TallyAction::kSalvo, 3, 0, TallyAction::kSalvo, 0);  // off: salvo 0 does nothing
  config[6] = Input(TallyAction::kSalvo, 0, 0, TallyAction::kPreviousSourceFromPanel, 41);
  RecordingTallies tallies(&config);
  tallies.SetTallyInputState(1, true);
  tallies.SetTallyInputState(1, false);
  tallies.SetTallyInputState(2, true);
  tallies.SetTallyInputState(2, false);
  tallies.SetTallyInputState(3, true);  // no definition
  EXPECT_EQ(tallies.actions, (std::vector<std::string>{"salvo 3", "previous from panel 41"}));
  EXPECT_TRUE(tallies.GetInputState(3));
  EXPECT_FALSE(tallies.GetInputState(0));
  EXPECT_FALSE(tallies.GetInputState(9));
}

TEST(TallyInputOutputTest, OutputsFollowTheirRulesAndAreSentOnChange) {
  LxTallyConfig config;
  config[1] = Output("INPUT 3");
  config[2] = Output("INPUT 1 & ~ INPUT 3");
  RecordingTallies tallies(&config);
  tallies.SetTallyInputState(1, true);
  EXPECT_TRUE(tallies.OutputBit(2));
  EXPECT_EQ(tallies.sends, 1);
  tallies.SetTallyInputState(3, true);  // output 1 on, output 2 off
  EXPECT_TRUE(tallies.OutputBit(1));
  EXPECT_FALSE(tallies.OutputBit(2));
  EXPECT_EQ(tallies.sends, 3);
  tallies.SetTallyInputState(4, true);  // changes no output
  EXPECT_EQ(tallies.sends, 3);
  tallies.SetOutputTally(5, true);  // beyond the outputs
  EXPECT_EQ(tallies.sends, 3);
}

TEST(TallyInputOutputTest, CrosspointNotificationsDriveRouteAndStatusRules) {
  LxTallyConfig config;
  config[1] = Output("ROUTE 12 1 40 1");
  config[2] = Output("STATUS 40 2 7");
  RecordingTallies tallies(&config);
  tallies.RegisterTallies();
  NotifyRequestSet requests;
  tallies.GetRegistrations(&requests);
  EXPECT_EQ(requests, (NotifyRequestSet{{40, dncLxXPT}}));

  auto event = [](std::int32_t level, std::int32_t source, LxStatus status) {
    LxDevNotifyData record{};
    record.oNotifyRequest = {40, dncLxXPT};
    record.lDstDevID = 40;
    record.lDstVLID = level;
    record.lSrcDevID = source;
    record.lSrcVLID = level;
    record.eDstStatus = status;
    return record;
  };
  tallies.NotifyTallyEvent({event(3, 12, sLxSuccess)});  // a level no rule watches
  EXPECT_FALSE(tallies.OutputBit(1));
  tallies.NotifyTallyEvent({event(1, 12, sLxSuccess), event(2, 5, sLxDstLocked)});
  EXPECT_TRUE(tallies.OutputBit(1));
  EXPECT_TRUE(tallies.OutputBit(2));
  tallies.NotifyTallyEvent({event(1, 13, sLxSuccess)});
  EXPECT_FALSE(tallies.OutputBit(1));
}

}  // namespace
}  // namespace lx::panel
