// Feeds arbitrary bytes, in arbitrary splits, to the LXEP stream reader, to the LXEP client's
// reply readers and typed-request parsers, and to the LXSP frame reader and transaction.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Utilities/Comm/EnetConnLxep.h"
#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/Comm/SerialCommLxsp.h"
#include "Utilities/Comm/fuzz/FuzzLine.h"

namespace {

using lx::fuzz::Source;
using FuzzLxsp = lx::fuzz::FuzzLine<SerialCommLxsp>;

// An LXEP connection whose socket is the fuzz input; every request is "sent".
class FuzzConn : public CEnetConnLxep {
 public:
  explicit FuzzConn(Source& source) : m_source(source) {}
  bool IsOpen() const override { return !m_source.Empty(); }
  bool SendTcp(const void*, std::size_t) override { return true; }
  // Copies piece by piece until count bytes are there. If the input runs dry first it returns
  // false, with the bytes copied so far left in the buffer; a count of 0 succeeds and takes
  // nothing. The status and the time-out are left untouched.
  bool ReceiveExact(void* buffer, std::size_t count, CEnetConnectionStatus&,
                    std::uint32_t) override {
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t got = 0;
    while (got < count) {
      const std::size_t n = m_source.Take(p + got, count - got);
      if (n == 0) return false;
      got += n;
    }
    return true;
  }

 private:
  Source& m_source;
};

}  // namespace

// The first byte picks the calls and the rest is the input, read from its start by each of the
// three blocks. For 0x25 (37), 37 % 9 = 1 runs ReadText and (37 >> 4) % 5 = 2 runs the serial
// ReadVersionList.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  ++data;
  --size;

  lx::lxep::StreamReader reader;
  // Pieces of 7 bytes are shorter than the 16-byte minimum checked below, so every message spans
  // several Feed calls; 16 bytes go in as 7, 7 and 2.
  for (std::size_t at = 0; at < size && !reader.Broken(); at += 7) {
    reader.Feed({data + at, std::min<std::size_t>(7, size - at)});
    while (auto m = reader.Next()) {
      // A message below 16 bytes breaks the reader's contract; the trap turns it into a crash that
      // the fuzzer reports.
      if (m->size() < 16) __builtin_trap();
    }
  }

  {
    Source source(data, size);
    // Holds a reference to source, which is declared first and so outlives it.
    FuzzConn conn(source);
    CEnetConnLxepStatus status;
    std::vector<std::uint32_t> values;
    std::vector<LxepRecord> records;
    std::u16string text;
    std::uint32_t result = 0;
    switch (selector % 9) {
      case 0: conn.QueryAllRecords(0, records, true, status, 0); break;
      case 1: conn.ReadText(1, text, status, 0); break;
      case 2: { std::vector<LxepListRecord> list; conn.QueryList(list, status, 0); break; }
      case 3: { std::vector<LxepTableEntry> table; conn.ReadTable(table, status, 0); break; }
      case 4: conn.ReadValues(0, 4, values, status, 0); break;
      case 5: conn.QueryValues(0, values, status, 0); break;
      case 6: conn.ReadStatusWords(values, 0); break;
      case 7: { std::vector<CVersionListEntry> list; conn.ReadVersionList(list, status, 0); break; }
      // Both requests draw on one source, so the second starts with whatever input the first left.
      default: {
        const std::uint32_t keys[] = {1, 2};
        conn.QueryRecords(0, keys, records, status, 0);
        conn.WriteRecordRun(0, 1, 0, 3, 0, result, values, status, 0);
        break;
      }
    }
  }

  {
    Source source(data, size);
    FuzzLxsp port(source);
    const lx::lxsp::Address address{1, 2, 3, 4};
    switch ((selector >> 4) % 5) {
      // 450 is above the 200-byte chunk limit, so a full read takes three chunks: 200, 200 and 50.
      case 0: { std::vector<std::uint8_t> bytes; port.ReadMemory(address, 0, 450, bytes, 0); break; }
      case 1: {
        std::uint8_t reply[lx::lxsp::kReplyBufferBytes];
        // Two accepted codes exercise the overload that takes a list.
        const std::uint8_t codes[] = {0x90, 0x04};
        port.ReceiveExpect(reply, sizeof reply, codes, 2, 0);
        break;
      }
      case 2: { std::vector<CVersionListEntry> list; port.ReadVersionList(address, list); break; }
      case 3: {
        lx::lxsp::StatusRecord record;
        lx::lxsp::ValueRecord value;
        port.ReadStatusRecord(address, record);
        port.Read13(address, value);
        break;
      }
      default: {
        std::vector<lx::lxsp::SettingsEntry> entries;
        std::vector<lx::lxsp::ModuleRecord> modules;
        port.Read45Entries(address, entries, 0);
        port.ReadModules(address, modules);
        break;
      }
    }
  }
  return 0;
}
