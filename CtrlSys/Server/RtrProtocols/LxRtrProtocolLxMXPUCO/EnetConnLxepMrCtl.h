// CEnetConnLxepMrCtl: the TCP link to a master-control processor. The shared LXEP connection
// gives the socket, the header, sequence numbers, retries of busy answers and the traffic trace;
// this class fixes the port and the source ID and adds the two queries the plug-in reads the
// processor's switcher status with.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "LxRtrProtocolLxMXPUCO/MrCtlItemList.h"
#include "Utilities/Comm/EnetConnLxep.h"

// The outcome of one query: the link status (LXEP status codes, 0 success) and whether the
// processor itself refused the query with an error reply, as against a link that failed.
struct MrCtlQueryResult {
  std::int32_t status = 0;
  bool refusedByProcessor = false;
};

class CEnetConnLxepMrCtl : public CEnetConnLxep {
 public:
  static constexpr std::uint16_t kDefaultPort = 50001;
  static constexpr std::int32_t kSourceId = 16;
  static constexpr std::uint32_t kQueryStatusBlock = 4;
  static constexpr std::uint32_t kQueryItems = 6;
  // The link status of a reply of another type than the query expects.
  static constexpr std::int32_t kStatusUnexpectedReply = 1;
  // Pairs that fit one item query of at most 8192 bytes (24 + 8n).
  static constexpr std::size_t kMaxItemPairs = (lx::lxep::kMaxMessageBytes - 24) / 8;

  using ItemPair = std::pair<std::uint32_t, std::uint32_t>;  // item ID, value

  explicit CEnetConnLxepMrCtl(std::uint16_t port = kDefaultPort);
  ~CEnetConnLxepMrCtl() override = default;

  // Opens the TCP connection to `address` (network order) on the link's port.
  bool OpenTo(std::uint32_t address, CEnetConnectionStatus& status);

  // Type 4: the item list of one status block.
  MrCtlQueryResult QueryStatusBlock(std::uint32_t blockId, lx::mrctl::MrCtlItemList& list,
                                    std::uint32_t timeoutMs);
  // Type 6: the item list of the given items of one block; more pairs than fit one message are
  // refused with status 7 before anything is sent.
  MrCtlQueryResult QueryItems(std::uint32_t blockId, std::span<const ItemPair> items,
                              lx::mrctl::MrCtlItemList& list, std::uint32_t timeoutMs);

 private:
  // One request and its item-list reply (0x80000003).
  MrCtlQueryResult ItemListExchange(std::uint32_t type, std::span<const std::uint32_t> body,
                                    lx::mrctl::MrCtlItemList& list, std::uint32_t timeoutMs);

  std::uint16_t m_port;
};
