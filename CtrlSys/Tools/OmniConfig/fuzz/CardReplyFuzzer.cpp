// The readers of the card's replies on any reply body: the gateway list, the level table, the
// crosspoint ranges, the switch-point and machine-control tables, the frame's status. The first byte picks the
// reader; the rest is the body of a reply that carries the request's sequence number and the
// expected code, so that the body is what gets read. No reader may read past the reply or
// hand back more than it asked for.
#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OmniConfig/Core/BulkReads.h"
#include "OmniConfig/Core/GatewayList.h"
#include "OmniConfig/Core/SystemStatus.h"
#include "Utilities/Comm/LxepFrame.h"

namespace {

using namespace lx::omniconfig;

// An LXEP connection whose peer answers every request with the fuzz body.
class ReplyConn : public CEnetConnLxep {
 public:
  ReplyConn(const std::uint8_t* body, std::size_t size, std::uint32_t replyCode)
      : m_body(body, body + std::min<std::size_t>(size, lx::lxep::kMaxMessageBytes - 20)),
        m_code(replyCode) {}
  bool IsOpen() const override { return true; }
  bool SendTcp(const void* request, std::size_t size) override {
    if (size < lx::lxep::kHeaderBytes) return false;
    std::uint32_t sequence = 0;
    std::memcpy(&sequence, static_cast<const std::uint8_t*>(request) + 4, 4);
    // The reply: source, counter, length, code, the request's sequence, the body.
    const std::uint32_t header[] = {0, htonl(1), htonl(static_cast<std::uint32_t>(20 + m_body.size())),
                                    htonl(m_code), sequence};
    m_reply.assign(reinterpret_cast<const std::uint8_t*>(header),
                   reinterpret_cast<const std::uint8_t*>(header) + sizeof header);
    m_reply.insert(m_reply.end(), m_body.begin(), m_body.end());
    m_at = 0;
    return true;
  }
  bool ReceiveExact(void* buffer, std::size_t count, CEnetConnectionStatus&,
                    std::uint32_t) override {
    if (count > m_reply.size() - m_at) return false;
    std::memcpy(buffer, m_reply.data() + m_at, count);
    m_at += count;
    return true;
  }

 private:
  std::vector<std::uint8_t> m_body;
  std::uint32_t m_code;
  std::vector<std::uint8_t> m_reply;
  std::size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t pick = data[0] % 7;
  constexpr std::uint32_t kReplyCodes[] = {0x80000008u, 0x80000059u, 0x80000092u, 0x80000092u,
                                           0x80000003u, 0x80000003u, 0x80005000u};
  ReplyConn conn(data + 1, size - 1, kReplyCodes[pick]);
  CEnetConnLxepStatus status;
  constexpr std::uint32_t kCount = 3;
  switch (pick) {
    case 0: {
      std::vector<GatewaySettings> gateways;
      if (ReadGateways(conn, gateways, status, 0) && gateways.size() > kMaxGateways) std::abort();
      break;
    }
    case 1: {
      std::vector<LevelRecord> levels;
      if (ReadLevelTable(conn, levels, status, 0) && levels.size() > kMaxLevelRecords) std::abort();
      break;
    }
    case 2: {
      std::vector<CrosspointRecord> records;
      if (ReadCrosspointRange(conn, 1, kCount, 0, records, status, 0) && records.size() != kCount) {
        std::abort();
      }
      break;
    }
    case 3: {
      std::vector<CrosspointRecordExt> records;
      if (ReadCrosspointRangeExt(conn, 1, kCount, 0, records, status, 0) &&
          records.size() != kCount) {
        std::abort();
      }
      break;
    }
    case 4: {
      std::vector<SwitchPointEntry> entries;
      if (ReadSwitchPointEntries(conn, 1, kCount, entries, status, 0) && entries.size() != kCount) {
        std::abort();
      }
      break;
    }
    case 6: {
      // The status query's values, as the document reads them.
      std::vector<std::uint32_t> values;
      if (!conn.QueryValues(2, values, status, 0)) break;
      if (const auto read = ParseSystemStatus(values)) {
        const std::size_t listed = 2 * read->alarms.size() + 2 * read->powerSupplies.size() +
                                   read->fans.size() + read->videoReferences.size() +
                                   read->aesReferences.size() + read->tdmClocks.size();
        if (listed + 16 > values.size()) std::abort();
        StatusTextsFor(*read, read->card.productId, false, true);
      }
      break;
    }
    default: {
      std::vector<std::uint32_t> modes;
      if (ReadMachineControlModes(conn, kCount, modes, status, 0) && modes.size() != kCount) {
        std::abort();
      }
      break;
    }
  }
  return 0;
}
