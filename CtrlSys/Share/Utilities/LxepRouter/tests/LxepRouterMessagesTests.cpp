// The reply decoders on well-formed and on hostile replies.
#include <gtest/gtest.h>

#include "Utilities/LxepRouter/LxepRouterMessages.h"

namespace {

using namespace lx::lxeprtr;
using Words = std::vector<std::uint32_t>;

// A reply in host order: five header words, then the fields.
Words Reply(std::uint32_t code, Words fields) {
  // Word 2 is the length in bytes: 20 for the header plus 4 per field, so 17 fields give 88. The
  // first field is word 5 of the reply.
  Words w{0, 0, static_cast<std::uint32_t>(20 + 4 * fields.size()), code, 0};
  w.insert(w.end(), fields.begin(), fields.end());
  return w;
}

TEST(LxepRouterMessages, PartitionEntriesInOrder) {
  std::vector<PartitionEntry> entries;
  // The count 2 is followed by two entries of eight words each, in the order of the members of
  // PartitionEntry.
  ASSERT_TRUE(DecodePartition(Reply(0x80000059, {2, 1, 0, 1, 8, 1, 1, 8, 1, 2, 1, 1, 4, 129, 1,
                                                  4, 1}),
                              entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1], (PartitionEntry{2, 1, 1, 4, 129, 1, 4, 1}));
}

TEST(LxepRouterMessages, HostileRepliesAreRejectedWithoutReadingPastThem) {
  std::vector<PartitionEntry> partition;
  std::vector<XptStatus> status;
  std::vector<std::uint32_t> values;
  std::vector<StatusBlockEntry> block;
  std::vector<ChangeRecord> changes;
  std::vector<ChangedPort> ports;
  std::uint32_t overall = 0;
  // The decoders run while this array is being filled, so the outputs are shared by all cases.
  // Most replies are short or echo a wrong value; for example, two status pairs need four words
  // from word 8 on and get three. The reply of 256 levels is complete, with 1 + 256 * 8 words, and
  // fails only on the limit of 255.
  struct Case {
    const char* what;
    bool ok;
  } cases[] = {
      {"partition count beyond the reply", DecodePartition(Reply(0, {2, 1, 2, 3}), partition)},
      {"partition without a count", DecodePartition(Reply(0, {}), partition)},
      {"partition of 256 levels", DecodePartition(Reply(0, Words(1 + 256 * 8, 256)), partition)},
      {"status reply one pair short", DecodeXptStatus(Reply(0, {0, 0, 0, 0, 1, 0}), 2, status)},
      {"old status reply one input short", DecodeXptStatusOld(Reply(0, {0, 0, 0}), 1, values)},
      {"status block of another first output",
       DecodeStatusBlock(Reply(0, {2, 1, 9, 1, 0, 5, 0, 0}), 1, 8, 1, block)},
      {"status block of another count",
       DecodeStatusBlock(Reply(0, {2, 1, 8, 2, 0, 5, 0, 0}), 1, 8, 1, block)},
      {"status block one record short", DecodeStatusBlock(Reply(0, {2, 1, 8, 1, 0, 5}), 1, 8, 1,
                                                          block)},
      {"change count beyond the reply", DecodeChanges(Reply(0, {2, 1, 3, 0, 0, 1, 2, 0, 0}), 1,
                                                      changes)},
      {"take results of another count", DecodeTakeResults(Reply(0, {2, 0, 0}), 3, values)},
      {"take results cut short", DecodeTakeResults(Reply(0, {3, 0, 0}), 3, values)},
      {"lock results of another count", DecodeLprResults(Reply(0, {0, 1, 0}), 2, overall, values)},
      {"machine-control reply with word 5 set",
       DecodeMcTake(Reply(0, {1, 0, 0, 0, 0}), 1, values, ports)},
      {"machine-control port count beyond the reply",
       DecodeMcTake(Reply(0, {0, 0, 0, 0, 0xFFFFFFFF, 1, 2}), 1, values, ports)},
      {"machine-control reply without results", DecodeMcTake(Reply(0, {0, 0, 0}), 1, values,
                                                             ports)},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.ok) << c.what;
  // Every partition and machine-control case was refused, so nothing may have been stored, not
  // even the entries that did fit.
  EXPECT_TRUE(partition.empty());
  EXPECT_TRUE(ports.empty());
}

TEST(LxepRouterMessages, ChangesOfAnotherFormOrLevelAreNoChanges) {
  std::vector<ChangeRecord> changes;
  // The reply is for level 7 while level 1 was asked; the next one has form 1 instead of 2. Both
  // hold a complete record, which must be passed over without an error.
  EXPECT_TRUE(DecodeChanges(Reply(0x80000053, {2, 7, 1, 0, 0, 1, 2, 0, 0}), 1, changes));
  EXPECT_TRUE(DecodeChanges(Reply(0x80000053, {1, 1, 1, 0, 0, 1, 2, 0, 0}), 1, changes));
  EXPECT_TRUE(changes.empty());
  // Form 2, level 1, count 1 and one further word come before the record, which therefore starts
  // at word 9: status 0, output 3, input 9, lock code 1, user 44.
  ASSERT_TRUE(DecodeChanges(Reply(0x80000053, {2, 1, 1, 0, 0, 3, 9, 1, 44}), 1, changes));
  EXPECT_EQ(changes, (std::vector<ChangeRecord>{{0, 3, 9, 1, 44}}));
}

TEST(LxepRouterMessages, MachineControlTakeGivesResultsAndChangedPorts) {
  std::vector<std::uint32_t> results;
  std::vector<ChangedPort> ports;
  // The single result is word 8, the port count 2 is word 9, and the pairs follow. With more takes
  // sent, the port count would move back by one word for each.
  ASSERT_TRUE(DecodeMcTake(Reply(0x80000070, {0, 0, 0, 0, 2, 5, 16, 6, 18}), 1, results, ports));
  EXPECT_EQ(results, Words{0});
  EXPECT_EQ(ports, (std::vector<ChangedPort>{{5, 16}, {6, 18}}));
}

TEST(LxepRouterMessages, StandbyFormsAndBodies) {
  Words body;
  // Indexed by form: the selector is 0 for forms 0 and 1 and 1 for forms 2 and 3, and the even
  // form of each pair has state 1.
  const Words expected[] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  for (int form = 0; form < 4; ++form) {
    // `body` is reused without clearing, so each call has to replace its contents rather than
    // append.
    ASSERT_TRUE(StandbyBody(form, body));
    EXPECT_EQ(body, expected[form]);
  }
  EXPECT_FALSE(StandbyBody(4, body));
  const TakeRecord takes[] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  // The take count leads, then the records follow in member order with nothing between them.
  EXPECT_EQ(TakeBody(takes), (Words{2, 1, 2, 3, 4, 5, 6, 7, 8}));
  const McTakeRecord mc[] = {{9, 1, 2, 1}};
  // A zero word, the level and the count come before the records, unlike in a take body, where
  // each record carries its own level.
  EXPECT_EQ(McTakeBody(3, mc), (Words{0, 3, 1, 9, 1, 2, 1}));
  // The level goes out before the user although the user is the first argument: user 9 and level 1
  // become 1, 9.
  EXPECT_EQ(ChopBody(9, 1, 2, 3, 4, 5), (Words{1, 9, 2, 3, 4, 5}));
}

}  // namespace
