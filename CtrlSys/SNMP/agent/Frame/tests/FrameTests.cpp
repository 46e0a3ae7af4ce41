// The subagent frame's rules: which notification a health change sends, how the polling period
// is shared out, how a region answers GET, GETNEXT and SET checks, where the store lies and who
// may enter the folder of the master's AgentX socket in it, and what an agent makes of an entry
// of another kind at one of its own files' names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "Frame/AgentSettings.h"
#include "Frame/Health.h"
#include "Frame/MibRegion.h"
#include "Frame/Poller.h"
#include "Frame/StoreFile.h"
#include "Frame/testutils/AgentTestTools.h"

namespace lx::snmp {
namespace {

// A notification goes out when the health has reached the threshold, and its severity comes from
// the health alone: 5 is critical at threshold 5 and at threshold 1. Healths 3 and 0 send nothing
// even at threshold 1, so comparing the two numbers is not enough.
TEST(SubagentHealth, ThresholdDecidesTheNotification) {
  struct Case {
    std::int32_t health, threshold;
    Severity sent;
  };
  const Case cases[] = {
      {1, 1, Severity::kInformation}, {1, 2, Severity::kNone},     {2, 2, Severity::kWarning},
      {2, 5, Severity::kNone},        {5, 5, Severity::kCritical}, {5, 6, Severity::kNone},
      {5, 1, Severity::kCritical},    {3, 1, Severity::kNone},     {0, 1, Severity::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NotificationFor(c.health, c.threshold), c.sent) << c.health << "/" << c.threshold;
  }
  // The valid thresholds are the three healths that send something, and 6, which lies above them
  // and so silences even health 5.
  for (int value : {1, 2, 5, 6}) EXPECT_TRUE(IsValidThreshold(value));
  for (int value : {0, 3, 4, 7, -1}) EXPECT_FALSE(IsValidThreshold(value));
}

// The slice is the period divided by the number of sources, 3800 / 4 = 950, but at least 1 ms: 10
// / 50 would be 0 in whole numbers.
TEST(SubagentPoller, PeriodIsSharedOutAndNeverBecomesSeconds) {
  EXPECT_EQ(Poller::SliceMs(3800, 4), 950u);
  EXPECT_EQ(Poller::SliceMs(3800, 1), 3800u);
  // More sources than milliseconds: 1 ms apart, not a multi-second pause per source.
  EXPECT_EQ(Poller::SliceMs(10, 50), 1u);
}

class CountingSource : public PollingSource {
 public:
  explicit CountingSource(bool keep) : m_keep(keep) {}
  // The result tells the poller whether to keep the source: after false it is not polled again.
  bool Poll() override {
    ++polls;
    return m_keep;
  }
  // Atomic because the poller counts up while the test's own thread sleeps between Start and Stop.
  std::atomic<int> polls{0};

