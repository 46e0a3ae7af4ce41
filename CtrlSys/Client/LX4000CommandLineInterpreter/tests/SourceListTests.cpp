// The source list of the other family's controller: which lines are entries and which names
// they carry, and the checksum that tells a changed list.
#include <gtest/gtest.h>

#include "LX4000CommandLineInterpreter/TesselSourceImporter.h"

namespace lx::cli {
namespace {

using Names = std::map<std::int32_t, std::string>;

TEST(SourceList, EntriesAreCountedAndNamedByTheLineAfterTheirHeader) {
  const struct {
    const char* text;
    Names names;
  } cases[] = {
      // The second header's second character is "0": it counts but has no name.
      {"[1] src\nNAME=CAM 1\n[0] spare\nNAME=UNUSED\n[3] src\nNAME=VTR 3\n", {{1, "CAM 1"}, {3, "VTR 3"}}},
      {"[1] a\r\nplain name\r\n", {{1, "plain name"}}},
      {"[1] a\nN=x=y\n", {{1, "x=y"}}},
      // A name line that looks like a header belongs to its header.
      {"[1] a\n[2] b\n[3] c\nN=C\n", {{1, "[2] b"}, {2, "C"}}},
      // Short lines and other lines are no headers; a header on the last line has no name.
      {"[1]\nN=no\nxx\n[2] a\nN=A\n[3] last", {{1, "A"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(CTesselSourceImporter::ParseSourceList(c.text), c.names) << c.text;
}

TEST(SourceList, TheChecksumAddsSignedBytes) {
  EXPECT_EQ(CTesselSourceImporter::Checksum(""), 0);
  EXPECT_EQ(CTesselSourceImporter::Checksum("AB"), 65 + 66);
  EXPECT_EQ(CTesselSourceImporter::Checksum("\xFF\x01"), 0);
  EXPECT_EQ(CTesselSourceImporter::Checksum("\x80"), -128);
}

}  // namespace
}  // namespace lx::cli
