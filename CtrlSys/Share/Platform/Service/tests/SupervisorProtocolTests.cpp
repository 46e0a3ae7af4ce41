/*
 * Pins the lines that the supervisor and its clients exchange, as literal text. Requests are
 * parsed and formatted back to the same line; replies are parsed from literals, and the functions
 * that build them are compared with literals too. The parsers take a line without its newline,
 * while the formatters append one.
 */
#include "Platform/Service/SupervisorProtocol.h"

#include <gtest/gtest.h>

namespace lx {
namespace {

// Stray blanks, a carriage return and a capital in the verb are refused, not tidied up. The verb
// and service of invalid rows are placeholders that the loop skips before comparing.
TEST(SupervisorProtocol, RequestIsAVerbOneSpaceAndAServiceName) {
  const struct {
    const char* line;
    bool valid;
    SupervisorVerb verb;
    const char* service;
  } cases[] = {
      {"start LxAgent", true, SupervisorVerb::kStart, "LxAgent"},
      {"stop LxMasterCO", true, SupervisorVerb::kStop, "LxMasterCO"},
      {"restart LXDB", true, SupervisorVerb::kRestart, "LXDB"},
      {"status Lx_a-b.c", true, SupervisorVerb::kStatus, "Lx_a-b.c"},
      {"start", false, {}, ""},
      {"start ", false, {}, ""},
      {"start  LxAgent", false, {}, ""},
      {"start LxAgent ", false, {}, ""},
      {"Start LxAgent", false, {}, ""},
      {"kill LxAgent", false, {}, ""},
      {"start ../LxAgent", false, {}, ""},
      {"start .hidden", false, {}, ""},
      {"start Lx\tAgent", false, {}, ""},
      {"start LxAgent\r", false, {}, ""},
      {"", false, {}, ""},
  };
  for (const auto& c : cases) {
    const auto request = ParseSupervisorRequest(c.line);
    // ASSERT, since the lines below use the request and the row's expected values as a matching
    // pair.
    ASSERT_EQ(request.has_value(), c.valid) << c.line;
    if (!request) continue;
    EXPECT_EQ(request->verb, c.verb) << c.line;
    EXPECT_EQ(request->service, c.service);
    EXPECT_EQ(FormatSupervisorRequest(*request), std::string(c.line) + "\n");
  }
}

TEST(SupervisorProtocol, RepliesReadBackAsWritten) {
  const auto ok = ParseSupervisorReply("OK");
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->ok && !ok->stopped && !ok->runningPid);
  const auto running = ParseSupervisorReply("OK running 4711");
  ASSERT_TRUE(running);
  EXPECT_EQ(running->runningPid, 4711);
  const auto stopped = ParseSupervisorReply("OK stopped");
  ASSERT_TRUE(stopped && stopped->stopped);
  const auto error = ParseSupervisorReply("ERROR unknown service LxNothing");
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->ok);
  EXPECT_EQ(error->error, "unknown service LxNothing");
  // A pid must be a whole positive number, and an ERROR without a reason is no reply.
  for (const char* line : {"", "OK running", "OK running 0", "OK running -1", "OK running 12x", "OK stopped ", "ERROR",
                           "ERROR ", "ok", "FINE"}) {
    EXPECT_FALSE(ParseSupervisorReply(line)) << line;
  }
  EXPECT_EQ(SupervisorRunningLine(4711), "OK running 4711\n");
  // Each line break inside the reason becomes a space, so the final "\r" shows as the blank before
  // the newline.
  EXPECT_EQ(SupervisorErrorLine("two\nlines\r"), "ERROR two lines \n") << "one line whatever the reason holds";
  // The limit covers the whole line, prefix included, so a reason that is too long is cut to fit.
  EXPECT_EQ(SupervisorErrorLine(std::string(2000, 'x')).size(), kMaxSupervisorLine);
  EXPECT_EQ(SupervisorSocketPath("/var/run/lx"), "/var/run/lx/LxSupervisor.sock");
}

}  // namespace
}  // namespace lx
