/*
 * Checks that a call on several items yields exactly one status per item, whatever length of list
 * came back. Statuses that were given are kept if the call itself went through, gaps are filled
 * with a failure and surplus entries are dropped.
 */
#include "Utilities/Core/ItemStatuses.h"

#include <gtest/gtest.h>

namespace {

// No item that nobody answered comes back a success, whatever the call said about itself.
TEST(ItemStatuses, AnItemNobodyAnsweredIsAFailure) {
  const struct {
    const char* what;
    HRESULT hr;
    std::vector<LxStatus> items;
    LxStatus overall;
    std::vector<LxStatus> expected;
  } cases[] = {
      {"answered in full", S_OK, {sLxSuccess, sLxDstLocked}, sLxPartialSuccess, {sLxSuccess, sLxDstLocked}},
      {"refused before it ran", S_OK, {}, sLxNotInitialized, {sLxNotInitialized, sLxNotInitialized}},
      {"short list, call claims success", S_OK, {sLxSuccess}, sLxSuccess, {sLxSuccess, sLxFailed}},
      {"short list, partial success", S_OK, {}, sLxPartialSuccess, {sLxFailed, sLxFailed}},
      {"the call failed", E_FAIL, {sLxSuccess, sLxSuccess}, sLxSuccess, {sLxFailed, sLxFailed}},
      {"more statuses than items", S_OK, {sLxSuccess, sLxSuccess, sLxSuccess}, sLxSuccess, {sLxSuccess, sLxSuccess}},
  };
  for (const auto& c : cases) {
    // Two items were asked for. A missing status takes the overall one when that is a failure such
    // as sLxNotInitialized, but sLxFailed when the overall status claims full or partial success.
    EXPECT_EQ(lx::ItemStatuses(c.hr, c.items, c.overall, 2), c.expected) << c.what;
  }
}

TEST(ItemStatuses, ARefusalOverwritesWhatTheCallerLeftInTheList) {
  std::vector<LxStatus> items{sLxSuccess, sLxSuccess, sLxSuccess};
  lx::RefuseItems(items, 2, sLxShuttingDown);
  EXPECT_EQ(items, (std::vector<LxStatus>{sLxShuttingDown, sLxShuttingDown}));
  // A refusal cannot carry a success: sLxSuccess turns into sLxFailed, and the list shrinks from
  // two entries to one.
  lx::RefuseItems(items, 1, sLxSuccess);
  EXPECT_EQ(items, std::vector<LxStatus>{sLxFailed});
}

}  // namespace
