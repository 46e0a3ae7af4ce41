/*
 * Walks the variable-length items of a reply with one running index, checking each length before
 * the words are read. Any bad length empties the list through Invalid, so a caller never sees the
 * items decoded before the fault.
 */
#include "LxRtrProtocolLxMXPUCO/MrCtlItemList.h"

#include "Utilities/Comm/EnetConnLxep.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::mrctl {

namespace {

constexpr std::size_t kCountWord = 5;
constexpr std::size_t kFirstItemWord = 6;

std::int32_t Invalid(MrCtlItemList& list) {
  list.clear();
  return lx::lxep::kStatusInvalidData;
}

}  // namespace

std::int32_t DecodeItemList(std::span<const std::uint32_t> reply, MrCtlItemList& list) {
  list.clear();
  if (reply.size() > lx::lxep::kCode && reply[lx::lxep::kCode] == lx::lxep::kErrorReply) {
    return reply.size() > kCountWord ? CEnetConnLxep::ErrorReplyStatus(reply[kCountWord])
                                     : lx::lxep::kStatusInvalidData;
  }
  if (reply.size() <= kCountWord) return Invalid(list);
  const std::uint32_t items = reply[kCountWord];
  std::size_t at = kFirstItemWord;
  for (std::uint32_t i = 0; i < items; ++i) {
    // The index never passes the reply's size, so this unsigned subtraction cannot wrap.
    if (reply.size() - at < 2) return Invalid(list);
    const std::uint32_t id = reply[at];
    const std::uint32_t count = reply[at + 1];
    at += 2;
    if (count > kMaxItemValues || count > reply.size() - at) return Invalid(list);
    if (count >= 1 && count <= 3) {
      MrCtlItem item{id, count};
      item.val1 = reply[at];
      if (count >= 2) item.val2 = reply[at + 1];
      if (count >= 3) item.val3 = reply[at + 2];
      list.push_back(item);
    }
    // Skipped items still advance by their full count: one with 5 values moves the index 2 + 5 = 7
    // words in all.
    at += count;
  }
  return lx::lxep::kStatusSuccess;
}

}  // namespace lx::mrctl
