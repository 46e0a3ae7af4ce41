/*
 * Runs a real protocol client against a fake server on this machine and checks both directions:
 * the path bytes the server received and the file bytes the caller got back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControllerFile.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// The path goes out in Latin-1 whatever its characters; the file's bytes come back untouched.
TEST(ControllerFile, AsksInLatin1AndKeepsTheFilesBytes) {
  // 0xE9 before a zero byte is not valid UTF-8, and the zero would end a C string, so a text
  // conversion on the way would show.
  const std::vector<std::uint8_t> held{'a', 0xE9, 0, '\n'};
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([&](FakeEECPServer& s, const CEECPBuffer& request) {
    if (request.Code() == lx::eecp::kGetFile) s.Reply(request, lx::eecp::GetFileReply{held});
  }));
  CEECPProtocolClient client(kLoopback, server.Port());
  const struct {
    const char* path;  // UTF-8
    std::string wire;
  } cases[] = {
      {"C:\\QUORVEX\\ARDO\\CONFIG\\PLAIN.CFG", "C:\\QUORVEX\\ARDO\\CONFIG\\PLAIN.CFG"},
      {"C:\\QUORVEX\\ARDO\\SALVOS\\R\xC3\xA9GIE.SLV", "C:\\QUORVEX\\ARDO\\SALVOS\\R\xE9GIE.SLV"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(lx::client::GetControllerFile(client, cases[i].path, bytes)) << cases[i].path;
    EXPECT_EQ(bytes, held);
    // Each case sends one request, so the request at i belongs to case i; at() throws if it never
    // came.
    const auto asked = lx::eecp::Decode<lx::eecp::GetFileRequest>(server.Received(lx::eecp::kGetFile).at(i));
    EXPECT_EQ(std::string(asked.bytes.begin(), asked.bytes.end()), cases[i].wire) << cases[i].path;
  }
}

}  // namespace
