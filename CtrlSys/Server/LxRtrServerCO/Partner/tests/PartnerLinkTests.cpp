// The partner link cycle by cycle, over a scripted partner connection and a model of tables:
// what is queued and when, the resending after a call without an answer, the crosspoint walk's
// steps and the lock/protect walk.
#include "Server/LxRtrServerCO/Partner/PartnerLink.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace rtr_partner;

// One recorded call; the meaning of the numbers depends on the kind. "phys" holds level, input,
// output; "dev" holds destination, source device, destination VLID; "lpr" holds level, port,
// operation, and its `sync` is the direction.
struct Sent {
  std::string kind;  // "phys", "dev", "lpr"
  std::int32_t user, a, b, c;
  int sync;
  bool operator==(const Sent&) const = default;
};

// The partner: reachable or not, answering or not; records every call that got through.
class ScriptedPartner final : public IPartnerConnection {
 public:
  bool reachable = true;
  int unansweredCalls = 0;  // the next this many calls get no answer
  int reaches = 0;
  int closes = 0;
  std::vector<Sent> sent;

  bool IsConnected() override { return m_connected; }
  // `reachable` matters only for a new connection: while connected this stays true, so a test that
  // cuts the partner off must also call Close.
  bool Reach() override {
    if (!m_connected && reachable) {
      ++reaches;
      m_connected = true;
    }
    return m_connected;
  }
  void Close() override {
    ++closes;
    m_connected = false;
  }
  bool TakeByLevel(std::int32_t user, const LxRtrTakeData2& t) override {
    return Call({"phys", user, t.lPhysLevelID, t.lSrcPort, t.lDstPort, t.oTakeFlags.cSyncTakeFlag});
  }
  bool TakeByDevice(std::int32_t user, std::int32_t dst, const LxDevTakeData2& t) override {
    return Call({"dev", user, dst, t.lSrcDevID, t.lDstVLID, t.oTakeFlags.cSyncTakeFlag});
  }
  bool SetLPR(std::int32_t user, const LxRtrLPRSetData& s) override {
    return Call({"lpr", user, s.lPhysLevelID, s.sPort, s.eOperation, s.eDirection});
  }

 private:
  // A call on a closed connection fails without using up `unansweredCalls`, and a failed call is
  // not recorded, so `sent` holds only what was answered.
  bool Call(const Sent& call) {
    if (!m_connected) return false;
    if (unansweredCalls > 0) {
      --unansweredCalls;
      return false;
    }
    sent.push_back(call);
    return true;
  }
  bool m_connected = false;
};

struct Level {
  LxPhysLvlInfo3 info{};
  std::map<std::int32_t, LxOutputXPTExtendedInfo2> outputs;
};

class TableModel final : public IPartnerModel {
 public:
  bool active = true;
  std::map<std::int32_t, Level> levels;
  std::vector<PartnerLPRState> changes, table;
  std::vector<std::pair<std::int32_t, std::int32_t>> visited;  // level, output

  bool IsControllerActive() override { return active; }
  std::vector<std::int32_t> LevelIds() override {
    std::vector<std::int32_t> ids;
    for (const auto& [id, l] : levels) ids.push_back(id);
    return ids;
  }
  // An unknown id is refused before the map is indexed, as indexing would create the level.
  bool GetLevelInfo(std::int32_t id, LxPhysLvlInfo3& info) override {
    if (!levels.contains(id)) return false;
    info = levels[id].info;
    return true;
  }
  // Each read is logged before it is answered, which lets the tests see the walk's range. An
  // output without an entry reads as input 0 with actual router input -1.
  bool GetOutputXPT(std::int32_t id, std::int32_t output, LxOutputXPTExtendedInfo2& xpt) override {
    visited.emplace_back(id, output);
    xpt = {};
    xpt.lActualRouterInput = -1;
    const auto& outputs = levels[id].outputs;
    if (const auto it = outputs.find(output); it != outputs.end()) xpt = it->second;
    return true;
  }
  // Oldest first, so two changes to one port come out in the order they were made.
  bool PopLPRChange(PartnerLPRState& change) override {
    if (changes.empty()) return false;
    change = changes.front();
    changes.erase(changes.begin());
    return true;
  }
  void ClearLPRChanges() override { changes.clear(); }
  std::vector<PartnerLPRState> SavedLPRStates() override { return table; }
};

LxRtrTakeData2 PhysTake(std::int32_t level, std::int32_t input, std::int32_t output) {
  LxRtrTakeData2 take{};
  take.lPhysLevelID = level;
  take.lSrcPort = input;
  take.lDstPort = output;
  return take;
}

