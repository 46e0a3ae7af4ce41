// The synchroniser on two real trees: the local one and the partner's, reached through a mount
// root of the test's own (the partner's tree is <root>/<address><local tree>).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <sstream>
#include <thread>

#include "Platform/Registry/testutils/TempRegistry.h"
#include "Utilities/Sync/DirectorySynchronizer.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class TestSynchronizer : public CDirectorySynchronizer {
 public:
  explicit TestSynchronizer(std::string local, std::uint32_t stopTimeoutMs = 10000)
      : CDirectorySynchronizer(0, stopTimeoutMs), m_local(std::move(local)) {}
  ~TestSynchronizer() override { StopAndWait(); }
  std::string GetLocalDirectory() override { return m_local; }
  std::int64_t GetClockOffset() override { return m_offset ? *m_offset : CDirectorySynchronizer::GetClockOffset(); }
  void HandleChange(std::uint32_t action, const std::string& path) override {
    if (m_beforeChange) std::exchange(m_beforeChange, nullptr)();
    if (m_onChange) m_onChange(action, path);
    CDirectorySynchronizer::HandleChange(action, path);
  }

  std::optional<std::int64_t> m_offset;
  std::function<void()> m_beforeChange;  // runs once, on the first change handled
  std::function<void(std::uint32_t, const std::string&)> m_onChange;  // on every change handled; set before Start

 private:
  std::string m_local;
};

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

class Trees : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lxsync.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    local = m_dir / "local";
    remote = fs::path((m_dir / "mnt" / "peer").string() + local.string());
    fs::create_directories(local);
    fs::create_directories(remote);
    WriteSettings();
    sync = std::make_unique<TestSynchronizer>(local.string() + "/");
  }
  // The partner's settings, and `more` values (read again at Start).
  void WriteSettings(const std::string& more = "") {
    lx::testing::TempRegistry::WriteFile(m_registry.MachineFile(),
                                         "Windows Registry Editor Version 5.00\n\n"
                                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG]\n"
                                         "\"PartnerControllerNumber\"=dword:00000002\n"
                                         "\"Controller2IP\"=\"peer\"\n"
                                         "\"PartnerMountRoot\"=\"" + (m_dir / "mnt").string() + "\"\n" + more);
  }
  void TearDown() override {
    sync.reset();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

  // Waits until the running synchroniser watches both trees: a probe file made locally reaches
  // the partner only once changes are followed. A result, not an assertion, so that a caller
  // capturing stdout can end the capture before the failure is reported.
  ::testing::AssertionResult WaitUntilFollowing() {
    const fs::path probe = local / "probe";
    if (!Eventually([&] {
          Write(probe, "p");
          return Eventually([&] { return ReadText(remote / "probe") == "p"; }, 200ms);
        }, 10000ms)) {
      return ::testing::AssertionFailure() << "the probe never reached the partner";
    }
    fs::remove(probe);
    if (!Eventually([&] { return !fs::exists(remote / "probe") && !fs::exists(probe); }, 10000ms)) {
      return ::testing::AssertionFailure() << "the probe's removal did not follow: local "
                                           << fs::exists(probe) << ", partner " << fs::exists(remote / "probe");
    }
    return ::testing::AssertionSuccess();
  }

  lx::testing::TempRegistry m_registry;
  fs::path m_dir, local, remote;
  std::unique_ptr<TestSynchronizer> sync;
};

TEST_F(Trees, CounterpartMapsEachTreeOntoTheOther) {
  const std::string l = local.string() + "/", r = remote.string() + "/";
  EXPECT_EQ(sync->GetRemoteDirectory(), r);
  struct Case {
    std::string path, counterpart;
  } cases[] = {
      {l + "a.json", r + "a.json"},
      {r + "sub/b", l + "sub/b"},
      {l, ""},  // the tree itself
      {"/elsewhere/a", ""},
      {local.string() + "x/a", ""},  // a sibling whose name begins like the tree
  };
  for (const Case& k : cases) EXPECT_EQ(sync->GetCounterpart(k.path), k.counterpart) << k.path;
}

