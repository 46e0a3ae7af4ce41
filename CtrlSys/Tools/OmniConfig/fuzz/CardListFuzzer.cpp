// The card list file's reader on any text: every card it gives comes from a line that holds a
// TAB, every line it leaves out is named by its number, and what it gives is written back and
// read again to the same cards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OmniConfig/Core/ControlCardList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::omniconfig;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const CardListText read = ParseCardListText(text);
  std::size_t tabs = 0;
  for (char c : text) tabs += c == '\t';
  if (read.cards.size() > tabs) std::abort();
  for (const std::string& fault : read.faults) {
    if (fault.rfind("line ", 0) != 0) std::abort();
  }
  // Names without line ends survive a round trip.
  for (const ControlCard& card : read.cards) {
    if (card.name.find_first_of("\r\n") != std::string::npos) return 0;
  }
  if (ParseCardListText(CardListFileText(read.cards)).cards != read.cards) std::abort();
  return 0;
}
