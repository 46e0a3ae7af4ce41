/*
 * Exercises the R80 terminal map, which pairs virtual with physical terminals by level and type,
 * from three inputs: assignment frames, single entries and the binary file. Helper functions build
 * frames in the R80's byte layout, the map parses them, and the tests look the pairs up in both
 * directions. A map completed with the file option on writes itself to disk, and a second map on
 * the same folder reads it back. The fixture gives each test its own folder and gathers the log
 * lines, many of which are checked by exact text or count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ExternalItf/LxSonyROT16SBus/TerminalMap.h"

namespace lx::sbus {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One assignment record; index i of the arrays stands for virtual level i+1. AssignFrame turns it
// into 28 bytes: 4 for type and virtual terminal, then 8 times 3 for physical terminal and level.
struct AssignRecord {
  bool destination;
  std::uint16_t virtualTerminal;
  std::uint16_t physicalTerminal[8];
  std::uint8_t physicalLevel[8];
};

// An MCODE 0x17 frame as the R80 sends it: addresses, command, MCODE, one byte, then the records.
Bytes AssignFrame(const std::vector<AssignRecord>& records) {
  Bytes frame{0x09, 0xCC, 0x01, 0x17, 0x00};
  for (const AssignRecord& r : records) {
    // Terminal numbers go out high byte first: 300 becomes 01 2C.
    frame.insert(frame.end(), {0x00, static_cast<std::uint8_t>(r.destination ? 1 : 0), static_cast<std::uint8_t>(r.virtualTerminal >> 8),
                               static_cast<std::uint8_t>(r.virtualTerminal)});
    for (int i = 0; i < 8; ++i) {
      frame.insert(frame.end(), {static_cast<std::uint8_t>(r.physicalTerminal[i] >> 8), static_cast<std::uint8_t>(r.physicalTerminal[i]),
                                 r.physicalLevel[i]});
    }
  }
  return frame;
}

// A record mapping virtual terminal v on level i+1 to physical terminal v+1000·i on level 8-i.
AssignRecord Straight(std::uint16_t v, bool destination) {
  AssignRecord r{destination, v, {}, {}};
  for (int i = 0; i < 8; ++i) {
    r.physicalTerminal[i] = static_cast<std::uint16_t>(v + 1000 * i);
    // For v = 7, level 1 maps to 7 on level 8 and level 8 maps to 7007 on level 1. Terminal
    // numbers of different records overlap (1001 is v = 1001 on level 1 and v = 1 on level 2), but
    // the differing physical level keeps the keys apart, so both directions end up the same size.
    r.physicalLevel[i] = static_cast<std::uint8_t>(8 - i);
  }
  return r;
}

class TerminalMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process ID and test name keep tests that run at the same time out of each other's files.
    m_folder = std::filesystem::temp_directory_path() /
               ("sbus-map-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  R80TerminalMap Map(bool useBinFile, bool createCsv) {
    // Every map made here gets the same 42 and folder, so a second one finds the files of the
    // first. The sink writes into the fixture's lines, which all maps of a test share.
    return R80TerminalMap({42, m_folder.string() + "/", useBinFile, createCsv},
                          [this](LxLocalLogMode, const std::string& text) { lines.push_back(text); });
  }
  std::size_t Count(const std::string& line) const { return std::count(lines.begin(), lines.end(), line); }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::filesystem::path m_folder;
  std::vector<std::string> lines;
};

TEST(TermEncode, PacksTerminalLevelAndType) {
  // The key holds the type from bit 24, the level in bits 16 to 23 and the terminal in the low 16
  // bits: destination 300 on level 3 is 0x0103012C. The four-argument form takes the terminal as
  // high and low byte, 0x01 and 0x2C for the same 300.
  const struct {
    CSonyR80TermEncode key;
    std::uint32_t value;
  } cases[] = {
      {CSonyR80TermEncode(), 0x00010000},
      {CSonyR80TermEncode(300, 3, true), 0x0103012C},
      {CSonyR80TermEncode(0x01, 0x2C, 3, false), 0x0003012C},
      {CSonyR80TermEncode(5, 0, true), 0x01010005},  // levels outside 1 to 8 read as 1
      {CSonyR80TermEncode(5, 9, true), 0x01010005},
      {CSonyR80TermEncode(65535, 8, true), 0x0108FFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key.Value(), c.value) << std::hex << c.value;
  const CSonyR80TermEncode key(300, 3, true);
  EXPECT_EQ(key.Terminal(), 300);
  EXPECT_EQ(key.Level(), 3);
  EXPECT_EQ(key.Type(), 1);
}

TEST_F(TerminalMapTest, AssignmentRecordsFillBothDirections) {
  R80TerminalMap map = Map(false, false);
  AssignRecord odd = Straight(7, true);
  odd.physicalLevel[0] = 0;   // read as level 1
  odd.physicalLevel[1] = 9;   // read as level 1
  odd.physicalTerminal[2] = 0;  // an unassigned level
  EXPECT_EQ(map.ParsePhysAssignDataXfr(AssignFrame({Straight(0, false), odd})), 2u);
  EXPECT_EQ(Count("****Duplicate terminal ID"), 1u);  // the first record compares with terminal 0

  CSonyR80TermEncode found;
  // Virtual levels 1 and 2 both land on physical level 1 here, kept apart by the terminals 7 and
  // 1007.
  ASSERT_TRUE(map.GetKeyValueTermIDPair(TermLookup::kVirtualToPhysical, {7, 1, true}, &found));
  EXPECT_EQ(found.Value(), CSonyR80TermEncode(7, 1, true).Value());
  ASSERT_TRUE(map.GetKeyValueTermIDPair(TermLookup::kVirtualToPhysical, {7, 2, true}, &found));
  EXPECT_EQ(found.Value(), CSonyR80TermEncode(1007, 1, true).Value());
  ASSERT_TRUE(map.GetKeyValueTermIDPair(TermLookup::kPhysicalToVirtual, {1007, 1, true}, &found));
  EXPECT_EQ(found.Value(), CSonyR80TermEncode(7, 2, true).Value());

  AssignRecord again = Straight(7, true);
  // Replaces the 7007 on virtual level 8, so the lookup below shows that a later record overwrites
  // an earlier pair.
  again.physicalTerminal[7] = 4000;
  EXPECT_EQ(map.ParsePhysAssignDataXfr(AssignFrame({Straight(7, true), again})), 2u);
  // The comparison starts from 0 again with each frame: the first 7 of this frame is not held
  // against the 7 that ended the frame before, or the count would be 3.
  EXPECT_EQ(Count("****Duplicate terminal ID"), 2u);  // the repeated 7; its pairs are entered all the same
  ASSERT_TRUE(map.GetKeyValueTermIDPair(TermLookup::kVirtualToPhysical, {7, 8, true}, &found));
  EXPECT_EQ(found.Terminal(), 4000);
  // Leaves an entry that exists but leads to terminal 0; the lookup must fail and still hand that
  // key out.
  map.SetVirtualMap({7, 3, true}, {0, 2, true});

  lines.clear();
  EXPECT_FALSE(map.GetKeyValueTermIDPair(TermLookup::kVirtualToPhysical, {7, 3, true}, &found));
  EXPECT_EQ(found.Terminal(), 0);  // the zero-terminal key it maps to
  EXPECT_FALSE(map.GetKeyValueTermIDPair(TermLookup::kPhysicalToVirtual, {7, 3, false}, &found));
  // 2 is neither of the two directions, so it must be refused with its own line.
  EXPECT_FALSE(map.GetKeyValueTermIDPair(static_cast<TermLookup>(2), {7, 3, false}, &found));
  EXPECT_EQ(lines, (std::vector<std::string>{">>>No Physical Value of Virtual Key TermType: 1, Level: 3, TermID: 7 ",
                                             ">>>No Virtual Value of Phys Key TermType: 0, Level: 3, TermID: 7 ",
                                             "!!!Invalid eEncode direction in getR80KeyValueTermIDPair! "}));
}

// A name goes out under the virtual terminal of its port, destinations as sources; a virtual
// terminal that happens to share the port's number plays no part.
TEST_F(TerminalMapTest, NamesGoUnderTheVirtualTerminalOfTheirPort) {
  R80TerminalMap map = Map(false, false);
  const auto record = [](bool destination, std::uint16_t virtualTerminal, std::uint16_t physicalTerminal) {
    // The seven levels not given are zero, that is unassigned.
    return AssignRecord{destination, virtualTerminal, {physicalTerminal}, {1}};
  };
  ASSERT_EQ(map.ParsePhysAssignDataXfr(AssignFrame({record(true, 7, 12), record(true, 12, 30), record(false, 9, 12)})), 3u);
  // Destination port 12 belongs to virtual terminal 7; the record for virtual 12, which leads to
  // port 30, must not be used. Source port 12 gives 9. Destination port 40 has no record, and
  // source port 30 has one only as a destination, so both keep their own number.
  const struct {
    bool destination;
    std::uint16_t port, terminal;
  } cases[] = {{true, 12, 7}, {false, 12, 9}, {true, 40, 40}, {false, 30, 30}};
  for (const auto& c : cases) EXPECT_EQ(map.NameTerminal(c.destination, c.port), c.terminal) << c.destination << " " << c.port;
}

TEST_F(TerminalMapTest, ShortFramesParseNothingButStillCount) {
  R80TerminalMap map = Map(false, false);
  EXPECT_EQ(map.ParsePhysAssignDataXfr(Bytes{0x09, 0xCC, 0x01, 0x17, 0x00}), 0u);
  Bytes partial = AssignFrame({Straight(3, true)});
  partial.pop_back();  // 27 bytes of a record are not a record
  EXPECT_EQ(map.ParsePhysAssignDataXfr(partial), 0u);
  EXPECT_EQ(map.VirtualCount(), 0u);
  EXPECT_EQ(Count("Received 0 Total Cmd17 Responses"), 2u);
}

// 1024 destinations and 1024 sources, 8 records a message, as an R80 answers 2048 requests.
void FillCompletely(R80TerminalMap& map) {
  std::vector<AssignRecord> batch;
  for (int destination = 1; destination >= 0; --destination) {
    for (std::uint16_t v = 1; v <= 1024; ++v) {
      batch.push_back(Straight(v, destination == 1));
      // 1024 divides by 8, so no records are left over at the end and no message mixes
      // destinations with sources.
      if (batch.size() == 8) {
        map.ParsePhysAssignDataXfr(AssignFrame(batch));
        batch.clear();
      }
    }
  }
}

TEST_F(TerminalMapTest, CompleteMapIsWrittenOnceAndReadsBack) {
  R80TerminalMap map = Map(true, true);
  FillCompletely(map);
  // 2 types x 1024 terminals x 8 levels make 16384 pairs in each direction.
  EXPECT_EQ(map.PhysicalCount(), kCompleteTerminalMap);
  EXPECT_EQ(Count(">>>Finished Creating/Writing Virtual Map"), 1u);
  EXPECT_EQ(Count("Received 2048 Total Cmd17 Responses"), 2u);
  EXPECT_EQ(Count("****Virtual, Physical Map sizes are :  P:15360  V:15360"), 1u);  // each step once, not the last
  // Each pair takes 8 bytes, two keys of 4.
  EXPECT_EQ(std::filesystem::file_size(map.BinFilePath()), 16384u * 8);
  const std::string csv = Read(map.CsvFilePath());
  // rfind with position 0 tests for a prefix, which also pins the order by key. 11b59 is a source
  // on level 1, terminal 0x1b59 = 7001, and leads to virtual terminal 1 on level 8. Keys are hex
  // without leading zeros, hence five digits for sources.
  EXPECT_EQ(csv.rfind("#PhysicalToVirtualTerminalMap\n#Phys Encode (key), Vir Encode,Term Type Dest=1 Src=0,PTerm-Lvl,VTerm-Lvl\n"
                      "11b59,80001,0,7001-1,1-8\n", 0), 0u);
  EXPECT_NE(csv.find("\n#VirtualToPhysicalTerminalMap\n#Vir Encode (key), Phys Encode,Term Type Dest=1 Src=0,VTerm-Lvl,PTerm-Lvl\n"
                     "10001,80001,0,1-1,1-8\n"), std::string::npos);
  EXPECT_NE(csv.find("\n1020001,10703e9,1,1-2,1001-7\n"), std::string::npos);  // a destination: seven digits

  // With the first copy gone, the file compared below can only come from the restored map.
  std::filesystem::remove(map.CsvFilePath());
  R80TerminalMap restored = Map(true, false);
  ASSERT_TRUE(restored.ReadR80VMapFile());
  EXPECT_EQ(restored.PhysicalCount(), kCompleteTerminalMap);
  EXPECT_EQ(Read(map.CsvFilePath()), csv);  // the copy is written from the file even without the CSV option
}

TEST_F(TerminalMapTest, CompleteMapWithoutTheFileOptionWritesNothing) {
  // The CSV option is on here and must have no effect without the binary file option.
  R80TerminalMap map = Map(false, true);
  FillCompletely(map);
  EXPECT_EQ(Count(">>>Finished Creating/Writing Virtual Map"), 0u);
  EXPECT_FALSE(std::filesystem::exists(map.BinFilePath()));
  EXPECT_FALSE(std::filesystem::exists(map.CsvFilePath()));
}

TEST_F(TerminalMapTest, BinaryFileReadOnlyWhenItHoldsRecords) {
  R80TerminalMap map = Map(true, false);
  EXPECT_FALSE(map.ReadR80VMapFile());  // missing
  std::ofstream(map.BinFilePath(), std::ios::binary).close();
  EXPECT_FALSE(map.ReadR80VMapFile());  // empty
  {
    std::ofstream file(map.BinFilePath(), std::ios::binary);
    // Each record is a virtual key followed by its physical key, low byte first: 05 00 01 01 is
    // 0x01010005.
    const unsigned char records[] = {0x05, 0x00, 0x01, 0x01, 0x09, 0x00, 0x02, 0x01,  // dst 5 lvl 1 -> dst 9 lvl 2
                                     0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,  // src 6 -> terminal 0
                                     0x07, 0x00, 0x01};                              // a trailing part
    file.write(reinterpret_cast<const char*>(records), sizeof records);
  }
  ASSERT_TRUE(map.ReadR80VMapFile());
  // The pair leading to terminal 0 counts as a virtual entry but gets no reverse entry, hence 2
  // against 1; the 3 trailing bytes add nothing.
  EXPECT_EQ(map.VirtualCount(), 2u);
  EXPECT_EQ(map.PhysicalCount(), 1u);
  CSonyR80TermEncode found;
  ASSERT_TRUE(map.GetKeyValueTermIDPair(TermLookup::kPhysicalToVirtual, {9, 2, true}, &found));
  EXPECT_EQ(found.Value(), CSonyR80TermEncode(5, 1, true).Value());
  map.Reset();
  EXPECT_EQ(map.VirtualCount(), 0u);
  EXPECT_EQ(map.RecordCount(), 0u);
}

}  // namespace
}  // namespace lx::sbus