 private:
  bool m_keep;
};

// With a 40 ms period, 300 ms hold about seven rounds. Asking for only three leaves room for a
// busy machine, while the dropped source must stand at exactly one poll however long the test
// runs.
TEST(SubagentPoller, PollsEverySourceAndDropsOneThatAsks) {
  Poller poller;
  poller.SetPeriod(40);
  CountingSource kept(true), dropped(false);
  poller.Register(&kept);
  poller.Register(&dropped);
  poller.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Stop must come before the end of the test: the sources are declared after the poller and so
  // are destroyed before it, and a poller still at work would call objects that are gone.
  poller.Stop();
  EXPECT_GE(kept.polls, 3);
  EXPECT_EQ(dropped.polls, 1);
}

// The scalars are added against OID order, 2.1.0 before 1.1.0, so the walk passes only if the
// region sorts them itself and joins the published rows in behind them.
TEST(SubagentRegion, AnswersGetNextInOrderAndChecksSets) {
  const Oid root{1, 3, 6, 1, 4, 1, 99, 1};
  MibRegion region(root);
  std::int64_t threshold = 2;
  // In order: OID, reader, value check, writer and a name. The reader and writer work on the
  // test's own variable. The next scalar has neither check nor writer, which is why a SET on it is
  // answered with kNotWritable below.
  region.AddScalar({Append(root, {2, 1, 0}), [&] { return MibValue::Integer(threshold); }, IsValidThreshold,
                    [&](std::int64_t v) { threshold = v; }, "threshold"});
  region.AddScalar({Append(root, {1, 1, 0}), [] { return MibValue::Gauge(7); }, {}, {}, ""});
  auto rows = std::make_shared<MibRows>();
  (*rows)[Append(root, {3, 1, 2, 1})] = MibValue::String("Studio A");
  (*rows)[Append(root, {3, 1, 2, 2})] = MibValue::String("Studio B");
  (*rows)[{1, 3, 6, 1, 4, 1, 99, 2}] = MibValue::Integer(1);  // outside the region
  // The row outside the region sorts after everything inside it, so a walk that ran past the
  // region's end would show it as a fifth object.
  region.PublishRows(rows);

  std::vector<Oid> walked;
  Oid at = root;
  // Only the first step may return the starting OID itself. Were `inclusive` left true, Next would
  // return the same object for ever and the loop would not end.
  bool inclusive = true;
  while (auto next = region.Next(at, inclusive)) {
    walked.push_back(next->first);
    at = next->first;
    inclusive = false;
  }
  const std::vector<Oid> expected{Append(root, {1, 1, 0}), Append(root, {2, 1, 0}), Append(root, {3, 1, 2, 1}),
                                  Append(root, {3, 1, 2, 2})};
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(region.Get(Append(root, {3, 1, 2, 2}))->text, "Studio B");
  // Get wants an exact OID and does not move on to a neighbour as Next does.
  EXPECT_FALSE(region.Get(Append(root, {3, 1, 2, 3})));

  const Oid thresholdOid = Append(root, {2, 1, 0});
  EXPECT_EQ(region.CheckSet(thresholdOid, MibValue::Kind::kInteger, 5), SetCheck::kOk);
  EXPECT_EQ(region.CheckSet(thresholdOid, MibValue::Kind::kInteger, 3), SetCheck::kWrongValue);
  // The number 5 would be accepted, so the answer can only come from the type.
  EXPECT_EQ(region.CheckSet(thresholdOid, MibValue::Kind::kString, 5), SetCheck::kWrongType);
  EXPECT_EQ(region.CheckSet(Append(root, {1, 1, 0}), MibValue::Kind::kGauge, 5), SetCheck::kNotWritable);
  EXPECT_EQ(region.CheckSet(Append(root, {3, 1, 2, 1}), MibValue::Kind::kString, 0), SetCheck::kNotWritable);
  // A published row that exists is read-only (kNotWritable above); an OID with nothing behind it
  // gets kNoCreation instead.
  EXPECT_EQ(region.CheckSet(Append(root, {3, 1, 2, 9}), MibValue::Kind::kString, 0), SetCheck::kNoCreation);
}

// A text scalar leaves the numeric check and writer empty and sets acceptsText and writeText
// instead. The limit here is 4 characters: "Bay4" passes, "Bay 12" with 6 is a wrong value.
TEST(SubagentRegion, ChecksTextSetsByTheScalarsOwnRule) {
  const Oid root{1, 3, 6, 1, 4, 1, 99, 1};
  MibRegion region(root);
  std::string location = "Unknown";
  MibRegion::Scalar text{Append(root, {1, 4, 0}), [&] { return MibValue::String(location); }, {}, {}, "location"};
  text.acceptsText = [](const std::string& t) { return t.size() <= 4; };
  text.writeText = [&](const std::string& t) { location = t; };
  region.AddScalar(std::move(text));
  region.AddScalar({Append(root, {2, 1, 0}), [] { return MibValue::Integer(2); }, IsValidThreshold,
                    [](std::int64_t) {}, ""});
  region.AddScalar({Append(root, {1, 1, 0}), [] { return MibValue::String("LX"); }, {}, {}, ""});
  struct Case {
    Oid oid;
    std::string text;
    SetCheck expected;
  };
  const Case cases[] = {
      {Append(root, {1, 4, 0}), "Bay4", SetCheck::kOk},
      {Append(root, {1, 4, 0}), "Bay 12", SetCheck::kWrongValue},
      {Append(root, {2, 1, 0}), "2", SetCheck::kWrongType},
      {Append(root, {1, 1, 0}), "LX", SetCheck::kNotWritable},
      {Append(root, {9, 0}), "x", SetCheck::kNoCreation},
  };
  for (const Case& c : cases) EXPECT_EQ(region.CheckTextSet(c.oid, c.text), c.expected) << ToText(c.oid) << " " << c.text;
  // CheckSet is the path for numbers: a text scalar refuses it with kWrongType even when the kind
  // is a string.
  EXPECT_EQ(region.CheckSet(Append(root, {1, 4, 0}), MibValue::Kind::kString, 0), SetCheck::kWrongType);
}

// A table of processor addresses as a manager fills it: column 3 an address, column 4 a text of
// at most 8 characters, column 7 the row status.
struct AddressTableRig {
  static constexpr std::uint32_t kAddress = 3, kLabel = 4, kStatus = 7;
  const Oid entry{1, 3, 6, 1, 4, 1, 99, 1, 3, 1};
  // A cell's OID is the entry, then the column, then the row's index: At(7, 2) ends in 3.1.7.2.
  // The column comes first, so a walk goes through a whole column before the next one.
  Oid At(std::uint32_t column, std::uint32_t index) const { return Append(entry, {column, index}); }

