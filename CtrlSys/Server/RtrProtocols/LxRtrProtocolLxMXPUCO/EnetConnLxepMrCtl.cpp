/*
 * Sends the two status queries and turns each answer into an item list, plus a result that keeps a
 * failed link apart from a refusal. Both queries only build their body words and hand them to
 * ItemListExchange, which empties the caller's list, exchanges one message, converts the reply to
 * host order and decodes it. They run over the connection that OpenTo makes.
 */
#include "LxRtrProtocolLxMXPUCO/EnetConnLxepMrCtl.h"

using namespace lx::lxep;

CEnetConnLxepMrCtl::CEnetConnLxepMrCtl(std::uint16_t port) : m_port(port) { SetSourceId(kSourceId); }

bool CEnetConnLxepMrCtl::OpenTo(std::uint32_t address, CEnetConnectionStatus& status) {
  return OpenTcp(m_port, address, 0, status);
}

MrCtlQueryResult CEnetConnLxepMrCtl::QueryStatusBlock(std::uint32_t blockId, lx::mrctl::MrCtlItemList& list,
                                                      std::uint32_t timeoutMs) {
  const std::uint32_t body[] = {blockId};
  return ItemListExchange(kQueryStatusBlock, body, list, timeoutMs);
}

MrCtlQueryResult CEnetConnLxepMrCtl::QueryItems(std::uint32_t blockId, std::span<const ItemPair> items,
                                                lx::mrctl::MrCtlItemList& list, std::uint32_t timeoutMs) {
  // 1021 pairs make 24 + 8 * 1021 = 8192 bytes, the largest message; the list is emptied here
  // because ItemListExchange is not reached.
  if (items.size() > kMaxItemPairs) {
    list.clear();
    return {kStatusBadRequestLength, false};
  }
  std::vector<std::uint32_t> body{blockId, static_cast<std::uint32_t>(items.size())};
  for (const auto& [id, value] : items) {
    body.push_back(id);
    body.push_back(value);
  }
  return ItemListExchange(kQueryItems, body, list, timeoutMs);
}

MrCtlQueryResult CEnetConnLxepMrCtl::ItemListExchange(std::uint32_t type, std::span<const std::uint32_t> body,
                                                      lx::mrctl::MrCtlItemList& list, std::uint32_t timeoutMs) {
  list.clear();
  const std::vector<std::uint32_t> request = BuildRequest(type, body);
  std::vector<std::uint32_t> reply(kMaxMessageWords, 0);
  CEnetConnLxepStatus status;
  if (!SendAndReceive(request, reply, status, timeoutMs, kTypedRetries, kTypedDelayMs)) {
    // Only an error reply sets the refused flag, since it proves that the processor answered;
    // every other failure returns false.
    if (status.m_status == kStatusErrorReply) {
      return {ErrorReplyStatus(static_cast<std::uint32_t>(status.m_errorId)), true};
    }
    return {status.m_status, false};
  }
  // SendAndReceive has checked the length against the buffer and the answered sequence number.
  reply.resize(NetToHost(reply[kLength]) / 4);
  // The length word above was read in network order, so the conversion must follow the resize.
  ConvertWords(reply.data(), reply.size(), false);
  if (reply[kCode] != kRecordsReply) return {kStatusUnexpectedReply, false};
  return {lx::mrctl::DecodeItemList(reply, list), false};
}