LxDevTakeData2 DevTake(std::int32_t src, std::int32_t vlid) {
  LxDevTakeData2 take{};
  take.lDstVLID = vlid;
  take.lSrcDevID = src;
  take.lSrcVLID = vlid;
  return take;
}

// The link owns the scripted partner; `partner` is only a view into it and is valid as long as the
// link is. `model` is declared before `link` so that it is destroyed after it.
class PartnerLinkTest : public ::testing::Test {
 protected:
  PartnerLinkTest() {
    auto connection = std::make_unique<ScriptedPartner>();
    partner = connection.get();
    link = std::make_unique<CRtrPartnerLink>(model, std::move(connection), nullptr);
  }
  std::vector<Sent> SentOf(const std::string& kind) const {
    std::vector<Sent> out;
    for (const Sent& s : partner->sent)
      if (s.kind == kind) out.push_back(s);
    return out;
  }

  TableModel model;
  ScriptedPartner* partner;
  std::unique_ptr<CRtrPartnerLink> link;
};

TEST_F(PartnerLinkTest, OnlyAnActiveControllerWithAPartnerQueuesTakes) {
  // On a standby controller the takes are refused when queued, not held back until a cycle runs.
  model.active = false;
  link->QueuePhysTake(1, PhysTake(30, 1, 2));
  link->QueueDevTake(1, 5, DevTake(6, 1));
  EXPECT_EQ(link->QueuedPhysTakes() + link->QueuedDevTakes(), 0u);

  TableModel other;
  // This model is active, so the missing connection alone is what keeps the take out.
  CRtrPartnerLink withoutPartner(other, nullptr, nullptr);
  withoutPartner.QueuePhysTake(1, PhysTake(30, 1, 2));
  EXPECT_EQ(withoutPartner.QueuedPhysTakes(), 0u);

  model.active = true;
  link->QueuePhysTake(1, PhysTake(30, 1, 2));
  link->QueueDevTake(1, 5, DevTake(6, 1));
  EXPECT_EQ(link->QueuedPhysTakes(), 1u);
  EXPECT_EQ(link->QueuedDevTakes(), 1u);
  link->RunCycle();
  EXPECT_EQ(link->QueuedPhysTakes() + link->QueuedDevTakes(), 0u);
  // One cycle empties both queues, level takes before device takes. The final 0 is the sync flag:
  // a queued take is passed on with its own flags.
  EXPECT_EQ(partner->sent, (std::vector<Sent>{{"phys", 1, 30, 1, 2, 0}, {"dev", 1, 5, 6, 1, 0}}));
}

