// The change queue's bound and overflow, and the changes the watcher reports for real file
// operations in a temporary tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "Utilities/Sync/DirectoryChangeWatcher.h"

namespace fs = std::filesystem;

namespace {

using Change = std::pair<std::uint32_t, std::string>;

// Pushes 0 to 999 fill the capacity of 1000, so the next one is refused and marks the overflow.
// Reading that mark clears it and discards the 1000 queued changes together with their signals, so
// a consumer is not woken afterwards for an empty queue.
TEST(DirectoryChangeQueue, FullQueueDropsTheNewestAndOverflowEmptiesIt) {
  CDirectoryChangeQueue queue(1000);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(queue.Push(kLxFileAdded, "/t/" + std::to_string(i)));
  EXPECT_FALSE(queue.Push(kLxFileAdded, "/t/dropped"));
  EXPECT_TRUE(queue.CheckOverflow());
  EXPECT_FALSE(queue.CheckOverflow());
  EXPECT_FALSE(queue.GetWaitHandle().Wait(0));
  std::uint32_t action = 0;
  std::string path;
  EXPECT_FALSE(queue.PopChange(&action, &path));
}

TEST(DirectoryChangeQueue, PopsOldestFirstOneSignalPerChange) {
  CDirectoryChangeQueue queue(10);
  queue.Push(kLxFileRenamedOldName, "/t/a");
  queue.Push(kLxFileRenamedNewName, "/t/b");
  std::vector<Change> popped;
  // Each successful wait takes one signal. A surplus signal would fail the assertion in the body,
  // and a missing one would leave the list short of its two changes.
  while (queue.GetWaitHandle().Wait(0)) {
    Change c;
    ASSERT_TRUE(queue.PopChange(&c.first, &c.second));
    popped.push_back(c);
  }
  EXPECT_EQ(popped, (std::vector<Change>{{kLxFileRenamedOldName, "/t/a"}, {kLxFileRenamedNewName, "/t/b"}}));
  EXPECT_FALSE(queue.PopChange(nullptr, nullptr));
  EXPECT_FALSE(queue.CheckOverflow());
}

TEST(DirectoryChangeQueue, SystemOverflowWakesTheConsumer) {
  CDirectoryChangeQueue queue(10);
  queue.Push(kLxFileAdded, "/t/a");
  // Only one of ten places is used, so this overflow comes from the call itself and not from the
  // queue's bound.
  queue.SignalOverflow();
  EXPECT_TRUE(queue.GetWaitHandle().Wait(0));
  EXPECT_TRUE(queue.CheckOverflow());
  EXPECT_FALSE(queue.GetWaitHandle().Wait(0));
}

// Owns a uniquely named directory and deletes it with its contents on destruction.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (fs::temp_directory_path() / "lxwatch.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the final name can be taken from the pattern
    // only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_dir = pattern;
  }
  ~TempTree() {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  // The argument must not start with a slash, because joining an absolute path would discard the
  // temporary directory.
  std::string Path(const std::string& relative) const { return (m_dir / relative).string(); }

 private:
  fs::path m_dir;
};

// The temporary stream closes at the end of the statement, so the text is written out before the
// function returns.
void Write(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }

// Every change reported until none came for a while.
std::vector<Change> Collect(CDirectoryChangeWatcher& w) {
  std::vector<Change> changes;
  // The 300 ms limit starts afresh after each wake-up, so a steady run of changes is collected
  // whole.
  while (w.GetWaitHandle().Wait(300)) {
    Change c;
    if (w.PopChange(&c.first, &c.second)) changes.push_back(c);
  }
  return changes;
}

// Extra changes in between are allowed: Added, Modified, Modified satisfies an expected Added,
// Modified. The same two in reverse order do not.
bool ContainsInOrder(const std::vector<Change>& actual, const std::vector<Change>& expected) {
  std::size_t next = 0;
  for (const Change& c : actual) {
    if (next < expected.size() && c == expected[next]) ++next;
  }
  return next == expected.size();
}

std::string Describe(const std::vector<Change>& changes) {
  std::string text;
  for (const auto& [action, path] : changes) text += std::to_string(action) + " " + path + "\n";
  return text;
}

TEST(DirectoryChangeWatcher, ReportsFileChangesAcrossTheSubtree) {
  TempTree t;
  fs::create_directories(t.Path("tree"));
  fs::create_directories(t.Path("outside"));
  Write(t.Path("outside/in"));
  const std::string root = t.Path("tree/");
  CDirectoryChangeWatcher w(1000);
  w.WatchDirectory(root, true, 0x4000);
  // Without this wait the first case could create its file before the tree is watched.
  w.WaitUntilWatching();

  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<Change> expected;
  } cases[] = {
      {"create", [&] { Write(root + "a"); }, {{kLxFileAdded, root + "a"}, {kLxFileModified, root + "a"}}},
      {"rename", [&] { fs::rename(root + "a", root + "b"); },
       {{kLxFileRenamedOldName, root + "a"}, {kLxFileRenamedNewName, root + "b"}}},
      {"delete", [&] { fs::remove(root + "b"); }, {{kLxFileRemoved, root + "b"}}},
      {"file in a new folder",
       [&] {
         fs::create_directory(root + "sub");
         // Inotify watches single directories, so the watcher needs time to add the new folder
         // before a file appears in it.
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         Write(root + "sub/c");
       },
       {{kLxFileAdded, root + "sub/c"}}},
      {"renamed folder", [&] {
         fs::rename(root + "sub", root + "sub2");
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
         Write(root + "sub2/c", "changed");
       },
       {{kLxFileModified, root + "sub2/c"}}},
      {"moved out", [&] { fs::rename(root + "sub2/c", t.Path("outside/c")); }, {{kLxFileRemoved, root + "sub2/c"}}},
      {"moved in", [&] { fs::rename(t.Path("outside/in"), root + "in"); }, {{kLxFileAdded, root + "in"}}},
  };
  // The cases depend on their order: "a" becomes "b" and is then deleted, while "sub/c" is later
  // changed as "sub2/c" and moved out.
  for (const Case& k : cases) {
    k.act();
    const std::vector<Change> got = Collect(w);
    EXPECT_TRUE(ContainsInOrder(got, k.expected)) << k.what << ":\n" << Describe(got);
    for (const auto& [action, path] : got) {
      EXPECT_FALSE(path == root + "sub" || path == root + "sub2") << k.what << ": a folder itself was reported";
    }
  }
  w.Terminate();
}

TEST(DirectoryChangeWatcher, UnwatchableFolderIsLeftOutAndTerminateReturns) {
  CDirectoryChangeWatcher w(10);
  w.WatchDirectory("/no/such/folder/", true, 0x4000);
  // This must return even though the folder could not be watched.
  w.WaitUntilWatching();
  const auto start = std::chrono::steady_clock::now();
  w.Terminate();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(w.PopChange(nullptr, nullptr));
}

}  // namespace
