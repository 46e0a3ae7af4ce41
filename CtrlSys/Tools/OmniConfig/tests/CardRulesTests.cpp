// What the document derives from a command or the card's identity, as tables.
#include <gtest/gtest.h>

#include "OmniConfig/Core/RouterConfigDoc.h"

namespace {

using namespace lx::omniconfig;

TEST(BoardCommandTimeout, ByCodeAndArgument) {
  struct Case {
    std::uint32_t code, argument, ms;
  };
  const Case cases[] = {{0, 254, 500},      {3, 0, 500},          {4, 254, 500},
                        {1, 0, 210'000},    {2, 254, 300'000},    {2, 1, 90'000},
                        {5, 0, 300'000},    {0xFFFFFFFF, 0, 300'000}};
  for (const Case& c : cases) {
    EXPECT_EQ(BoardCommandTimeoutMs(c.code, c.argument), c.ms) << c.code << " " << c.argument;
  }
}

TEST(ReferenceOptions, OnlyMainCardsOfTheRightTypeInListedFramesOverEthernet) {
  struct Case {
    CardIdentity card;
    bool ethernet, main, apply;
  };
  const Case cases[] = {
      {{63, 1, 529, 0}, true, true, true},
      {{102, 1, 666, 0}, true, true, true},
      {{76, 1, 374, 1}, true, true, true},
      {{76, 1, 374, 0}, true, true, false},   // 374 only with card word 2 = 1
      {{76, 1, 353, 1}, true, true, false},   // a type without them
      {{64, 1, 529, 0}, true, true, false},   // a frame without them
      {{4172, 1, 529, 0}, true, true, false},
      {{63, 1, 529, 0}, false, true, false},  // never over the serial link
      {{63, 1, 529, 0}, true, false, false},  // never on a slave card
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReferenceOptionsApply(c.card, c.ethernet, c.main), c.apply)
        << c.card.productId << " " << c.card.controlCardType << " " << c.ethernet << c.main;
  }
}

}  // namespace
