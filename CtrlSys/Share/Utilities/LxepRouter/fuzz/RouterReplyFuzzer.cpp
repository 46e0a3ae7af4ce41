// Feeds arbitrary bytes to the LXEP router reply decoders, and to the router connection's
// requests as the replies of a router (the answered sequence number patched in, so that the
// bytes reach the checks of each request).
#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Utilities/LxepRouter/EnetConnLxepRtr.h"

namespace {

using namespace lx::lxeprtr;

// Replaces the connection's transport with the fuzz input, read as one stream that m_at walks and
// never passes the end of. A send only notes the sequence number; the receives that follow take
// the next bytes as the reply.
class FuzzRouter : public CEnetConnLxepRtr {
 public:
  FuzzRouter(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool IsOpen() const override { return m_at < m_size; }
  bool SendTcp(const void* buffer, std::size_t) override {
    // Bytes 4 to 7 of a request hold its sequence number. It stays in wire order, so it can be
    // copied into the reply without conversion.
    std::memcpy(&m_sequence, static_cast<const std::uint8_t*>(buffer) + 4, 4);
    return true;
  }
  bool ReceiveExact(void* buffer, std::size_t count, CEnetConnectionStatus&,
                    std::uint32_t) override {
    // The subtraction cannot wrap because m_at never exceeds m_size. A short read spends the rest
    // of the input, so IsOpen() turns false as it would after a lost connection.
    if (m_size - m_at < count) {
      m_at = m_size;
      return false;
    }
    std::memcpy(buffer, m_data + m_at, count);
    m_at += count;
    // A read of this length is taken for a reply header, whose word 4 (byte 16) is the answered
    // sequence number. Without the patch nearly every input would stop at the sequence check.
    if (count == lx::lxep::kMinReplyBytes) std::memcpy(static_cast<std::uint8_t*>(buffer) + 16, &m_sequence, 4);
    return true;
  }

 private:
  // Not owned: the input buffer has to outlive the router.
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
  std::uint32_t m_sequence = 0;
};

// The answers are ignored, since the run looks for crashes and bad reads, not for wrong results.
// `values` is not cleared in between, so a decoder can also meet entries left by an earlier one.
void DecodeAll(std::span<const std::uint32_t> words, std::uint32_t n) {
  std::vector<PartitionEntry> partition;
  std::vector<XptStatus> status;
  std::vector<std::uint32_t> values;
  std::vector<StatusBlockEntry> block;
  std::vector<ChangeRecord> changes;
  std::vector<ChangedPort> ports;
  std::uint32_t overall = 0;
  DecodePartition(words, partition);
  DecodeXptStatus(words, n, status);
  DecodeXptStatusOld(words, n, values);
  DecodeStatusBlock(words, 1, 1, n, block);
  DecodeChanges(words, 1, changes);
  DecodeTakeResults(words, n, values);
  DecodeLprResults(words, n, overall, values);
  DecodeMcTake(words, 1, values, ports);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the connection request and the second varies the counts; neither is part
  // of the reply bytes.
  if (size < 2) return 0;
  const std::uint8_t selector = data[0];
  const std::uint32_t n = data[1];
  data += 2;
  size -= 2;

  // Up to three trailing bytes are dropped: 11 bytes give 2 words. The copy also avoids reading
  // words from an unaligned address.
  std::vector<std::uint32_t> words(size / 4);
  if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
  for (auto& w : words) w = ntohl(w);
  DecodeAll(words, n);

  // The same bytes are replayed from their start in wire order, since the connection does its own
  // conversion.
  FuzzRouter conn(data, size);
  CEnetConnLxepStatus status;
  std::vector<XptStatus> xpts;
  std::vector<std::uint32_t> values;
  std::uint32_t marker = 0;
  switch (selector % 8) {
    case 0: { std::vector<PartitionEntry> e; conn.GetRtrPartitionInfo(e, status, 0); break; }
    // Always more than the 1017 outputs of one request, so the split is reached too: with n = 0 it
    // is 1017 and then 83.
    case 1: conn.GetXPTStatus(1, 1, 1100 + n, xpts, status, 0); break;
    case 2: conn.GetXPTStatusOld(1, 1, 2100 + n, values, status, 0); break;
    case 3: { std::vector<StatusBlockEntry> e; conn.GetXPTsAndLPRs(1, 1, 600, e, status, 0); break; }
    case 4: { std::vector<ChangeRecord> e; conn.GetXPTAndLPRChanges(1, e, status, 0); break; }
    case 5: {
      // At least 520 takes against a limit of 510, so a second request follows if the first reply
      // is accepted.
      std::vector<TakeRecord> takes(520 + n, TakeRecord{1, 1, 1, 1});
      conn.PerformTake(takes, values, marker, status, 0);
      break;
    }
    case 6: {
      std::vector<LprRecord> records(520, LprRecord{1, 1, 1, 1});
      conn.SetLPRs(records, marker, values, status, 0);
      break;
    }
    default: {
      std::vector<ChangedPort> ports;
      conn.PerformMCSingleTake(1, 1, {}, 1019, ports, status, 0);
      break;
    }
  }
  return 0;
}
