// What a Probel router sends, in both dialects and cut at an arbitrary place, through the
// receiver into a status table: nothing read past what arrived, every report stored whole.
#include <cstdint>
#include <span>

#include "LxRtrProtocolProBelCO/ProBelAddressing.h"
#include "LxRtrProtocolProBelCO/ProBelReceiver.h"

namespace {

class TableSink : public lx::probel::ProBelReportSink {
 public:
  void OnCrosspoint(std::uint32_t matrix, std::uint32_t level, std::int32_t destination, std::int32_t source) override {
    table.RecordCrosspoint(addressing.LevelKey(matrix, level), destination, source);
  }
  void OnProtect(std::uint32_t matrix, std::uint32_t level, std::int32_t destination, std::int32_t device,
                 std::uint32_t state) override {
    table.RecordProtect(addressing.LevelKey(matrix, level), destination, device, state);
  }
  void OnTallyDump(std::uint32_t matrix, std::uint32_t level, lx::probel::DumpKind kind) override {
    table.MarkTallyDumpSupported(addressing.LevelKey(matrix, level), kind);
  }
  lx::probel::Addressing addressing{true, lx::probel::AddressingMode::MatrixAndLevel};
  lx::probel::ProBelStatusTable table;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
  for (const bool swp08 : {true, false}) {
    TableSink sink;
    lx::probel::ProBelReceiver receiver(swp08, sink, [](bool) {}, nullptr);
    receiver.Feed(input.first(cut));
    receiver.Feed(input.subspan(cut));
    receiver.LineQuiet();
  }
  return 0;
}
