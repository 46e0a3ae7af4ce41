// The distributor's class before it is initialised: every call with a list of items answers the
// refusal in each item, whatever the caller left in the list.
#include <gtest/gtest.h>

#include "LxDistributorItf.h"

namespace {

TEST(DistributorRefusal, EveryItemOfARefusedListCallAnswersTheRefusal) {
  auto distributor = MakeComObject<CLxDistributorItf>();
  const std::vector<LxStatus> leftBySomeone{sLxSuccess, sLxSuccess};
  const std::vector<LxStatus> refused{sLxNotInitialized, sLxNotInitialized};
  struct Case {
    const char* what;
    std::function<HRESULT(std::vector<LxStatus>*, LxStatus*)> call;
  };
  const Case cases[] = {
      {"device take",
       [&](auto* items, auto* status) { return distributor->TakeByMode(7, 33, lxbTrue, {{}, {}}, items, status); }},
      {"device lock", [&](auto* items, auto* status) { return distributor->SetLockProtect(7, {{}, {}}, items, status); }},
      {"router take", [&](auto* items, auto* status) { return distributor->TakeByMode(7, {{}, {}}, items, status); }},
      {"router lock", [&](auto* items, auto* status) { return distributor->SetLPR(7, {{}, {}}, items, status); }},
      {"logical source",
       [&](auto* items, auto* status) { return distributor->SetLogicalSrcForInputs({{}, {}}, items, status); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LxStatus> items = leftBySomeone;
    LxStatus status = sLxSuccess;
    EXPECT_EQ(c.call(&items, &status), S_OK);
    EXPECT_EQ(status, sLxNotInitialized);
    EXPECT_EQ(items, refused);
  }
}

}  // namespace
