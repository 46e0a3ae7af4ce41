// Feeds arbitrary bytes to the LXSP router requests (and the configuration tool's) as what
// the line delivers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Utilities/LxspRouter/SerialCommLxspRtr.h"

namespace {

using namespace lx::lxsprtr;

// A router link whose line is the fuzz input, with the frame layout of an opened port; idle
// waits do not sleep.
class FuzzLink : public CSerialCommLxspRtr {
 public:
  FuzzLink(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {
    // These values match those the tests pass when they open a port. The layout has to be set here
    // because no device is opened.
    SetFrameLayout(6, 5, 1);
  }
  // Drops the timeout, so running out of input ends a receive without waiting.
  int ReceiveFrameWithTimeout(std::uint8_t* buffer, std::size_t size, std::size_t& received,
                              std::uint32_t) override {
    return ReceiveFrameRaw(buffer, size, received);
  }
  bool ReadRaw(std::uint8_t* buffer, std::size_t count, std::size_t& received) override {
    // Clamping keeps m_at from passing m_size. Once the input is used up, reads succeed with 0
    // bytes.
    received = std::min(count, m_size - m_at);
    std::memcpy(buffer, m_data + m_at, received);
    m_at += received;
    return true;
  }
  // Reporting success lets each request go on to read its reply.
  bool WriteRaw(const std::uint8_t*, std::size_t) override { return true; }
  void WaitIdle() override {}
  // Leaves the read position alone, so the rest of the input stays available to later reads.
  void DiscardInput(std::uint32_t) override {}

 private:
  // Borrowed from the caller, which must keep the bytes alive as long as the link.
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

}  // namespace

// The first byte chooses the request and the rest is what it receives. Statuses are ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is nothing to choose by, and size - 1 would wrap.
  if (size == 0) return 0;
  FuzzLink link(data + 1, size - 1);
  std::vector<std::uint16_t> words;
  std::vector<StatusEntry> entries;
  std::vector<ChangedPort> changed;
  LevelInfo info;
  LockState lock;
  std::uint16_t input = 0, owner = 0;
  bool flag = false;
  const lx::lxsp::Address unit{1, 1, 0, 0};
  std::vector<std::uint8_t> bytes;
  std::vector<ConfigRecord> records;
  std::vector<PortFlags> portFlags;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs;
  UnitSettings settings;
  std::uint8_t value = 0;
  bool other = false;
  // The divisor must equal the number of branches, default included: 29 % 15 = 14 reaches default.
  // Raise it when adding a case.
  switch (data[0] % 15) {
    // 130 outputs take several requests, so the input also has to serve follow-up replies.
    case 0: link.GetBlockInputs(1, 1, 130, words, 0); break;
    case 1: link.GetBlockStatus(BlockType::kWithLocks, 1, 1, 200, entries, 0); break;
    case 2: link.GetBlockStatus(BlockType::kCrosspoints, 1, 1, 200, entries, 0); break;
    case 3: link.McTakeWithChanges(1, {{1, 2, 0}}, words, changed, 0); break;
    case 4: link.GetMcWords(1, 1, 1, 100, words, 0); break;
    case 5: link.GetLevelInfo(1, info, 0); break;
    case 6: link.GetOutputInput(1, 5, input, lock, owner, 0); break;
    case 7: link.GetReverseFlag(1, 1, flag); break;
    case 8: link.SetLpr(LprRequest::kLock, false, 1, 7, 5); break;
    case 9: link.ReadByteList(unit, bytes, 0); break;
    case 10: link.ReadConfigRecords(unit, flag, other, records); break;
    case 11: link.ReadTableList(unit, value, bytes); break;
    case 12: link.ReadPortFlags(unit, 1, 2, portFlags); break;
    case 13: link.ReadUnitSettings(unit, settings, 0); break;
    default: link.GetMcPairs(unit, 1, 1, 32, pairs, 0); break;
  }
  return 0;
}
