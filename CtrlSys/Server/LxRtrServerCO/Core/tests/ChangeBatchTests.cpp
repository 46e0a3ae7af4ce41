/*
 * Exercises batches and record groups through callbacks that append to a journal string, so that
 * one comparison shows which callbacks ran, how often and in what order. Inner scopes set the
 * moment a batch or group ends, and the journal is checked on both sides of that end. Short-lived
 * threads show that the nesting state belongs to one thread.
 */
#include "Server/LxRtrServerCO/Core/ChangeBatch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using rtr_change_batch::ChangeBatch;
using rtr_change_batch::WakeNowOrAtEnd;

// Appends its name to the journal each time it is woken, in capitals when woken at a batch's end.
struct Reader {
  std::string name;
  std::string* journal;
};

void Wake(void* target, bool atBatchEnd) {
  auto* reader = static_cast<Reader*>(target);
  // Shifts 'r' to 'R', so reader names must be lower-case letters.
  for (char c : reader->name) *reader->journal += atBatchEnd ? static_cast<char>(c - 'a' + 'A') : c;
}

TEST(ChangeBatch, OutsideABatchEveryWakeUpRunsAtOnce) {
  std::string journal;
  Reader reader{"r", &journal};
  WakeNowOrAtEnd(&Wake, &reader);
  WakeNowOrAtEnd(&Wake, &reader);
  EXPECT_EQ(journal, "rr");
}

TEST(ChangeBatch, TheOutermostEndWakesEachReaderOnceInTheOrderNoted) {
  std::string journal;
  Reader first{"a", &journal}, second{"b", &journal};
  {
    const ChangeBatch outer;
    WakeNowOrAtEnd(&Wake, &first);
    {
      const ChangeBatch inner;
      WakeNowOrAtEnd(&Wake, &second);
      // Noted a second time, after `second`: it keeps its first place, hence "AB" and not "BA".
      WakeNowOrAtEnd(&Wake, &first);
    }
    EXPECT_EQ(journal, "") << "an inner batch's end wakes nobody";
    WakeNowOrAtEnd(&Wake, &second);
  }
  EXPECT_EQ(journal, "AB");
  {
    const ChangeBatch next;
    WakeNowOrAtEnd(&Wake, &first);
  }
  EXPECT_EQ(journal, "ABA") << "a batch starts with nothing noted";
}

TEST(ChangeBatch, ABatchHoldsBackOnlyItsOwnThread) {
  std::string journal, other;
  Reader mine{"m", &journal}, theirs{"t", &other};
  {
    const ChangeBatch batch;
    WakeNowOrAtEnd(&Wake, &mine);
    // Joined while the batch is still open, so "t" can only come from a wake-up that ran at once.
    std::thread([&] { WakeNowOrAtEnd(&Wake, &theirs); }).join();
    EXPECT_EQ(other, "t");
    EXPECT_EQ(journal, "");
  }
  EXPECT_EQ(journal, "M");
}

TEST(ChangeBatch, EachOutermostBatchHasANumberOfItsOwn) {
  using rtr_change_batch::CurrentBatch;
  EXPECT_EQ(CurrentBatch(), 0u) << "outside every batch";
  std::uint64_t first = 0;
  {
    const ChangeBatch outer;
    first = CurrentBatch();
    EXPECT_NE(first, 0u);
    {
      const ChangeBatch inner;
      EXPECT_EQ(CurrentBatch(), first) << "an inner batch is part of the outer one";
    }
    EXPECT_EQ(CurrentBatch(), first);
  }
  EXPECT_EQ(CurrentBatch(), 0u);
  // Opened after the outer batch has ended, so it is an outermost one again and takes a new
  // number.
  const ChangeBatch next;
  EXPECT_NE(CurrentBatch(), 0u);
  EXPECT_NE(CurrentBatch(), first);
}

// Appends its name to the journal when flushed; a flush of "q" is noted again while it runs.
struct Gatherer {
  std::string name;
  std::string* journal;
  bool notedAgain = false;
};

void Flush(void* target) {
  auto* gatherer = static_cast<Gatherer*>(target);
  *gatherer->journal += gatherer->name;
  // The group's depth is already 0 when flushes run, so this returns false and notes nothing.
  if (gatherer->name == "q") gatherer->notedAgain = rtr_change_batch::FlushAtGroupEnd(&Flush, gatherer);
}

TEST(RecordGroup, TheOutermostEndFlushesEachGathererOnceInTheOrderNoted) {
  using rtr_change_batch::FlushAtGroupEnd;
  using rtr_change_batch::RecordGroup;
  std::string journal;
  Gatherer first{"p", &journal}, second{"q", &journal};
  EXPECT_FALSE(FlushAtGroupEnd(&Flush, &first)) << "outside every group the caller queues itself";
  {
    const RecordGroup outer;
    EXPECT_TRUE(FlushAtGroupEnd(&Flush, &first));
    {
      const RecordGroup inner;
      EXPECT_TRUE(FlushAtGroupEnd(&Flush, &second));
      EXPECT_TRUE(FlushAtGroupEnd(&Flush, &first));
      // The main thread is two groups deep here, yet the new thread starts at depth 0 and is told
      // to queue for itself.
      std::thread([&] { EXPECT_FALSE(FlushAtGroupEnd(&Flush, &first)) << "a group is its thread's own"; }).join();
    }
    EXPECT_EQ(journal, "") << "an inner group's end flushes nothing";
  }
  EXPECT_EQ(journal, "pq");
  // The "q" in the journal shows that the flush ran, so false here is its answer and not just the
  // initial value.
  EXPECT_FALSE(second.notedAgain) << "a flush runs outside every group";
  {
    const RecordGroup next;
    EXPECT_TRUE(FlushAtGroupEnd(&Flush, &second));
  }
  // Only the last "q" is new: had the first group's list survived, "p" would be there again.
  EXPECT_EQ(journal, "pqq") << "a group starts with nothing noted";
}

}  // namespace
