/*
 * Feeds arbitrary bytes to a blank-removing CXmlParser with four registered names, one of them
 * empty, so that parsing, delivery and the reading of node texts run on each input.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Utilities/Core/XmlParser.h"

namespace {
struct CountingCallback : CXmlNodeCallback {
  void OnXmlNode(const CXmlParseNode& node) override { total += node.GetText().size(); }
  std::size_t total = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CountingCallback callback;
  CXmlParser parser;
  for (const char* name : {"", "a", "b", "m"}) parser.RegisterCallback(&callback, name);
  parser.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
