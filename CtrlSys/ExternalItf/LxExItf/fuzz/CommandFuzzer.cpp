// Feeds arbitrary frames to the ES-Bus command set, as the line's reader delivers them (at most
// 253 data bytes, the first the keyword), with a router side that answers every request; every
// frame sent back must be whole and fit 256 bytes. The input is a run of frames, each a length
// byte and that many data bytes.
#include <cstdint>
#include <cstdlib>

#include "EsBusCommands.h"

namespace {

using namespace lx::esitf;

// Answers by the port: even destinations have source 9 and are locked; odd ones are refused.
class AnsweringRouter : public EsRouter {
 public:
  EsCommandStatus Take(const EsPort& p) override { return Answer(p); }
  EsCommandStatus SetSourceLock(const EsPort& p, LxLockProtRel) override { return Answer(p); }
  EsCommandStatus SetDestinationLock(const EsPort& p, LxLockProtRel) override { return Answer(p); }
  EsCommandStatus Tally(const EsPort& p) override { return Answer(p); }
  EsCommandStatus GetSourceLock(const EsPort& p) override { return Answer(p); }
  EsCommandStatus GetDestinationLock(const EsPort& p) override { return Answer(p); }
  EsCommandStatus RegisterNotify(const EsPort& p, EsWatch) override { return Answer(p); }
  EsCommandStatus UnregisterNotify(const EsPort& p, EsWatch) override { return Answer(p); }
  LxStatus CancelNotify() override { return sLxSuccess; }
  LxStatus ExecuteProcedure(std::int32_t procedure) override { return procedure % 2 ? sLxInvalidArgument : sLxSuccess; }
  std::optional<std::string> DeviceName(const EsPort& p, bool) override {
    if (p.destination % 3 == 0) return std::nullopt;
    return std::string(static_cast<std::size_t>(p.destination % 300), 'N');
  }

 private:
  static EsCommandStatus Answer(const EsPort& p) {
    EsCommandStatus result;
    result.port = p;
    result.port.source = 9;
    result.lockState = lprLxLock;
    result.status = p.destination % 2 == 0 ? sLxSuccess : static_cast<LxStatus>(40 + p.destination % 4);
    return result;
  }
};

void CheckWhole(const EsFrameRecord& record) {
  if (record.Length() > EsFrameRecord::kCapacity || record.Length() < 3 || record.At(0) != lx::esbus::kStx ||
      record.At(1) + 3u != record.Length()) {
    std::abort();
  }
  std::uint8_t sum = 0;
  for (std::size_t i = 1; i < record.Length(); ++i) sum = static_cast<std::uint8_t>(sum + record.At(i));
  if (sum != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AnsweringRouter router;
  CEsBusCommandSet commands(router, CheckWhole, nullptr);
  std::size_t at = 0;
  while (at < size) {
    const std::size_t count = std::min<std::size_t>({data[at], size - at - 1, lx::esbus::kMaxData});
    lx::esbus::Frame frame{};
    frame[0] = lx::esbus::kStx;
    frame[1] = static_cast<std::uint8_t>(count);
    std::copy(data + at + 1, data + at + 1 + count, frame.begin() + 2);
    commands.ParseMessage(frame);
    at += 1 + count;
  }
  return 0;
}