TEST_F(Trees, CompareFilesShiftsTheLocalTimeByTheClockOffset) {
  const fs::path l = local / "f", r = remote / "f";
  const auto t0 = fs::file_time_type::clock::now() - 1h;
  struct Case {
    bool localExists, remoteExists;
    int localSeconds, remoteSeconds;  // after t0
    std::size_t localSize, remoteSize;
    std::int64_t offsetSeconds;
    int fromLocal, fromRemote;  // the code for each side's path
  } cases[] = {
      {true, false, 0, 0, 1, 1, 0, kLxCounterpartMissing, kLxPathMissing},
      {false, false, 0, 0, 1, 1, 0, kLxBothMissing, kLxBothMissing},
      {true, true, 5, 5, 3, 3, 0, kLxSameFile, kLxSameFile},
      {true, true, 9, 5, 3, 3, 0, kLxPathNewer, kLxCounterpartNewer},
      {true, true, 5, 9, 3, 3, 0, kLxCounterpartNewer, kLxPathNewer},
      {true, true, 5, 5, 3, 4, 0, kLxPathNewer, kLxPathNewer},  // equal times: the side whose change is handled
      {true, true, 9, 5, 3, 3, -4, kLxCounterpartNewer, kLxPathNewer},  // partner clock 4 s behind
      {true, true, 9, 5, 3, 3, -3, kLxPathNewer, kLxCounterpartNewer},
  };
  for (const Case& k : cases) {
    fs::remove(l);
    fs::remove(r);
    if (k.localExists) Write(l, std::string(k.localSize, 'l'));
    if (k.remoteExists) Write(r, std::string(k.remoteSize, 'r'));
    if (k.localExists) fs::last_write_time(l, t0 + std::chrono::seconds(k.localSeconds));
    if (k.remoteExists) fs::last_write_time(r, t0 + std::chrono::seconds(k.remoteSeconds));
    sync->m_offset = k.offsetSeconds * 10'000'000;
    LxFileAttributes a, b;
    EXPECT_EQ(sync->CompareFiles(l.string(), &a, r.string(), &b), k.fromLocal)
        << k.localSeconds << "/" << k.remoteSeconds << " offset " << k.offsetSeconds;
    EXPECT_EQ(sync->CompareFiles(r.string(), &a, l.string(), &b), k.fromRemote)
        << k.localSeconds << "/" << k.remoteSeconds << " offset " << k.offsetSeconds;
  }
}

TEST_F(Trees, ClockOffsetOfAPartnerOnTheSameClockIsZero) { EXPECT_EQ(sync->GetClockOffset(), 0); }

TEST_F(Trees, InitialPassThenCreateRenameDeletePropagate) {
  const auto old = fs::file_time_type::clock::now() - 1h;
  Write(local / "only-local", "L");
  Write(remote / "deep/only-remote", "R");
  Write(local / "both", "local newer");
  Write(remote / "both", "remote older");
  fs::last_write_time(remote / "both", old);
  Write(local / "same", "local");
  Write(remote / "same", "other");
  fs::last_write_time(local / "same", old);
  fs::last_write_time(remote / "same", old);
  Write(local / ".hidden/x", "h");

  testing::internal::CaptureStdout();
  sync->Start();
  const ::testing::AssertionResult following = WaitUntilFollowing();
  const std::string listed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(following) << listed;
  EXPECT_NE(listed.find((local / "only-local").string() + "\n"), std::string::npos) << listed;

  EXPECT_EQ(ReadText(remote / "only-local"), "L");
  EXPECT_EQ(ReadText(local / "deep/only-remote"), "R");
  EXPECT_EQ(ReadText(remote / "both"), "local newer");
  EXPECT_EQ(fs::last_write_time(remote / "both"), fs::last_write_time(local / "both"));
  EXPECT_EQ(ReadText(remote / "same"), "other");  // same time and size: nothing copied
  EXPECT_EQ(ReadText(local / "same"), "local");
  EXPECT_FALSE(fs::exists(remote / ".hidden"));

  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
  } steps[] = {
      {"created locally", [&] { Write(local / "new/n.json", "n"); },
       [&] { return ReadText(remote / "new/n.json") == "n"; }},
      {"changed on the partner", [&] { Write(remote / "new/n.json", "changed"); },
       [&] { return ReadText(local / "new/n.json") == "changed"; }},
      {"renamed locally", [&] { fs::rename(local / "only-local", local / "renamed"); },
       [&] { return !fs::exists(remote / "only-local") && ReadText(remote / "renamed") == "L"; }},
      {"renamed on the partner", [&] { fs::rename(remote / "renamed", remote / "again"); },
       [&] { return !fs::exists(local / "renamed") && ReadText(local / "again") == "L"; }},
      {"deleted on the partner", [&] { fs::remove(remote / "again"); }, [&] { return !fs::exists(local / "again"); }},
      {"deleted locally", [&] { fs::remove(local / "deep/only-remote"); },
       [&] { return !fs::exists(remote / "deep/only-remote"); }},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_TRUE(Eventually(s.done, 15000ms)) << s.what;
  }
  sync->Stop();
  Write(local / "after-stop", "s");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(remote / "after-stop"));
}

