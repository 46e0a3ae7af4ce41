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
  const ChangeBatch next;
  EXPECT_NE(CurrentBatch(), 0u);
  EXPECT_NE(CurrentBatch(), first);
}

}  // namespace
