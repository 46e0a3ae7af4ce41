// When the JSON snapshots are kept in step (on the active controller, after five rounds with the
// same role) and which files they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonSnapshotSync.h"

namespace {

using Action = CJsonSyncRule::Action;

// The action falls on the sixth round in a row with a new role: the round that sees the change
// only starts the count. In the third case the standby reading at index 3 discards three active
// rounds, so the run from index 4 gives Start at index 9. A controller that begins on standby gets
// no Stop.
TEST(JsonSnapshotSync, RunsOnlyOnASettledActiveController) {
  const struct {
    const char* name;
    std::vector<bool> rounds;  // the role read in each round, true: active
    std::vector<Action> actions;
  } cases[] = {
      {"a standby controller never runs it", {false, false, false, false, false, false, false},
       {Action::None, Action::None, Action::None, Action::None, Action::None, Action::None, Action::None}},
      {"an active one starts it once, after five rounds that saw the change",
       {true, true, true, true, true, true, true},
       {Action::None, Action::None, Action::None, Action::None, Action::None, Action::Start, Action::None}},
      {"a role that flips back starts the count again",
       {true, true, true, false, true, true, true, true, true, true},
       {Action::None, Action::None, Action::None, Action::None, Action::None, Action::None, Action::None, Action::None,
        Action::None, Action::Start}},
      {"an active controller that becomes standby stops it after five rounds",
       {true, true, true, true, true, true, false, false, false, false, false, false},
       {Action::None, Action::None, Action::None, Action::None, Action::None, Action::Start, Action::None, Action::None,
        Action::None, Action::None, Action::None, Action::Stop}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rule carries its count from round to round, so each case needs a fresh one.
    CJsonSyncRule rule;
    std::vector<Action> actions;
    for (bool active : c.rounds) actions.push_back(rule.Round(active));
    // Comparing whole lists also catches an action that comes early or repeats.
    EXPECT_EQ(actions, c.actions);
  }
}

TEST(JsonSnapshotSync, KeepsTheJsonFilesOfTheSnapshotFolder) {
  CJSONFileSynchronizer synchronizer;
  // The trailing slash is required; what precedes the folder is left open.
  EXPECT_TRUE(synchronizer.GetLocalDirectory().ends_with("/snapshots/")) << synchronizer.GetLocalDirectory();
  const struct {
    // A name needs at least one character before a final lower-case .json, so a bare .json and a
    // trailing tilde are both refused.
    const char* path;
    bool accepted;
  } cases[] = {
      {"/ftp/snapshots/studio.json", true}, {"/ftp/snapshots/a.json", true},     {"/ftp/snapshots/.json", false},
      {"/ftp/snapshots/studio.JSON", false}, {"/ftp/snapshots/studio.json~", false}, {"/ftp/snapshots/json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(synchronizer.AcceptFile(c.path), c.accepted) << c.path;
}

}  // namespace
