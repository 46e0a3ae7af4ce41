// Which processes the master takes for its components: the system's programs by their exact
// image names, nothing that only begins like one.
#include <gtest/gtest.h>

#include "ComponentTypes.h"

namespace {

using namespace lx::master;

TEST(ComponentTypes, OnlyTheExactImageOfAProgramNamesItsType) {
  struct Case {
    const char* image;
    int type;  // -1: none
  };
  const Case cases[] = {
      {"LxRtrServerCO", kRouterServerType},   {"LXDB", kDatabaseServerType},
      {"LxDistributorCO", kDistributorType},  {"LxMasterCO", kMasterType},
      {"lxrtrserverco", -1},                  {"LxRtrServerCO.old", -1},
      {"LxRtX", -1},                          {"LXDBtool", -1},
      {"LxLogFileServerObj", -1},             {"", -1},
  };
  for (const Case& c : cases) {
    const ComponentTypeInfo* info = ComponentTypeOfImage(c.image);
    EXPECT_EQ(info ? static_cast<int>(info->type) : -1, c.type) << c.image;
  }
}

TEST(ComponentTypes, StragglersAreOtherComponentsUnderRealProcessIds) {
  struct Case {
    const char* image;
    std::int32_t pid;
    bool straggler;
  };
  constexpr std::int32_t kMaster = 400;
  const Case cases[] = {
      {"LxRtrServerCO", 401, true},  {"LXDB", 402, true},          {"LxMasterCO", 403, true},
      {"LxMasterCO", kMaster, false}, {"LxRtrServerCO", -2, false}, {"LXDB", -3, false},
      {"LxDistributorCO", 0, false},  {"LxLogFileServerObj", 404, false}, {"bash", 405, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsStragglerProcess(c.image, c.pid, kMaster), c.straggler) << c.image << " " << c.pid;
  }
}

}  // namespace

// With two copies of a program running, the master attaches to the one it searched for and
// records that one's process ID; without it listed, the last copy listed.
TEST(ComponentTypes, TheProcessAttachedIsTheOneSearchedForWhenListed) {
  const std::vector<std::pair<std::int32_t, std::string>> processes = {
      {501, "LxRtrServerCO"}, {502, "LXDB"}, {503, "LxRtrServerCO"}, {504, "LxDistributorCO"}};
  struct Case {
    const char* image;
    std::int32_t wanted, chosen;
  };
  const Case cases[] = {{"LxRtrServerCO", 501, 501}, {"LxRtrServerCO", 503, 503}, {"LxRtrServerCO", 0, 503},
                        {"LxRtrServerCO", 502, 503}, {"LXDB", 999, 502},        {"LxMasterCO", 501, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseProcessOfImage(processes, c.image, c.wanted), c.chosen) << c.image << " " << c.wanted;
  }
}

