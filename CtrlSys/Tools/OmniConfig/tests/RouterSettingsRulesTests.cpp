// The expansion and the card address as the router settings view checks them.
#include <gtest/gtest.h>

#include "OmniConfig/Core/DeviceTypeNames.h"
#include "OmniConfig/Core/RouterSettingsRules.h"

namespace {

using namespace lx::omniconfig;

// BuildExpansion returns the fault text, empty on success, and fills settings from the text
// fields. They are, in order, the index and the start and end of the inputs and of the outputs.
TEST(RouterSettingsRules, ExpansionFromTheFieldsAgainstTheModel) {
  const RouterModel& expandable = FindRouterModel(98);  // 256 of 1024 inputs, 128 of 1024 outputs
  const std::string prefix = "Unable to write Expansion information.\n";
  struct Case {
    ExpansionEntry entry;
    std::string fault;
    ExpansionSettings settings;
  };
  // With the first value 2 the fields may stay blank: index 1 and the model's own 256 inputs and
  // 128 outputs are filled in. Otherwise a blank field is a fault that names the field. Ranges are
  // held against the controller size, so 1024 passes and 1025 does not, and for the first value 0
  // the indexes 0 and 255 are themselves refused.
  const Case cases[] = {
      {{0, {"3", "257", "512", "129", "256"}, false}, "", {0, 3, 257, 512, 129, 256, 0}},
      {{2, {"", "", "", "", ""}, false}, "", {2, 1, 1, 256, 1, 128, 0}},
      {{1, {"256", "1", "1024", "1", "1024"}, true}, "", {1, 256, 1, 1024, 1, 1024, 1}},
      {{0, {"0", "1", "2", "1", "2"}, false},
       "Unable to write Expansion index. Index must be between 0 and 255.", {}},
      {{0, {"255", "1", "2", "1", "2"}, false},
       "Unable to write Expansion index. Index must be between 0 and 255.", {}},
      {{0, {"1", "1", "2", "1", ""}, false}, prefix + "Invalid Local Output End.", {}},
      {{0, {"1", "", "2", "1", "2"}, false}, prefix + "Invalid Local Input Start.", {}},
      {{0, {"1", "1", "1025", "1", "2"}, false},
       prefix + "Local inputs must lie within 1 - 1024, the start not after the end.", {}},
      {{0, {"1", "1", "2", "9", "8"}, false},
       prefix + "Local outputs must lie within 1 - 1024, the start not after the end.", {}},
  };
  for (const Case& c : cases) {
    ExpansionSettings settings{};
    // The 7 stands for the index read from the card. No case in this table takes it over; only the
    // model that cannot expand does, below.
    EXPECT_EQ(BuildExpansion(c.entry, expandable, 7, settings), c.fault) << c.entry.fields[0];
    // Settings are compared on success only, so nothing is promised about them after a fault.
    if (c.fault.empty()) EXPECT_EQ(settings, c.settings) << c.entry.fields[0];
  }
  // A model that cannot expand: a standalone frame of its own size and the index read.
  ExpansionSettings settings{};
  // Blank fields are no fault here, since the entry is not needed: the result is 1 to 64 both ways
  // with the index 7 passed in.
  EXPECT_EQ(BuildExpansion({0, {"", "", "", "", ""}, false}, FindRouterModel(64), 7, settings), "");
  EXPECT_EQ(settings, (ExpansionSettings{2, 7, 1, 64, 1, 64, 0}));
  EXPECT_FALSE(ExpansionPossible(FindRouterModel(64)));
  EXPECT_TRUE(ExpansionPossible(FindRouterModel(98)));
}

TEST(RouterSettingsRules, CardAddresses) {
  EXPECT_EQ(CheckCardAddress({10, 0, 0, 5}), "");
  // All zeros is accepted, while all 255 is refused below.
  EXPECT_EQ(CheckCardAddress({0, 0, 0, 0}), "");
  EXPECT_EQ(CheckCardAddress({192, 168, 100, 9}), "");
  EXPECT_EQ(CheckCardAddress({192, 168, 101, 9}),
            "Unable to write IP data. IP address is in a restricted address range "
            "192.168.101.xxx");
  EXPECT_EQ(CheckCardAddress({255, 255, 255, 255}),
            "Unable to write IP data. IP address is an invalid address.");
}

// The routers the tool leaves to other tools, by card type, product id and Control 1's protocol.
TEST(RouterSettingsRules, RoutersThisToolDoesNotConfigure) {
  // Expected texts are built from the same name table the rule uses, so the check at the end pins
  // one name to a literal.
  const std::string lx7048 = DeviceTypeName(64), lx8192 = DeviceTypeName(98);
  struct Case {
    std::uint32_t productId, cardType, protocol;
    std::string text;
  } cases[] = {
      {98, 529, 9, ""},
      {98, 263, kUnknownProtocol, ""},
      {65, 666, 2, ""},  // the Utah protocol refuses two models only
      {98, 100, 9, "This Control Card Type is not supported. \n\n Use OmniDiag instead."},
      {64, 529, 9, lx7048 + " router is not supported. \n\n Please use OmniDiag instead."},
      {12, 833, 9, DeviceTypeName(12) + " router is not supported. \n\n Please use OmniDiag instead."},
      {73, 833, 9, DeviceTypeName(73) + " Hybrid Router is not supported. \n\n Please use DVQ instead."},
      {98, 374, 2, lx8192 + " router is not supported under the Utah protocol. \n"},
      {69, 529, 2, DeviceTypeName(69) + " router is not supported under the Utah protocol. \n"},
  };
  // Each refusal depends on a different value: card type 100 refuses model 98, which passes on
  // 529; models 64, 12 and 73 are refused by product id; and protocol 2 refuses 98 and 69 but lets
  // 65 through.
  for (const Case& c : cases) {
    const CardIdentity card{c.productId, 1, c.cardType, 0};
    EXPECT_EQ(UnsupportedRouterText(card, c.protocol), c.text)
        << c.productId << " on card type " << c.cardType << ", protocol " << c.protocol;
  }
  EXPECT_EQ(lx7048, "LX7048");
}

}  // namespace
