/*
 * Turns inotify events into queued file changes. Callers post commands to a worker thread, which
 * an eventfd wakes; the worker keeps a map from watch descriptor to directory path and uses it to
 * build the full path of each event. A "moved from" is held back until its partner arrives or a
 * short wait ends, so that a rename can be told from a removal. Changes go through a bounded queue
 * whose semaphore wakes the consumer, and lost changes are signalled by an overflow flag. The
 * worker must be joined before it is destroyed, because its thread uses a plain pointer to it.
 */
#include "Utilities/Sync/DirectoryChangeWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <vector>

// ---------------------------------------------------------------------------------------------
// CDirectoryChangeQueue

CDirectoryChangeQueue::CDirectoryChangeQueue(std::int32_t capacity) : m_semaphore(0, std::max(capacity, 1)) {}

// The change is appended before the semaphore is released, both under the lock, so a consumer
// woken by the release finds it. With a capacity of 2, a third push without a wait in between is
// taken back out and sets the flag.
bool CDirectoryChangeQueue::Push(std::uint32_t action, const std::string& path) {
  std::lock_guard lock(m_lock);
  m_changes.push_back({action, path});
  if (m_semaphore.Release()) return true;
  // The semaphore is at its maximum: as many changes wait as the queue holds.
  m_changes.pop_back();
  m_overflow = true;
  return false;
}

void CDirectoryChangeQueue::SignalOverflow() {
  std::lock_guard lock(m_lock);
  m_overflow = true;
  // A full queue has signalled the consumer already; otherwise this count wakes it.
  m_semaphore.Release();
}

// Does not touch the semaphore when it delivers a change: the consumer's own wait has taken that
// count. Either pointer may be null, and that part of the change is then discarded.
bool CDirectoryChangeQueue::PopChange(std::uint32_t* action, std::string* path) {
  std::lock_guard lock(m_lock);
  if (m_changes.empty()) {
    // Counts without a change, such as the one from SignalOverflow, are removed here so that they
    // do not wake the consumer again.
    DrainSemaphore();
    return false;
  }
  if (action != nullptr) *action = m_changes.front().action;
  if (path != nullptr) *path = std::move(m_changes.front().path);
  m_changes.pop_front();
  return true;
}

bool CDirectoryChangeQueue::CheckOverflow() {
  std::lock_guard lock(m_lock);
  if (!m_overflow) return false;
  // Changes still waiting go too: after an overflow the list has gaps, so the consumer cannot
  // rebuild the directory's state from it.
  m_changes.clear();
  DrainSemaphore();
  m_overflow = false;
  return true;
}

// Call with m_lock held; otherwise it could take the count of a change that is being pushed, and
// that change would wait without a signal.
void CDirectoryChangeQueue::DrainSemaphore() {
  while (m_semaphore.Wait(0)) {
  }
}

// ---------------------------------------------------------------------------------------------
// The worker: owns the inotify instance; every watch is added, renamed and removed on its thread.

namespace {

// Writes are reported when the file is closed, not one by one. IN_ONLYDIR makes adding a watch
// fail for a path that is not a directory.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_ONLYDIR;
// How long a "moved from" waits for its "moved to" before it counts as a removal.
constexpr int kMovePairingMs = 20;

// The closing slash lets paths be compared by prefix: "/a/b/" does not match "/a/bc/".
std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

// The watches, roots, pending move, buffer and terminate flag are used on the worker thread alone
// and need no lock; other threads reach them by posting a command.
class CDirectoryChangeWatcher::Worker {
 public:
  Worker(CDirectoryChangeQueue& queue, int inotifyFd, int wakeFd)
      : m_queue(queue), m_inotify(inotifyFd), m_wake(wakeFd) {}
  ~Worker() {
    ::close(m_inotify);
    ::close(m_wake);
  }

  static std::unique_ptr<Worker> Create(CDirectoryChangeQueue& queue) {
    const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (in < 0) return nullptr;
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
      ::close(in);
      return nullptr;
    }
    return std::make_unique<Worker>(queue, in, wake);
  }

  // Runs `command` on the worker thread.
  void Post(std::function<void()> command) {
    {
      std::lock_guard lock(m_commandLock);
      m_commands.push_back(std::move(command));
    }
    // Written after the command is queued, so the woken worker finds it. Several writes may add up
    // to one wake-up, which is enough because RunCommands takes the whole list.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(m_wake, &one, sizeof one);
  }