  // The callback keeps `this` and `table` points into `region`, so a rig must stay where it was
  // built; a copy would still report to the old one.
  AddressTableRig() : region({1, 3, 6, 1, 4, 1, 99, 1}) {
    region.AddRowTable({entry,
                        kStatus,
                        {{kAddress, MibValue::IpAddress(0), {}},
                         {kLabel, MibValue::String(""), [](const MibValue& v) { return v.text.size() <= 8; }}},
                        "processor",
                        [this](std::uint32_t index, const TableRow* row) {
                          // A null row means that the row was destroyed and is recorded as an
                          // empty optional. Otherwise the row is copied, so that later changes to
                          // the table do not alter what was heard.
                          heard.emplace_back(index, row ? std::optional<TableRow>(*row) : std::nullopt);
                        }});
    table = region.Table();
  }
  // Checks every item as the SNMP library does, then applies and commits or undoes the request.
  std::vector<SetCheck> Set(const std::vector<SetItem>& request) {
    std::vector<SetCheck> checks;
    // Check gets the whole request and a position, because an item may depend on another one: an
    // address for row 4 is acceptable only because the same request creates row 4. Every item is
    // checked, even after a refusal, so the caller gets one answer per item.
    for (std::size_t which = 0; which < request.size(); ++which) checks.push_back(table->Check(request, which));
    const bool ok = std::all_of(checks.begin(), checks.end(), [](SetCheck c) { return c == SetCheck::kOk; });
    // One refused item keeps the whole request out of the table.
    if (ok) {
      table->Apply(request);
      // The owner is told at Commit and not at Apply, since an applied request can still be
      // undone.
      table->Commit();
    }
    return checks;
  }
  static MibValue Status(RowStatus s) { return MibValue::Integer(static_cast<std::int64_t>(s)); }

  MibRegion region;
  RowTable* table = nullptr;
  std::vector<std::pair<std::uint32_t, std::optional<TableRow>>> heard;
};

// GoogleTest builds a new fixture for each test, so each one starts with an empty table and
// nothing heard.
class AddressTable : public ::testing::Test, protected AddressTableRig {};

TEST_F(AddressTable, RowStatusRulesForMissingAndExistingRows) {
  // Row 2 is the existing row of the cases below and row 1 the missing one.
  ASSERT_EQ(Set({{At(kStatus, 2), Status(RowStatus::kCreateAndWait)}}), std::vector{SetCheck::kOk});
  struct Case {
    std::uint32_t column, index;
    MibValue value;
    SetCheck expected;
  };
  const Case cases[] = {
      {kStatus, 1, Status(RowStatus::kActive), SetCheck::kInconsistentValue},       // no row to activate
      {kStatus, 1, Status(RowStatus::kNotInService), SetCheck::kInconsistentValue},
      {kStatus, 1, Status(RowStatus::kDestroy), SetCheck::kOk},                     // nothing to remove
      {kStatus, 2, Status(RowStatus::kCreateAndGo), SetCheck::kInconsistentValue},  // exists already
      {kStatus, 2, Status(RowStatus::kActive), SetCheck::kOk},
      {kStatus, 2, MibValue::Integer(3), SetCheck::kWrongValue},                    // notReady is not set
      {kStatus, 2, MibValue::Integer(0), SetCheck::kWrongValue},
      {kStatus, 2, MibValue::String("1"), SetCheck::kWrongType},
      {kStatus, 0, Status(RowStatus::kCreateAndGo), SetCheck::kNoCreation},         // index 0 names no row
      {kAddress, 1, MibValue::IpAddress(0x7F000001), SetCheck::kNoCreation},        // column of a missing row
      {kAddress, 2, MibValue::IpAddress(0x7F000001), SetCheck::kOk},
      {kAddress, 2, MibValue::Integer(5), SetCheck::kWrongType},
      {kLabel, 2, MibValue::String("Bay 12 left"), SetCheck::kWrongValue},
      {5, 2, MibValue::Integer(1), SetCheck::kNoCreation},                          // no such column
  };
  // Check only judges and changes nothing, so the cases do not build on each other. Row 2 is still
  // kNotInService afterwards, although setting it to kActive was answered with kOk.
  for (const Case& c : cases) {
    EXPECT_EQ(table->Check({{At(c.column, c.index), c.value}}, 0), c.expected) << c.column << "." << c.index;
  }
  EXPECT_EQ(region.Get(At(kStatus, 2)), Status(RowStatus::kNotInService));
}

TEST_F(AddressTable, ARequestCreatesAndFillsARowAndTheOwnerHearsOnceCommitted) {
  // The address stands before the status that creates its row, so the order of the items within a
  // request must not matter. The label is not given and is served with its default.
  const std::vector<SetItem> create{{At(kAddress, 4), MibValue::IpAddress(0x7F000001)},
                                    {At(kStatus, 4), Status(RowStatus::kCreateAndGo)}};
  EXPECT_EQ(Set(create), (std::vector{SetCheck::kOk, SetCheck::kOk}));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, 4u);
  ASSERT_TRUE(heard[0].second);
  EXPECT_EQ(heard[0].second->status, RowStatus::kActive);
  EXPECT_EQ(heard[0].second->values.at(kAddress), MibValue::IpAddress(0x7F000001));

