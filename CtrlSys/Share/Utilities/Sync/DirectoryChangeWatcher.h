// CDirectoryChangeWatcher: watches directory trees with inotify on a worker thread of its own and
// queues every change to a file (added, removed, modified, renamed) as an action code and the
// file's full path, for one consumer thread that waits on the queue's semaphore.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/Sys/SyncObjects.h"

// Action codes of a change, as the directory-change notifications number them.
enum LxFileAction : std::uint32_t {
  kLxFileAdded = 1,
  kLxFileRemoved = 2,
  kLxFileModified = 3,
  kLxFileRenamedOldName = 4,
  kLxFileRenamedNewName = 5,
};

// The bounded queue between the watcher's worker (Push) and its consumer. The semaphore counts
// the queued changes; a push that finds it at its maximum is dropped and raises the overflow flag.
class CDirectoryChangeQueue {
 public:
  explicit CDirectoryChangeQueue(std::int32_t capacity);

  // False when the change was dropped because the queue is full (the overflow flag is then set).
  bool Push(std::uint32_t action, const std::string& path);
  // Raises the overflow flag for changes the system itself could not record, and wakes the
  // consumer so that it looks.
  void SignalOverflow();

  lx::Semaphore& GetWaitHandle() { return m_semaphore; }
  // The oldest change; false when the queue is empty (the semaphore's count is then 0).
  bool PopChange(std::uint32_t* action, std::string* path);
  // False when no overflow happened; otherwise empties the queue, takes the semaphore's count
  // back to 0, clears the flag and gives true.
  bool CheckOverflow();

 private:
  struct Change {
    std::uint32_t action;
    std::string path;
  };
  void DrainSemaphore();

  std::mutex m_lock;
  std::deque<Change> m_changes;
  lx::Semaphore m_semaphore;
  bool m_overflow = false;
};

class CDirectoryChangeWatcher {
 public:
  explicit CDirectoryChangeWatcher(std::int32_t queueCapacity);
  // Terminates the worker.
  ~CDirectoryChangeWatcher();

  CDirectoryChangeWatcher(const CDirectoryChangeWatcher&) = delete;
  CDirectoryChangeWatcher& operator=(const CDirectoryChangeWatcher&) = delete;

  // Starts the worker thread unless it runs; false when inotify is not available.
  bool StartWorkerThread();
  // Hands the directory to the worker (starting it when needed) and returns at once; a directory
  // that cannot be watched is silently left out. With watchSubtree every directory below it is
  // watched too, also those made later. bufferSize is the size of the worker's read buffer.
  void WatchDirectory(const std::string& directory, bool watchSubtree, std::uint32_t bufferSize);
  // Blocks until the worker has handled every WatchDirectory call made before (for callers that
  // must know the watches are in place before changing files).
  void WaitUntilWatching();

  lx::Semaphore& GetWaitHandle() { return m_queue.GetWaitHandle(); }
  bool PopChange(std::uint32_t* action, std::string* path) { return m_queue.PopChange(action, path); }
  bool CheckOverflow() { return m_queue.CheckOverflow(); }

  // Stops watching and ends the worker thread; returns when it has ended.
  void Terminate();

 private:
  class Worker;

  CDirectoryChangeQueue m_queue;
  std::mutex m_threadLock;
  std::unique_ptr<Worker> m_worker;
  std::thread m_thread;
};
