// A script file's text becomes tokens, every command the tokens name reads its options (the
// dispatch) and parses its arguments, without a system behind it (names then fail their
// look-up).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/Dispatcher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::cli;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> tokens;
  if (!ReadScriptTokens(in, kMaxScriptBytes, tokens)) return 0;
  tokens.insert(tokens.begin(), "lxroute");
  std::ostringstream out;
  CLX4000CommandLine commandLine(out, [] { return std::unique_ptr<CEECPProtocolClient>(); },
                                 [] { return ComPtr<ILxLocalDB6Itf>(); });
  ParseMessages messages;
  // Script options are left out: the fuzzer reads no files.
  DispatchActions actions{[](const std::string&) { return true; }};
  for (std::string& t : tokens) {
    if (UpperAscii(t) == "--F:") t = "-";
  }
  DispatchResult result = DispatchCommandLine(tokens, commandLine, messages, actions);
  for (const auto& processor : result.processors) {
    processor->ParseArguments();
    processor->GetArgumentText();
  }
  return 0;
}