  // The rows are walked beside the region's other objects, in OID order.
  std::vector<Oid> walked;
  for (auto next = region.Next(region.Root(), true); next; next = region.Next(next->first, false)) {
    walked.push_back(next->first);
  }
  EXPECT_EQ(walked, (std::vector{At(kAddress, 4), At(kLabel, 4), At(kStatus, 4)}));

  // Undone: the rows are as before and the owner hears nothing.
  table->Apply({{At(kStatus, 4), Status(RowStatus::kDestroy)}, {At(kStatus, 5), Status(RowStatus::kCreateAndGo)}});
  // Applied changes are served at once, before any Commit; Undo therefore has to bring back the
  // destroyed row 4 with its values and take out the new row 5.
  EXPECT_FALSE(region.Get(At(kStatus, 4)));
  table->Undo();
  EXPECT_EQ(region.Get(At(kStatus, 4)), Status(RowStatus::kActive));
  EXPECT_FALSE(region.Get(At(kStatus, 5)));
  EXPECT_EQ(heard.size(), 1u);

  // A request that changes nothing is not reported; a destroy is, without the row.
  Set({{At(kAddress, 4), MibValue::IpAddress(0x7F000001)}});
  EXPECT_EQ(heard.size(), 1u);
  Set({{At(kStatus, 4), Status(RowStatus::kDestroy)}});
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_FALSE(heard[1].second);
  EXPECT_FALSE(region.Get(At(kAddress, 4)));
}

TEST_F(AddressTable, StoredRowsComeBackThroughTheSameChecks) {
  Set({{At(kStatus, 3), Status(RowStatus::kCreateAndGo)},
       {At(kAddress, 3), MibValue::IpAddress(0xC0A80A05)},
       {At(kLabel, 3), MibValue::String("MC 1")}});
  Set({{At(kStatus, 9), Status(RowStatus::kCreateAndWait)}});
  const std::vector<std::string> stored = table->StoredRows();
  ASSERT_EQ(stored.size(), 2u);

  // A second rig with an empty table stands for the agent after a restart.
  AddressTableRig restored;
  for (const std::string& line : stored) EXPECT_TRUE(restored.table->Restore(line)) << line;
  EXPECT_EQ(restored.table->StoredRows(), stored);
  // Restoring reports each row to the owner just as a committed SET does, so the owner needs no
  // other way to learn of stored rows.
  ASSERT_EQ(restored.heard.size(), 2u);
  EXPECT_EQ(restored.heard[0].second->values.at(kAddress), MibValue::IpAddress(0xC0A80A05));

  // Rows 7 and 8 are free: each line is refused for its own fault (row 3 exists already).
  for (const char* bad : {"", "x 1", "0 1", "7 6", "3 1", "7 1 4:x4d432031202020202020", "7 1 4:xg0", "7 1 4:x4",
                          "7 1 3:1.2", "7 1 8:1", "7 1 3", "7 1 :5", "7 1 4:x-1", "8 1 4:x+f"}) {
    // A line is the index, the status and then column:value pairs, with texts as x and two hex
    // digits per character. Refused here are, among others, index 0, status 6 (destroy is no state
    // to store), a text of 10 characters where 8 are allowed, half a hex pair, an address of two
    // parts and an unknown column. The signs in x-1 and x+f are there because common number
    // parsers accept them.
    EXPECT_FALSE(restored.table->Restore(bad)) << bad;
  }
  // A refused line leaves no trace, not even a row 7 with default values when only its last pair
  // was bad.
  EXPECT_EQ(restored.table->StoredRows(), stored);
  EXPECT_TRUE(restored.table->Restore("7 1 4:x4d43"));
  // A new rig, because row 7 now exists in the other one and would be refused for that alone.
  // 4294967300 is 2^32 + 4, which cut to 32 bits would be the valid column 4.
  AddressTableRig fresh;
  EXPECT_FALSE(fresh.table->Restore("7 1 4294967300:x4d43")) << "a column number past 32 bits is not column 4";
}

TEST(SubagentRowTable, ARequestThatWouldPassTheRowLimitCreatesNothing) {
  const Oid entry{1, 3, 6, 1, 4, 1, 99, 1, 3, 1};
  // The last two members are the owner's callback, here none, and the row limit of 3.
  RowTable table({entry, 7, {{3, MibValue::IpAddress(0), {}}}, "", nullptr, 3});
  const auto create = [&](std::uint32_t index) {
    return SetItem{Append(entry, {7, index}), MibValue::Integer(static_cast<std::int64_t>(RowStatus::kCreateAndGo))};
  };
  const auto set = [&](const std::vector<SetItem>& request) {
    for (std::size_t which = 0; which < request.size(); ++which) {
      if (table.Check(request, which) != SetCheck::kOk) return false;
    }
    table.Apply(request);
    table.Commit();
    return true;
  };
  ASSERT_TRUE(set({create(1), create(2)}));
  // Two rows exist and the request adds two, 2 + 2 = 4 against a limit of 3. Row 3 alone would
  // fit, so Check has to count all the rows a request creates; that row 3 can be created next
  // shows that nothing was left behind.
  EXPECT_FALSE(set({create(3), create(4)})) << "one row too many refuses the request";
  EXPECT_TRUE(set({create(3)}));
  EXPECT_FALSE(set({create(4)}));
  EXPECT_FALSE(table.Restore("4 1")) << "stored rows count too";
  EXPECT_TRUE(set({{Append(entry, {7, 1}), MibValue::Integer(static_cast<std::int64_t>(RowStatus::kDestroy))}}));
  EXPECT_TRUE(set({create(4)})) << "a destroyed row frees its place";
  EXPECT_EQ(table.StoredRows().size(), 3u);
}

// The program's name and its folder are taken off and config/ is put in their place. A path
// without a folder to stand beside gives an empty string, which PrepareAgentXFolder refuses.
TEST(SubagentStore, LiesBesideTheProgramFolder) {
  EXPECT_EQ(StoreFolderOf("/opt/quorvex/ardo/bin/LxSNMPMasterAgent"), "/opt/quorvex/ardo/config/");
  EXPECT_EQ(StoreFolderOf("agent"), "");
  EXPECT_EQ(StoreFolderOf("/agent"), "");
}

TEST(SubagentStore, TheAgentXSocketsFolderIsTheAgentsAccountsAlone) {
  std::string made = (std::filesystem::temp_directory_path() / "lxagentx.XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so it needs the string's own writable buffer.
  ASSERT_NE(::mkdtemp(made.data()), nullptr);
  const std::string store = made + "/";
  const std::filesystem::path folder = store + "agentx";
  EXPECT_EQ(AgentXSocket(store), store + "agentx/master");
  std::string error;
  // The first pass finds no folder and makes it. Each pass ends by setting 0755, so the second
  // finds a folder others can read but not write in, and must narrow it back to the owner alone.
  for (const char* when : {"made", "left open to others"}) {
    EXPECT_TRUE(PrepareAgentXFolder(store, error)) << when << ": " << error;
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all) << when;
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
  }
  std::filesystem::permissions(folder, std::filesystem::perms::all);
  EXPECT_FALSE(PrepareAgentXFolder(store, error)) << "one others could write in may hold what they put there";
  // Back to the owner's rights alone, so that the refusal by owner further down cannot come from
  // the mode.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_FALSE(PrepareAgentXFolder("", error));
  // The 100 characters with "/agentx/master" make 114, already more than the 108 bytes Linux has
  // for a socket's path.
  EXPECT_FALSE(PrepareAgentXFolder(store + std::string(100, 'x') + "/", error)) << "no Unix socket has that long a path";
  // Only root can give the folder to another account, so other users skip this part. Root could
  // use such a folder regardless, which shows that the owner is compared and not just the access
  // tried.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(PrepareAgentXFolder(store, error)) << "another account's folder";
    EXPECT_NE(error.find("uid 65534"), std::string::npos) << error;
  }
  std::filesystem::remove_all(made);
}

