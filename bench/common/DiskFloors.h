// The floor of a durable save on the disk the benchmark's site lives on, measured with plain
// system calls and nothing of ours: one record of about 100 bytes appended and made durable
// with fdatasync, and 256 such records in one append with one fdatasync (a batch as a busy
// journal writes it). Printed beside each figure that waits for the disk.
#pragma once

#include <string>

namespace lx::bench {

struct DiskFloors {
  double appendP50 = 0;  // one record, one fdatasync, microseconds
  double appendP99 = 0;
  double batchP50 = 0;   // 256 records, one fdatasync
};

// Appends in a temporary file beside the other temporary files (the folder the sites use).
// Throws std::runtime_error when the file cannot be written.
DiskFloors MeasureDiskFloors(int samples = 200);

std::string DiskFloorsText(const DiskFloors& floors);

}  // namespace lx::bench