  void Run() {
    while (!m_terminate) {
      pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_inotify, POLLIN, 0}};
      // Without a pending move the wait has no limit; with one, a timeout means that its partner
      // did not come.
      const int ready = ::poll(fds, 2, m_pendingMove ? kMovePairingMs : -1);
      if (ready < 0 && errno != EINTR) break;
      if (ready == 0) FlushPendingMove();
      if (fds[0].revents & POLLIN) RunCommands();
      if (fds[1].revents & POLLIN) ReadEvents();
    }
    FlushPendingMove();
  }

  void AddRoot(const std::string& directory, bool subtree, std::uint32_t bufferSize) {
    // The buffer must hold one event with the longest possible name, because inotify refuses a
    // read into a smaller one. It grows with later roots and never shrinks.
    m_buffer.resize(std::max<std::size_t>({m_buffer.size(), bufferSize, sizeof(inotify_event) + NAME_MAX + 1}));
    // Must come before AddTree, which looks up m_roots by this index.
    m_roots.push_back(subtree);
    AddTree(WithSlash(directory), m_roots.size() - 1, false);
  }

  void Terminate() {
    m_terminate = true;
    for (const auto& [wd, watch] : m_watches) ::inotify_rm_watch(m_inotify, wd);
    m_watches.clear();
  }

 private:
  struct Watch {
    std::string dir;  // ends with '/'
    std::size_t root;
  };
  struct PendingMove {
    std::uint32_t cookie;
    std::string path;
    bool isDir;
    std::size_t root;
  };

  void RunCommands() {
    std::uint64_t count = 0;
    // Reading resets the eventfd to 0 before the list is taken. A command posted in between is
    // either in this list or wakes the worker again.
    [[maybe_unused]] ssize_t got = ::read(m_wake, &count, sizeof count);
    std::vector<std::function<void()>> commands;
    {
      std::lock_guard lock(m_commandLock);
      commands.swap(m_commands);
    }
    // Runs without the lock, so a long directory scan does not block threads that post.
    for (auto& command : commands) command();
  }

  // Watches `dir` (and, for a subtree root, every directory below it). With reportFiles the files
  // found are queued as added: they appeared before the watch could see them.
  void AddTree(const std::string& dir, std::size_t root, bool reportFiles) {
    // The watch is set before the directory is listed, so a file made meanwhile is seen by the
    // listing, the watch or both; it may be reported twice. Directories found later are not
    // followed through a symbolic link.
    const int wd = ::inotify_add_watch(m_inotify, dir.c_str(), kWatchMask | (reportFiles ? IN_DONT_FOLLOW : 0));
    if (wd < 0) return;
    m_watches[wd] = {dir, root};
    if (!m_roots[root] && !reportFiles) return;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string path = dir + it->path().filename().string();
      // The link itself is examined, not its target, so a linked directory is not entered and
      // cannot lead the scan in a circle.
      const auto type = it->symlink_status(ec).type();
      if (type == std::filesystem::file_type::directory) {
        if (m_roots[root]) AddTree(path + "/", root, reportFiles);
      } else if (reportFiles) {
        m_queue.Push(kLxFileAdded, path);
      }
    }
  }

  void RemoveWatchesUnder(const std::string& prefix) {
    for (auto it = m_watches.begin(); it != m_watches.end();) {
      if (it->second.dir.starts_with(prefix)) {
        ::inotify_rm_watch(m_inotify, it->first);
        it = m_watches.erase(it);
      } else {
        ++it;
      }
    }
  }

  // inotify watches stay with a directory when it is moved, so just the stored paths change: from
  // "/a/old/" to "/a/new/", "/a/old/x/" becomes "/a/new/x/".
  void RenameWatches(const std::string& oldPrefix, const std::string& newPrefix) {
    for (auto& [wd, watch] : m_watches) {
      if (watch.dir.starts_with(oldPrefix)) watch.dir = newPrefix + watch.dir.substr(oldPrefix.size());
    }
  }

  // A "moved from" without its "moved to": the entry left the watched tree.
  void FlushPendingMove() {
    if (!m_pendingMove) return;
    if (m_pendingMove->isDir) {
      // The watches would follow the directory to its new place and report changes there under the
      // old path.
      RemoveWatchesUnder(m_pendingMove->path + "/");
    } else {
      m_queue.Push(kLxFileRemoved, m_pendingMove->path);
    }
    m_pendingMove.reset();
  }

  void ReadEvents() {
    for (;;) {
      const ssize_t n = ::read(m_inotify, m_buffer.data(), m_buffer.size());
      if (n <= 0) return;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        inotify_event event;
        // Copied out because an event in the char buffer need not be aligned for direct access.
        std::memcpy(&event, m_buffer.data() + at, sizeof event);
        const char* name = m_buffer.data() + at + sizeof event;
        // event.len includes the zero bytes that pad the name, so the name is cut at the first
        // one; the step to the next event still uses the full length.
        std::size_t nameLength = event.len == 0 ? 0 : ::strnlen(name, event.len);
        Handle(event, std::string(name, nameLength));
        at += static_cast<ssize_t>(sizeof event + event.len);
      }
    }
  }

  void Handle(const inotify_event& event, const std::string& name) {
    // Tested before the lookup, since an overflow event belongs to no watch.
    if (event.mask & IN_Q_OVERFLOW) {
      FlushPendingMove();
      m_queue.SignalOverflow();
      return;
    }
    const auto found = m_watches.find(event.wd);
    // Events already waiting when their watch was removed end here.
    if (found == m_watches.end()) return;
    if (event.mask & IN_IGNORED) {
      m_watches.erase(found);
      return;
    }
    // An event without a name concerns the watched directory itself.
    if (name.empty()) return;
    const Watch watch = found->second;
    const std::string path = watch.dir + name;
    const bool isDir = event.mask & IN_ISDIR;
    const bool pairs = (event.mask & IN_MOVED_TO) && m_pendingMove && m_pendingMove->cookie == event.cookie &&
                       m_pendingMove->root == watch.root;
    // Any event that does not complete the move settles it first, so the removal is queued ahead
    // of what happened later.
    if (!pairs) FlushPendingMove();

    if (event.mask & IN_MOVED_FROM) {
      m_pendingMove = PendingMove{event.cookie, path, isDir, watch.root};
    } else if (event.mask & IN_MOVED_TO) {
      if (pairs) {
        if (isDir) {
          RenameWatches(m_pendingMove->path + "/", path + "/");
        } else {
          m_queue.Push(kLxFileRenamedOldName, m_pendingMove->path);
          m_queue.Push(kLxFileRenamedNewName, path);
        }
        m_pendingMove.reset();
      } else if (!isDir) {
        m_queue.Push(kLxFileAdded, path);
      } else if (m_roots[watch.root]) {
        // The directory came from outside this root, so its files are reported as added.
        AddTree(path + "/", watch.root, true);
      }
    } else if (isDir) {
      // Files may have been made in the new directory before its watch existed; the scan finds
      // them.
      if ((event.mask & IN_CREATE) && m_roots[watch.root]) AddTree(path + "/", watch.root, true);
    } else if (event.mask & IN_CREATE) {
      m_queue.Push(kLxFileAdded, path);
    } else if (event.mask & IN_DELETE) {
      m_queue.Push(kLxFileRemoved, path);
    } else if (event.mask & (IN_CLOSE_WRITE | IN_ATTRIB)) {
      m_queue.Push(kLxFileModified, path);
    }
  }

  CDirectoryChangeQueue& m_queue;
  const int m_inotify;
  const int m_wake;
  std::mutex m_commandLock;
  std::vector<std::function<void()>> m_commands;
  std::vector<char> m_buffer;
  std::vector<bool> m_roots;  // per WatchDirectory call: whether it watches the subtree
  std::map<int, Watch> m_watches;
  std::optional<PendingMove> m_pendingMove;
  // A plain bool is enough: it is set by a posted command and read by Run, both on the worker
  // thread.
  bool m_terminate = false;
};

