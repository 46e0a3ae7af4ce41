// The engine's boot count across starts, and where it goes on from before the master kept a
// file of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "MasterAgent/EngineBoots.h"
#include "Platform/Registry/testutils/TempRegistry.h"

namespace lx::snmp {
namespace {

// A file that cannot be opened reads as an empty string, so a boots file that was not written
// shows up as a failed comparison.
std::string ReadBootsFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each case gets a fresh folder, so an absent optional means an absent file, not an empty one.
// With 5 in the own file and 41 in the library's, the answer is 6; with the library's alone it is
// 42; with neither it is 1.
TEST(EngineBoots, TheCountGoesOnFromTheOwnFileElseOnceFromTheLibrarysStore) {
  const struct {
    const char* name;
    std::optional<std::string> own, library;
    std::optional<std::uint32_t> count;  // nothing: the start is refused
  } cases[] = {
      {"a new controller", std::nullopt, std::nullopt, 1},
      {"an upgraded controller", std::nullopt, "oldEngineID 0x80001f88\nengineBoots 41\nusmUser 1 3\n", 42},
      {"the library's last line counts", std::nullopt, "engineBoots 7\nengineBoots 41\r\n", 42},
      {"a library store without a count", std::nullopt, "usmUser 1 3 0x80\n", 1},
      {"the own file once it exists", "5\n", "engineBoots 41\n", 6},
      {"the own file beside a damaged library store", "5\n", "engineBoots lots\n", 6},
      {"a damaged library store before the own file", std::nullopt, "engineBoots lots\n", std::nullopt},
      {"a library count past the limit", std::nullopt, "engineBoots 4294967296\n", std::nullopt},
      {"a library count at the limit", std::nullopt, "engineBoots 2147483647\n", std::nullopt},
      {"a damaged own file", "five\n", "engineBoots 41\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const lx::testing::TempRegistry folder;  // a private temporary folder
    const std::filesystem::path own = folder.Dir() / "agent.boots", library = folder.Dir() / "agent.conf";
    if (c.own) std::ofstream(own) << *c.own;
    if (c.library) std::ofstream(library) << *c.library;
    std::string error;
    const std::optional<std::uint32_t> count = CountEngineBoot(own.string(), library.string(), error);
    EXPECT_EQ(count, c.count) << error;
    // A refusal has to give its reason in error, and there is no count to compare, so the checks
    // of the file and of the next start are skipped.
    if (!c.count) {
      EXPECT_NE(error, "");
      continue;
    }
    EXPECT_EQ(ReadBootsFile(own), std::to_string(*c.count) + "\n");
    // The library's store still holds its old number here, so 43 after 42 shows that the second
    // call went by the own file.
    EXPECT_EQ(CountEngineBoot(own.string(), library.string(), error), *c.count + 1) << "the next start: " << error;
  }
}

}  // namespace
}  // namespace lx::snmp
