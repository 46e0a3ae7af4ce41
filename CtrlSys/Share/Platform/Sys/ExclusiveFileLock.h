// An exclusive lock that processes of one host take in turns, on a lock file (made when missing):
// held from construction until the object ends, or its process dies. A lock file that cannot
// be opened or made gives no lock: the holder then runs without taking turns.
#pragma once

#include <string>

namespace lx {

class ExclusiveFileLock {
 public:
  explicit ExclusiveFileLock(const std::string& path);
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

 private:
  int m_fd;
};

}  // namespace lx
