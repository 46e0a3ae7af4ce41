// Root's changes in a tree another account may have filled: links and second names planted
// there send nothing elsewhere, and what a walk skips is said.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Platform/Sys/SafeFiles.h"

namespace lx {
namespace {

namespace fs = std::filesystem;

// Gives each test a new folder of its own; the helpers take paths relative to it.
class SafeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lxsafefiles.XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the pattern must be writable and holds the
    // real folder name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
  }
  void TearDown() override {
    // With an error code remove_all reports a failure here and does not throw out of the teardown.
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }
  fs::path Path(const std::string& relative) const { return m_root / relative; }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories(Path(relative).parent_path());
    std::ofstream(Path(relative), std::ios::trunc) << text;
  }
  std::string Read(const std::string& relative) const {
    std::ostringstream out;
    // A missing file and an empty one both read as an empty string.
    out << std::ifstream(Path(relative)).rdbuf();
    return out.str();
  }
  uid_t OwnerOf(const std::string& relative) const {
    struct stat st {};
    // lstat looks at a link itself and not at its target, so the owner of a planted link can be
    // told from that of the file it names.
    EXPECT_EQ(::lstat(Path(relative).c_str(), &st), 0) << relative;
    return st.st_uid;
  }

 private:
  fs::path m_root;
};

TEST_F(SafeFiles, AReplacementChangesTheNameOnlyNeverWhatALinkOrASecondNameReaches) {
  Write("outside", "root's own\n");
  Write("tree/placed", "before\n");
  fs::create_symlink(Path("outside"), Path("tree/link"));
  // Both names now stand for one file: writing in place through tree/second would change outside
  // as well.
  fs::create_hard_link(Path("outside"), Path("tree/second"));
  for (const char* name : {"placed", "link", "second", "new"}) {
    SCOPED_TRACE(name);
    std::string error;
    ASSERT_TRUE(WriteFileSafely(Path(std::string("tree/") + name), "after\n", WriteMode::Replace, 0640, &error)) << error;
    EXPECT_EQ(Read(std::string("tree/") + name), "after\n");
    EXPECT_FALSE(fs::is_symlink(Path(std::string("tree/") + name)));
    EXPECT_EQ(fs::status(Path(std::string("tree/") + name)).permissions(), fs::perms(0640));
  }
  EXPECT_EQ(Read("outside"), "root's own\n");
  // The count was 2 after the hard link was made. It is 1 once tree/second names a new file, which
  // shows that the name was replaced and the old file left alone.
  EXPECT_EQ(fs::hard_link_count(Path("outside")), 1u);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(Path("tree"))) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"link", "new", "placed", "second"})) << "no temporary file is left";
}

TEST_F(SafeFiles, GivingATreeFollowsNoLinkAndSaysWhatItSkips) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files to another account";
  // chown takes plain numbers, so no account with this id has to exist; it only has to differ from
  // root's 0.
  const FileOwner services{54321, 54321};
  Write("outside/keep", "root's own\n");
  Write("tree/sub/file", "root's, left by a run\n");
  fs::create_symlink(Path("outside"), Path("tree/folder-link"));
  fs::create_hard_link(Path("outside/keep"), Path("tree/second-name"));
  std::string deep = "tree/deep";
  // Goes deeper than the walk may, so that some folders are left over for it to skip.
  for (int level = 1; level <= kDeepestWalk + 2; ++level) deep += "/d";
  fs::create_directories(Path(deep));

  std::vector<std::string> skipped;
  std::string error;
  EXPECT_TRUE(GiveTreeSafely(Path("tree"), 0, services, [&](const std::string& line) { skipped.push_back(line); },
                             &error))
      << error;
  for (const char* given : {"tree", "tree/sub", "tree/sub/file", "tree/folder-link", "tree/deep"}) {
    EXPECT_EQ(OwnerOf(given), services.uid) << given;
  }
  // tree/second-name and outside/keep are one file with one owner, so giving away the first would
  // give away root's file outside the tree.
  for (const char* kept : {"outside", "outside/keep", "tree/second-name"}) EXPECT_EQ(OwnerOf(kept), 0u) << kept;
  // The tree's top is level 0: the folder kDeepestWalk levels down is given, not walked.
  std::string lastGiven = "tree/deep";
  // tree/deep is already level 1, so the loop adds one folder less than kDeepestWalk. Were the
  // limit 3, lastGiven would be tree/deep/d/d, which is level 3.
  for (int level = 1; level < kDeepestWalk; ++level) lastGiven += "/d";
  EXPECT_EQ(OwnerOf(lastGiven), services.uid);
  EXPECT_EQ(OwnerOf(lastGiven + "/d"), 0u);
  // Three folders lie below lastGiven, yet one line, naming the folder where the walk stopped,
  // stands for them all.
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].rfind(Path(lastGiven).string() + ": lies deeper than", 0), 0u) << skipped[0];
}

// The give-away of one file (the catalogs, the database logins, the copies the FTP folder holds):
// a plain file changes hands; a link planted in its place, or a second name of someone's file,
// is refused with the reason and nothing changes hands.
TEST_F(SafeFiles, GivingAFileGivesAPlainFileOnlyNeverALinkOrASecondName) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root gives files to another account";
  const FileOwner services{54321, 54321};
  struct Case {
    const char* name;
    // Makes folder/given for the case; outside is root's file, which a link or second name leads
    // to.
    void (*plant)(const fs::path& outside, const fs::path& given);
    const char* refusal;  // nullptr: given
  };
  const Case cases[] = {
      {"a plain file", [](const fs::path&, const fs::path& given) { std::ofstream(given) << "a catalog\n"; }, nullptr},
      {"a symbolic link", [](const fs::path& outside, const fs::path& given) { fs::create_symlink(outside, given); },
       "is a symbolic link"},
      {"a second name", [](const fs::path& outside, const fs::path& given) { fs::create_hard_link(outside, given); },
       "has another name too"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Starts each case in a fresh folder, since making a link fails where folder/given is left
    // from the case before. The framework's own SetUp and TearDown are the outer halves of these
    // pairs.
    TearDown();
    SetUp();
    Write("outside", "root's own\n");
    fs::create_directories(Path("folder"));
    k.plant(Path("outside"), Path("folder/given"));
    std::string error;
    EXPECT_EQ(ChownSafely(Path("folder/given"), services, &error), k.refusal == nullptr) << error;
    EXPECT_EQ(OwnerOf("outside"), 0u);
    // For the second name this reads the same file as outside; for the symbolic link it reads the
    // link's own owner. Both must still be root.
    EXPECT_EQ(OwnerOf("folder/given"), k.refusal ? 0u : services.uid);
    if (k.refusal) {
      EXPECT_NE(error.find(k.refusal), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace lx