TEST(SubagentStore, AnEntryOfAnotherKindAtAnOwnFileIsRemovedAndNeverWaitedOn) {
  std::string made = (std::filesystem::temp_directory_path() / "lxstore.XXXXXX").string();
  ASSERT_NE(::mkdtemp(made.data()), nullptr);
  const std::filesystem::path dir = made, file = dir / "agent.boots", elsewhere = dir / "elsewhere";
  // The target of the symbolic link planted below: its text must neither be read through the link
  // nor be changed.
  std::ofstream(elsewhere) << "999\n";
  struct Case {
    const char* kind;  // as the line names it; "" when the entry stays
    std::function<bool()> plant;
    bool removable;
  };
  const Case cases[] = {
      {"a FIFO", [&] { return ::mkfifo(file.c_str(), 0600) == 0; }, true},
      {"a socket", [&] { return testing::MakeSocketEntry(file); }, true},
      {"a symbolic link", [&] { return ::symlink(elsewhere.c_str(), file.c_str()) == 0; }, true},
      {"a folder", [&] { return std::filesystem::create_directory(file); }, true},
      {"a folder", [&] { return std::filesystem::create_directories(file / "held"); }, false},
      {"", [&] { return static_cast<bool>(std::ofstream(file) << "5\n"); }, true},
      {"", [] { return true; }, true},  // nothing there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.removable ? "" : " holding an entry"));
    ASSERT_TRUE(c.plant());
    // symlink_status looks at the link itself; status would follow it and call the link a regular
    // file. It is taken now because RemoveOtherKind may remove the entry.
    const bool regular = std::filesystem::is_regular_file(std::filesystem::symlink_status(file));
    std::string error, removed;
    // Read as the agents read their files: a FIFO without a writer would hold an open for ever.
    const std::optional<std::string> text = ReadStoreFile(file.string(), error);
    EXPECT_EQ(text.has_value(), regular) << error;
    // True means that the name is free or holds a regular file, so it is also the answer when
    // there was nothing to remove. An empty folder goes, one with an entry in it stays and gives
    // false.
    EXPECT_EQ(RemoveOtherKind(file.string(), removed, error), c.removable) << error;
    if (!c.removable) {
      EXPECT_NE(error.find(file.string() + " is a folder"), std::string::npos) << error;
      EXPECT_TRUE(std::filesystem::exists(file / "held")) << "what it holds is not the agent's to remove";
    } else if (*c.kind) {
      EXPECT_EQ(removed, file.string() + " was " + c.kind + ", not the agent's file: it is removed and the file made anew");
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
    } else {
      EXPECT_EQ(removed, "");
      EXPECT_EQ(std::filesystem::exists(file), regular) << "a regular file stays";
    }
    if (c.removable) {
      // The write must work both on a free name and over the regular file, whose "5" has to give
      // way to "6".
      EXPECT_TRUE(ReplaceStoreFile(file.string(), "6\n", 0644, error)) << error;
      EXPECT_EQ(ReadStoreFile(file.string(), error).value_or(""), "6\n") << error;
    }
    // Clears the name for the next case, since mkfifo, symlink and the others fail on a name
    // already taken. remove_all removes a link and not its target.
    std::filesystem::remove_all(file);
  }
  std::string error;
  EXPECT_EQ(ReadStoreFile(elsewhere.string(), error).value_or(""), "999\n") << "nothing written through the link";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lx::snmp