TEST_F(Trees, OverflowedChangesAreRecoveredByAFullPass) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> held{false};
  sync->m_beforeChange = [released, &held] {
    held = true;
    released.wait();
  };
  sync->Start();
  // The first change handled holds the thread until the others have been made.
  ASSERT_TRUE(Eventually([&] {
    Write(local / "first", "1");
    return Eventually([&] { return held.load(); }, 200ms);
  }));
  constexpr int kFiles = 700;  // two changes each: more than the queue holds
  for (int i = 0; i < kFiles; ++i) Write(local / ("f" + std::to_string(i)), std::to_string(i));
  std::this_thread::sleep_for(300ms);
  testing::internal::CaptureStdout();
  release.set_value();
  EXPECT_TRUE(Eventually([&] {
    for (int i = 0; i < kFiles; ++i) {
      if (!fs::exists(remote / ("f" + std::to_string(i)))) return false;
    }
    return true;
  }, 20000ms));
  sync->Stop();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Queue overflowed.\n"), std::string::npos);
}

TEST_F(Trees, WithoutAMountedPartnerNothingIsWritten) {
  fs::remove_all(m_dir / "mnt");
  fs::create_directories(m_dir / "mnt" / "peer");  // the bare mount point
  Write(local / "a", "a");
  sync->Start();
  std::this_thread::sleep_for(300ms);
  sync->Stop();
  EXPECT_TRUE(fs::is_empty(m_dir / "mnt" / "peer"));
}

