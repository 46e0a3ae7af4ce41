// The commands against the demo site's database (names and error texts) and a fake controller
// port on 127.0.0.1 that answers by request code; a code without a handler gets an error reply.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "Database/testutils/TestSite.h"
#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/Dispatcher.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "QueuingController.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"

namespace lx::cli::testing {

// The program's tokens for `line` typed after "lxroute" (split at blanks).
inline TokenList CommandLineTokens(const std::string& line) {
  TokenList tokens{"lxroute"};
  std::istringstream words(line);
  for (std::string word; words >> word;) tokens.push_back(word);
  return tokens;
}

// Demo-site names the tests use: sources 1 to 31 are SRC01..., 32 is BLACK; destinations 33 to
// 64 are DST01...; virtual levels 1 VIDEO, 2 AUD1, 3 AUD2. Device 100 has a quote in its name.
inline constexpr std::int32_t kFirstDestination = 33;
inline constexpr std::int32_t kQuotedDevice = 100;
inline constexpr const char* kQuotedName = "CAM'A";
inline constexpr std::uint32_t kRefusedStatus = 2;

class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // A fresh command line (as a new run has): no connections, no output yet.
  void NewCommandLine();

  // Every request is answered by `handlers`.
  void Serve(Handlers handlers);

  // What one run of the commands on `line` (tokens split at blanks) did.
  struct Outcome {
    bool dispatched = true;       // no bad option or script file
    bool parsed = true;           // dispatched, and every command's parse step succeeded
    std::vector<bool> succeeded;  // each command's run step, when all parsed
    std::string output;
    std::vector<std::string> parseMessages;
    std::vector<std::string> errors;
  };
  Outcome Run(const std::string& line);

  template <class Msg>
  std::vector<Msg> Sent() {
    std::vector<Msg> out;
    for (const CEECPBuffer& f : server.Received(Msg::kCode)) out.push_back(lx::eecp::Decode<Msg>(f));
    return out;
  }

  std::unique_ptr<lx::demo::testing::TestSite> site;
  FakeEECPServer server;
  std::ostringstream out;
  std::unique_ptr<CLX4000CommandLine> commandLine;
};

}  // namespace lx::cli::testing
