/*
 * Stands up a demo database and a fake controller port, then pushes one typed line through
 * dispatch, parse and execute and records how far it got. SetUp fills the database and installs
 * the refusing handlers before the first command line exists. Run doesn't clear the output, so
 * text from successive runs piles up until NewCommandLine empties it.
 */
#include "CommandFixture.h"

namespace lx::cli::testing {

using namespace lx::eecp;

void CommandFixture::SetUp() {
  std::string skip;
  site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  ASSERT_TRUE(site) << skip;
  auto owner = site->OpenOwner();
  std::string error;
  ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(
                *owner, {{"Device", {{kQuotedDevice, kQuotedName, "Camera A", 1}}}}, &error),
            S_OK)
      << error;
  Serve({});
  NewCommandLine();
}

void CommandFixture::NewCommandLine() {
  // The old command line goes first, so nothing it writes while being destroyed lands in the
  // emptied stream.
  commandLine.reset();
  out.str("");
  // The port is copied into the factory below; 0x7F000001 is 127.0.0.1.
  const std::uint16_t port = server.Port();
  commandLine = std::make_unique<CLX4000CommandLine>(
      out, [port] { return std::make_unique<CEECPProtocolClient>(0x7F000001u, port); },
      [] { return ComPtr<ILxLocalDB6Itf>(MakeComObject<CLxLocalDB>()); });
}

void CommandFixture::Serve(Handlers handlers) {
  server.SetHandler(AckingRegistration([handlers = std::move(handlers)](FakeEECPServer& s, const CEECPBuffer& req) {
    const auto found = handlers.find(req.Code());
    if (found != handlers.end()) {
      found->second(s, req);
    } else {
      s.ErrorReply(req, kRefusedStatus);
    }
  }));
}

CommandFixture::Outcome CommandFixture::Run(const std::string& line) {
  const TokenList tokens = CommandLineTokens(line);
  ParseMessages messages;
  DispatchActions actions{[](const std::string&) { return true; }};
  DispatchResult dispatch = DispatchCommandLine(tokens, *commandLine, messages, actions);
  Outcome outcome;
  outcome.dispatched = !dispatch.failed;
  // A refused dispatch parses nothing, as in a run.
  outcome.parsed = outcome.dispatched;
  for (const auto& processor : dispatch.processors) {
    // ParseArguments stands left of the &&, so a command is parsed even after an earlier one
    // failed and its messages are still collected.
    if (outcome.dispatched) outcome.parsed = processor->ParseArguments() && outcome.parsed;
  }
  // One failed parse keeps the whole line from executing, which leaves succeeded empty.
  if (outcome.parsed) {
    for (const auto& processor : dispatch.processors) outcome.succeeded.push_back(processor->Execute());
  }
  outcome.output = out.str();
  outcome.parseMessages = messages.lines;
  outcome.errors = commandLine->Errors();
  return outcome;
}

}  // namespace lx::cli::testing