// A change made on the partner itself reaches this host's mount without any notice; here another
// process writes the partner's file through a shared mapping, which inotify does not report
// either. The periodic scan of the partner's tree finds it by its last-write time.
TEST_F(Trees, PartnerChangeThatRaisesNoNoticeIsFoundByTheRescan) {
  const auto old = fs::file_time_type::clock::now() - 1h;
  Write(local / "sub/shared", "aaaa");
  Write(remote / "sub/shared", "aaaa");
  fs::last_write_time(local / "sub/shared", old);
  fs::last_write_time(remote / "sub/shared", old);
  const int fd = ::open((remote / "sub/shared").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  void* mapped = ::mmap(nullptr, 4, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);

  WriteSettings("\"PartnerRescanSeconds\"=dword:00000001\n");
  sync->Start();
  ASSERT_TRUE(WaitUntilFollowing());
  const pid_t writer = ::fork();
  if (writer == 0) {
    std::memcpy(mapped, "bbbb", 4);
    ::msync(mapped, 4, MS_SYNC);
    ::_exit(0);
  }
  ASSERT_GT(writer, 0);
  int exitStatus = -1;
  ASSERT_EQ(::waitpid(writer, &exitStatus, 0), writer);
  ASSERT_EQ(exitStatus, 0);
  ASSERT_EQ(ReadText(remote / "sub/shared"), "bbbb");
  ASSERT_NE(fs::last_write_time(remote / "sub/shared"), old);
  EXPECT_TRUE(Eventually([&] { return ReadText(local / "sub/shared") == "bbbb"; }));
  sync->Stop();
  ::munmap(mapped, 4);
  ::close(fd);
}

// A change handler held up (as by a hung mount) does not hold up Stop beyond its time-out; the
// thread finishes by itself and the destructor waits for it.
TEST_F(Trees, StopWaitsABoundedTimeForAHeldUpThread) {
  auto bounded = std::make_unique<TestSynchronizer>(local.string() + "/", 300);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> held{false}, handlerReturned{false};
  bounded->m_beforeChange = [released, &held, &handlerReturned] {
    held = true;
    released.wait_for(10s);
    handlerReturned = true;
  };
  bounded->Start();
  ASSERT_TRUE(Eventually([&] {
    Write(local / "first", "1");
    return Eventually([&] { return held.load(); }, 200ms);
  }));
  testing::internal::CaptureStdout();
  bounded->Stop();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(handlerReturned) << "Stop waited for the held-up thread";
  EXPECT_NE(out.find("The synchronisation thread did not stop within 300 ms.\n"), std::string::npos) << out;
  bounded->Start();  // refused while the old thread runs
  release.set_value();
  bounded.reset();
  EXPECT_TRUE(handlerReturned);
}

// The watcher reports this host's own copy too, after the copied file may have been deleted
// again: that notice must not bring the file back from the other side.
TEST_F(Trees, DeletionRightAfterACopyIsNotUndoneByTheCopysOwnNotice) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> held{false};
  // The copy's temporary file renamed over the target: the notice of its old name comes first.
  sync->m_onChange = [released, &held](std::uint32_t action, const std::string& path) {
    if (action == kLxFileRenamedOldName && path.ends_with("/copied.txt.lxsync~") && !held.exchange(true)) {
      released.wait();
    }
  };
  sync->Start();
  ASSERT_TRUE(WaitUntilFollowing());
  Write(local / "copied.txt", "c");
  // Held at the notice of the copy into the partner's tree, while the file goes away.
  ASSERT_TRUE(Eventually([&] { return held.load(); }));
  ASSERT_TRUE(fs::exists(remote / "copied.txt"));
  fs::remove(local / "copied.txt");
  std::this_thread::sleep_for(100ms);  // the removal's notice is queued behind the copy's
  release.set_value();
  EXPECT_TRUE(Eventually([&] { return !fs::exists(remote / "copied.txt"); }));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(local / "copied.txt"));
  EXPECT_FALSE(fs::exists(remote / "copied.txt"));
}

// A file written again within one tick of the clock keeps its last-write time: the copy of what
// it held at first then has the same time and another size, and must not keep the newer content
// from the other side.
TEST_F(Trees, AWriteInTheSameTickAsTheCopyIsPassedOn) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> armed{false}, held{false};
  const std::string watched = (local / "tick").string();
  sync->m_onChange = [released, &armed, &held, watched](std::uint32_t, const std::string& path) {
    if (path == watched && armed && !held.exchange(true)) released.wait();
  };
  sync->Start();
  ASSERT_TRUE(WaitUntilFollowing());
  Write(local / "tick", "");
  ASSERT_TRUE(Eventually([&] { return fs::exists(remote / "tick"); }, 10000ms));
  // The next change of the file is held until its time is that of the copy, as in one tick.
  armed = true;
  Write(local / "tick", "content");
  ASSERT_TRUE(Eventually([&] { return held.load(); }, 10000ms));
  fs::last_write_time(local / "tick", fs::last_write_time(remote / "tick"));
  release.set_value();
  EXPECT_TRUE(Eventually([&] { return ReadText(remote / "tick") == "content"; }, 10000ms));
  EXPECT_EQ(ReadText(local / "tick"), "content");
}

}  // namespace

