// Any bytes as the fields of a peer control system's reply, read as every reply this plug-in
// asks for: the status list, crosspoint and lock records by number, the pair text and lock
// records by name, the level list. The first byte is how many items were asked. Nothing is read
// past the fields, and every item asked gets an answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "LxRtrProtocolCtrlSysCO/CtrlSysReplies.h"

namespace {

// Four names of one kind, so that a fuzzed name can match.
lx::ctrlsys::NameMap Names(const std::string& prefix) {
  lx::ctrlsys::NameMap map;
  for (std::int32_t n = 1; n <= 4; ++n) map.Add(n, prefix + std::to_string(n));
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::ctrlsys;
  if (size == 0) return 0;
  static const NameMap sources = Names("SRC");
  static const NameMap users = Names("USER");
  const std::size_t count = data[0] % 16;
  const ReplyFields reply(std::vector<std::uint8_t>(data + 1, data + size));

  std::vector<LxStatus> statuses(count, sLxSuccess);
  ReadStatusList(reply, statuses);

  std::vector<LxOutputXPT> xpts(count, LxOutputXPT{-1, sLxSuccess});
  const bool whole = ReadXPTRecords(reply, xpts);
  if (whole != (count == 0 || reply.Size() >= 4 + 16 * count)) __builtin_trap();

  std::vector<LxOutputXPTAndLPR> entries(count);
  ReadLPRRecords(reply, entries);

  std::vector<std::size_t> asked(count / 2);
  std::iota(asked.begin(), asked.end(), count - asked.size());
  ReadXPTPairs(reply, asked, sources, xpts);
  for (const std::size_t k : asked) {
    if (xpts[k].eOutputStatus == sLxSuccess ? !sources.NameOf(xpts[k].lInput) : xpts[k].lInput != 0) __builtin_trap();
  }
  ReadLPRNameRecords(reply, asked, users, entries);

  LxPhysLvlInfoFromRtr info{};
  ReadPhysLevel(reply, static_cast<std::int32_t>(count), info);
  return 0;
}
