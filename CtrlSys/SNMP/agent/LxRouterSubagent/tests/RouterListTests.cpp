// The router list: which lines make frames, how addresses and the threshold line are read, the
// order the frames come out in, and what is read as the list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "LxRouterSubagent/RouterList.h"

namespace lx::snmp::router {
namespace {

// "<router>/<frame>:<card 1 named><card 1 has address>,<card 2 ...>" per frame, for comparison.
std::string Describe(const RouterList& list) {
  std::string text;
  for (const auto& router : list.routers) {
    for (const auto& frame : router.frames) {
      const auto slot = [](const CardSlot& s) { return std::string(s.named ? "N" : "-") + (s.address ? "A" : "-"); };
      text += router.name + "/" + frame.name + ":" + slot(frame.primary) + "," + slot(frame.secondary) + " ";
    }
  }
  return text + "T" + std::to_string(list.fanAlarmThreshold);
}

TEST(RouterList, LinesBecomeFramesInNameOrder) {
  struct Case {
    const char* text;
    const char* frames;
  };
  const Case cases[] = {
      {"Studio A,Frame 1,10.1.1.10,10.1.1.11\nStudio A,Frame 2,10.1.1.20,0\nFATval,3\n",
       "Studio A/Frame 1:NA,NA Studio A/Frame 2:NA,-- T3"},
      // The threshold line ends the list.
      {"R,F1,10.0.0.1\nFATval,2\nR,F2,10.0.0.2\n", "R/F1:NA,-- T2"},
      // A later line for the same frame replaces the earlier one.
      {"R,F,10.0.0.1,10.0.0.2\nR,F,10.0.0.3\n", "R/F:NA,-- T0"},
      // Ordered by name, routers and frames alike.
      {"B,Z,10.0.0.1\nB,A,10.0.0.2\nA,M,10.0.0.3\n", "A/M:NA,-- B/A:NA,-- B/Z:NA,-- T0"},
      // Windows line ends; a trailing comma and return give an empty second card.
      {"R,F1,10.0.0.1\r\nR,F2,10.0.0.2,\r\n", "R/F1:NA,-- R/F2:NA,-- T0"},
      // A text that is not an address names a card that never connects; "0" names none.
      {"R,F1,10.0.0.1,10.0.0.300\nR,F2,10.0.0.300,10.0.0.2\n", "R/F1:NA,N- R/F2:N-,NA T0"},
      // Without any usable address, or with an empty name, a line is passed over.
      {"R,F,0,10.0.0.300\n,F,10.0.0.1\nR,,10.0.0.1\nR\n", "T0"},
      // A threshold that is not a number, or negative, is 0.
      {"FATval,x\n", "T0"},
      {"FATval,-4\n", "T0"},
      {"", "T0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(ParseRouterList(c.text)), c.frames) << c.text;
}

TEST(RouterList, KeepsAddressesAsWritten) {
  const RouterList list = ParseRouterList("Studio A,Frame 1,10.1.1.10,10.1.1.11\r\n");
  ASSERT_EQ(list.routers.size(), 1u);
  const FrameEntry& frame = list.routers[0].frames.at(0);
  EXPECT_EQ(*frame.primary.address, 0x0A01010Au);
  EXPECT_EQ(frame.secondary.text, "10.1.1.11");
}

TEST(RouterList, IsReadFromARegularFileAloneAndNeverWaitedOn) {
  std::string made = (std::filesystem::temp_directory_path() / "lxrouters.XXXXXX").string();
  ASSERT_NE(::mkdtemp(made.data()), nullptr);
  const std::filesystem::path dir = made, list = dir / "lxRouters.csv", elsewhere = dir / "elsewhere.csv";
  std::ofstream(elsewhere) << "R,F,10.0.0.1\n";
  EXPECT_FALSE(ReadRouterList(list.string())) << "missing";
  ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
  EXPECT_FALSE(ReadRouterList(list.string())) << "a FIFO: a blocking open would wait here for a writer";
  std::filesystem::remove(list);
  std::filesystem::create_symlink(elsewhere, list);
  EXPECT_FALSE(ReadRouterList(list.string())) << "a link";
  std::filesystem::remove(list);
  std::filesystem::copy_file(elsewhere, list);
  const std::optional<RouterList> read = ReadRouterList(list.string());
  ASSERT_TRUE(read);
  EXPECT_EQ(Describe(*read), "R/F:NA,-- T0");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lx::snmp::router
