/*
 * Times durable appends to a temporary file in three runs: single records back to back, single
 * records after a pause, and batches. One Appender carries its write position through the runs, so
 * each continues where the last one stopped. The zeroed space must therefore be written first and
 * be large enough for them together. Times returns sorted durations, from which At picks the
 * percentiles.
 */
#include "common/DiskFloors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lx::bench {
namespace {

using Clock = std::chrono::steady_clock;
// DiskFloorsText spells out 100 bytes and 256 records as literals, which have to follow these two
// constants.
constexpr std::size_t kRecordBytes = 100;
constexpr int kBatchRecords = 256;

// Appends at the end of the data in a file whose space past it was written with zeros and synced
// beforehand, so that a fdatasync carries no change of the file's size (as the journals write).
class Appender {
 public:
  explicit Appender(int fd) : m_fd(fd) {}
  // Writes from offset 0 and leaves m_end there, so the appends overwrite the zeros. fsync also
  // makes the new file size durable, which the later fdatasync calls then need not do.
  void WriteAhead(std::size_t bytes) {
    const std::string zeros(bytes, '\0');
    if (::pwrite(m_fd, zeros.data(), zeros.size(), 0) != static_cast<ssize_t>(zeros.size()) || ::fsync(m_fd) != 0) {
      throw std::runtime_error(std::string("the disk floor's file was not written: ") + std::strerror(errno));
    }
  }
  void AppendDurably(const std::string& data) {
    // A short write counts as a failure, and m_end moves on just after a successful sync.
    if (::pwrite(m_fd, data.data(), data.size(), m_end) != static_cast<ssize_t>(data.size()) || ::fdatasync(m_fd) != 0) {
      throw std::runtime_error(std::string("append for the disk floor failed: ") + std::strerror(errno));
    }
    m_end += static_cast<off_t>(data.size());
  }

 private:
  int m_fd;
  off_t m_end = 0;
};

std::vector<double> Times(Appender& file, const std::string& data, int samples, std::chrono::microseconds pause = {}) {
  std::vector<double> times;
  for (int i = 0; i < samples; ++i) {
    // With the default pause of zero no sleep is made at all, since even an empty sleep could
    // disturb back-to-back timing.
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    const auto begin = Clock::now();
    file.AppendDurably(data);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
  }
  std::sort(times.begin(), times.end());
  return times;
}

// Needs a sorted, non-empty vector. With 200 values, 0.5 * 199 = 99.5 picks index 99 and 0.99 *
// 199 = 197.01 picks index 197.
double At(const std::vector<double>& sorted, double q) {
  return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
}

}  // namespace

DiskFloors MeasureDiskFloors(int samples, std::chrono::microseconds pause) {
  std::string path = (std::filesystem::temp_directory_path() / "lxdiskfloor.XXXXXX").string();
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot create a file for the disk floor");
  ::unlink(path.c_str());
  // One byte short of the record size, as the newline added below completes the 100.
  const std::string record(kRecordBytes - 1, 'x');
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close{fd};
  // 200 samples give 50 batches; 20 would give 5 and are raised to 10.
  const int batches = std::max(samples / 4, 10);
  Appender file(fd);
  // For 200 samples this is (400 + 50 * 256) * 100 = 1,320,000 bytes, exactly what the three runs
  // write.
  file.WriteAhead((2 * static_cast<std::size_t>(samples) + static_cast<std::size_t>(batches) * kBatchRecords) * kRecordBytes);
  const std::vector<double> single = Times(file, record + "\n", samples);
  const std::vector<double> paused = Times(file, record + "\n", samples, pause);
  std::string batch;
  for (int i = 0; i < kBatchRecords; ++i) batch += record + "\n";
  const std::vector<double> batched = Times(file, batch, batches);
  // The values follow the field order of DiskFloors.
  return {At(single, 0.5), At(single, 0.99), pause, At(paused, 0.5), At(paused, 0.99), At(batched, 0.5)};
}

std::string DiskFloorsText(const DiskFloors& floors) {
  char text[300];
  std::snprintf(text, sizeof text,
                "floor of a durable append (100 bytes + fdatasync): each after a %lld us pause p50 %.1f us, p99 %.1f us; "
                "back to back p50 %.1f us, p99 %.1f us; 256 records with one fdatasync p50 %.1f us",
                static_cast<long long>(floors.pause.count()), floors.pausedP50, floors.pausedP99, floors.appendP50,
                floors.appendP99, floors.batchP50);
  return text;
}

}  // namespace lx::bench
