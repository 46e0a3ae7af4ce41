// Feeds arbitrary bytes to the temporary-mnemonics parser and walks what it made.
#include <cstddef>
#include <cstdint>
#include <string>

#include "LxLocalDBObj/LxMnemonicManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CLxMnemonicManager m;
  m.ParseTemporaryMnemonics(std::string(reinterpret_cast<const char*>(data), size));
  std::string name;
  std::int32_t id = 0;
  for (std::int32_t table : {0, 257, 513, 529, 530}) {
    m.GetMnemonic(table, 12, &name);
    m.GetMnemonicByIndex(table, 0, &id, &name);
  }
  CLxMnemonicManager again;
  again.ParseTemporaryMnemonics(m.FormatTemporaryMnemonics());
  return 0;
}