// ---------------------------------------------------------------------------------------------
// CDirectoryChangeWatcher

CDirectoryChangeWatcher::CDirectoryChangeWatcher(std::int32_t queueCapacity) : m_queue(queueCapacity) {}

CDirectoryChangeWatcher::~CDirectoryChangeWatcher() { Terminate(); }

bool CDirectoryChangeWatcher::StartWorkerThread() {
  std::lock_guard lock(m_threadLock);
  if (m_worker) return true;
  m_worker = Worker::Create(m_queue);
  if (!m_worker) return false;
  m_thread = std::thread([worker = m_worker.get()] { worker->Run(); });
  return true;
}

void CDirectoryChangeWatcher::WatchDirectory(const std::string& directory, bool watchSubtree, std::uint32_t bufferSize) {
  if (!StartWorkerThread()) return;
  std::lock_guard lock(m_threadLock);
  Worker* worker = m_worker.get();
  worker->Post([worker, directory, watchSubtree, bufferSize] { worker->AddRoot(directory, watchSubtree, bufferSize); });
}

void CDirectoryChangeWatcher::WaitUntilWatching() {
  std::promise<void> done;
  {
    std::lock_guard lock(m_threadLock);
    if (!m_worker) return;
    // Commands run in the order posted, so this one comes after the earlier AddRoot calls. The
    // reference to the local promise holds because this function waits until it is set.
    m_worker->Post([&done] { done.set_value(); });
  }
  done.get_future().wait();
}

void CDirectoryChangeWatcher::Terminate() {
  std::lock_guard lock(m_threadLock);
  if (!m_worker) return;
  Worker* worker = m_worker.get();
  // Posted rather than called, because the watches belong to the worker thread and a poll without
  // a limit has to be woken.
  worker->Post([worker] { worker->Terminate(); });
  // Joining under m_threadLock cannot block itself, since the posted commands never take that
  // lock. The worker is freed only afterwards, and a later StartWorkerThread can make a new one.
  m_thread.join();
  m_worker.reset();
}