TEST_F(PartnerLinkTest, TakesWithoutAnAnswerAreSentAgainInOrderOnceThePartnerIsBack) {
  for (int i = 1; i <= 3; ++i) link->QueuePhysTake(7, PhysTake(30, i, i));
  // Only the first call fails. Its record must stay at the head of the queue and the later ones
  // must not overtake it, or the partner could end on an older crosspoint.
  partner->unansweredCalls = 1;
  link->RunCycle();
  EXPECT_TRUE(partner->sent.empty());
  EXPECT_EQ(partner->closes, 1) << "a call without an answer closes the connection";
  EXPECT_EQ(link->QueuedPhysTakes(), 3u);

  partner->Close();
  partner->reachable = false;
  link->QueuePhysTake(7, PhysTake(30, 4, 4));
  link->RunCycle();
  EXPECT_EQ(link->QueuedPhysTakes(), 4u) << "kept while the partner cannot be reached";

  partner->reachable = true;
  link->RunCycle();
  EXPECT_EQ(link->QueuedPhysTakes(), 0u);
  std::vector<std::int32_t> inputs;
  for (const Sent& s : SentOf("phys")) inputs.push_back(s.b);
  EXPECT_EQ(inputs, (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST_F(PartnerLinkTest, AFullQueueDropsItsOldestTakes) {
  partner->reachable = false;
  // Inputs count up from 0 and two takes exceed the limit, so 0 and 1 are dropped and the first
  // one sent has input 2.
  for (std::size_t i = 0; i < CRtrPartnerLink::kMaxQueued + 2; ++i)
    link->QueuePhysTake(0, PhysTake(30, static_cast<std::int32_t>(i), 1));
  EXPECT_EQ(link->QueuedPhysTakes(), CRtrPartnerLink::kMaxQueued);
  partner->reachable = true;
  link->RunCycle();
  ASSERT_FALSE(SentOf("phys").empty());
  EXPECT_EQ(SentOf("phys").front().b, 2);
}

TEST_F(PartnerLinkTest, TheCrosspointWalkSendsVirtualCrosspointsInStepsOf65Outputs) {
  Level& level = model.levels[30];
  // Real outputs are 1 to 100 and ten virtual ones follow, 101 to 110. Inputs end at 200, which
  // makes 205 a virtual input.
  level.info.lOutputStart = 1;
  level.info.lOutputEnd = 100;
  level.info.lInputEnd = 200;
  level.info.lNumVirtualXPTs = 10;
  level.outputs[5].lInput = 205;                                 // a virtual input on a real output
  level.outputs[5].lActualRouterInput = 17;                      // ... whose router input is 17
  level.outputs[6].lInput = 12;                                  // a real crosspoint: not sent
  level.outputs[6].lActualRouterInput = -1;
  for (int o = 101; o <= 110; ++o) level.outputs[o] = {3, -1};  // virtual outputs
  // A second, small level for the walk to move on to.
  model.levels[31].info = {31, 0, 1, 4, 1, 4};
  partner->Reach();

  link->RunCycle();
  ASSERT_EQ(model.visited.size(), 65u);
  EXPECT_EQ(model.visited.front(), std::make_pair(30, 1));
  EXPECT_EQ(model.visited.back(), std::make_pair(30, 65));
  // Output 5 gives two records: the virtual input 205 with sync flag 1, then the router input 17
  // behind it with sync flag 2. Output 6 was visited too but sends nothing.
  EXPECT_EQ(SentOf("phys"), (std::vector<Sent>{{"phys", 0, 30, 205, 5, 1}, {"phys", 0, 30, 17, 5, 2}}));

  model.visited.clear();
  partner->sent.clear();
  link->RunCycle();
  // The second step begins again at output 65, where the first ended: 65 to 110 is 46 visits. Only
  // the ten virtual outputs send, one record each, as their actual router input is -1.
  ASSERT_EQ(model.visited.size(), 46u);
  EXPECT_EQ(model.visited.front(), std::make_pair(30, 65));
  EXPECT_EQ(model.visited.back(), std::make_pair(30, 110));
  EXPECT_EQ(SentOf("phys").size(), 10u);

  model.visited.clear();
  link->RunCycle();
  ASSERT_FALSE(model.visited.empty());
  EXPECT_EQ(model.visited.front(), std::make_pair(31, 1)) << "the next level";
  model.visited.clear();
  link->RunCycle();
  EXPECT_EQ(model.visited.front(), std::make_pair(30, 1)) << "and round again";

  model.active = false;
  model.visited.clear();
  link->RunCycle();
  EXPECT_TRUE(model.visited.empty()) << "a standby controller does not walk";
}

TEST_F(PartnerLinkTest, TheLockProtectWalkSendsPendingChangesFirstAndTheTableInTurn) {
  // Three locks set by user 4 on level 30, fewer than would need a second cycle.
  for (std::int16_t port = 1; port <= 3; ++port) model.table.push_back({4, {30, port, lprLxLock, ddLxDestination}});
  link->RunCycle();
  EXPECT_EQ(SentOf("lpr").size(), 3u) << "a table of three: three records a cycle";

  partner->sent.clear();
  // Both changes concern port 8, so their order matters: sent the other way round, the partner
  // would stay protected.
  model.changes = {{9, {30, 8, lprLxProtect, ddLxDestination}}, {9, {30, 8, lprLxRelease, ddLxDestination}}};
  link->RunCycle();
  const auto lprs = SentOf("lpr");
  // Pending changes count towards the cycle's three records: two changes leave room for one from
  // the table.
  ASSERT_EQ(lprs.size(), 3u) << "the pending changes, then the table's next record";
  EXPECT_EQ(lprs[0], (Sent{"lpr", 9, 30, 8, lprLxProtect, ddLxDestination}));
  EXPECT_EQ(lprs[1], (Sent{"lpr", 9, 30, 8, lprLxRelease, ddLxDestination}));
  EXPECT_EQ(lprs[2], (Sent{"lpr", 4, 30, 1, lprLxLock, ddLxDestination})) << "the table's cursor goes round";

  partner->Close();
  partner->reachable = false;
  // Unlike queued takes, a change is discarded while the partner is away.
  model.changes = {{9, {30, 8, lprLxLock, ddLxDestination}}};
  link->RunCycle();
  EXPECT_TRUE(model.changes.empty()) << "the table carries them once the partner is back";
}

TEST_F(PartnerLinkTest, StopEndsTheBackgroundTaskAndLaterCyclesDoNothing) {
  // The model has no levels and no lock/protect states, so the background task has nothing to send
  // before the stop, and `sent` stays empty whatever the timing.
  link->Start();
  link->Stop();
  link->QueuePhysTake(1, PhysTake(30, 1, 2));
  EXPECT_EQ(link->QueuedPhysTakes(), 0u);
  link->RunCycle();
  EXPECT_TRUE(partner->sent.empty());
}

}  // namespace
