// The floor of a durable save on the disk the benchmark's site lives on, measured with plain
// system calls and nothing of ours, in a file whose space was written with zeros beforehand (an
// append's fdatasync then carries no change of the file's size, as the journals write): one
// record of about 100 bytes appended and made durable with fdatasync, back to back and each after
// a pause (as single takes meet the disk: a disk left idle answers its next flush more slowly),
// and 256 such records in one append with one fdatasync (a batch as a busy journal writes it).
// Printed beside each figure that waits for the disk.
#pragma once

#include <chrono>
#include <string>

namespace lx::bench {

struct DiskFloors {
  double appendP50 = 0;  // one record, one fdatasync, back to back, microseconds
  double appendP99 = 0;
  std::chrono::microseconds pause{0};
  double pausedP50 = 0;  // one record, one fdatasync, each after `pause`
  double pausedP99 = 0;
  double batchP50 = 0;   // 256 records, one fdatasync
};

// Appends in a temporary file beside the other temporary files (the folder the sites use).
// Throws std::runtime_error when the file cannot be written.
DiskFloors MeasureDiskFloors(int samples = 200, std::chrono::microseconds pause = std::chrono::microseconds(500));

std::string DiskFloorsText(const DiskFloors& floors);

}  // namespace lx::bench
