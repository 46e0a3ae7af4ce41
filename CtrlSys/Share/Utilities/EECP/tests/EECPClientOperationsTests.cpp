// The client's table, file and status operations and its default controller directory, against
// the fake controller port.
#include <gtest/gtest.h>

#include <linux/capability.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/testutils/ProcessCapabilities.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"
#include "Utilities/Core/testutils/WaitUntil.h"

using namespace lx::eecp;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

const std::string kCamera = "Cam\xC3\xA9ra";  // non-ASCII travels as UTF-8

// Plays the controller for the name tables. Replies are computed from the request, so the test can
// tell whether the client sent the right fields; codes without a case get no reply here.
void ServeTables(FakeEECPServer& s, const CEECPBuffer& req) {
  switch (req.Code()) {
    case kGetMnemonics: {
      // `start` is the last ID already delivered: start 0 with a maximum of 100 yields 1 to 100,
      // and start 100 yields 101 to 103.
      auto ask = Decode<GetMnemonicsRequest>(req);
      MnemonicsReply page;
      // 103 names of the asked kind: a full page, then a short one.
      for (Word32 id = ask.start + 1; id <= std::min<Word32>(103, ask.start + ask.maxCount); ++id)
        page.entries.push_back({ask.kind, id, (ask.kind == 0 ? "D" : "L") + std::to_string(id)});
      s.Reply(req, page);
      return;
    }
    case kFindMnemonicsEx: {
      // Knows IDs 1 and 3 only; unknown IDs are left out.
      MnemonicsExReply reply{{Decode<FindMnemonicsExRequest>(req).head[0]}, {}};
      // The reply is shorter than the request when an ID is unknown, so position in the list says
      // nothing about which name belongs to which ID.
      for (Word32 id : Decode<FindMnemonicsExRequest>(req).items)
        if (id == 1 || id == 3) reply.items.push_back({id, id == 1 ? "One" : kCamera});
      s.Reply(req, reply);
      return;
    }
    case kGetMnemonicsForPortEx: {
      // Finds nothing on port 11.
      auto ask = Decode<GetMnemonicsForPortExRequest>(req);
      MnemonicsForPortExReply reply{ask.head, {}};
      // Each answer repeats its query's level, port and direction, which is what it can be matched
      // by. The device ID is 90 plus the port, so port 10 gives device 100.
      for (const PortQuery& q : ask.items)
        if (q.port != 11) reply.items.push_back({q.physLevel, q.port, q.direction, 90 + q.port, "VTR"});
      s.Reply(req, reply);
      return;
    }
    case kPutMnemonicsEx:
      s.Reply(req, PutMnemonicsExReply{{0}, {0}});
      return;
  }
}

// Checks that tables are fetched page by page, and that answers leaving out some of the asked
// items still land on the right entries.
TEST(EECPClientOperations, MnemonicTablesPageAndMatchNamesByIdAndPort) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration(ServeTables));
  CEECPProtocolClient client(kLoopback, server.Port());

  std::map<std::int32_t, std::string> devices, levels;
  EXPECT_EQ(client.GetDeviceMnemonics(devices), sLxSuccess);
  EXPECT_EQ(client.GetLevelMnemonics(levels), sLxSuccess);
  EXPECT_EQ(devices.size(), 103u);
  // "D101" is padded to eight units on the wire, and Reader::ShortName strips no spaces.
  EXPECT_EQ(devices[101], "D101    ");  // short names keep the server's padding
  EXPECT_EQ(levels[7], "L7      ");
  auto pages = server.Received(kGetMnemonics);
  // Two requests for each of the two tables: the page of three names ends the fetch without a
  // third request.
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(Decode<GetMnemonicsRequest>(pages[1]).start, 100u);
  EXPECT_EQ(Decode<GetMnemonicsRequest>(pages[1]).wide, 1u);

  // ID 99 is unknown: its entry keeps its name, and ID 3's name does not slide onto it.
  std::vector<EECPNamedID> found{{1, ""}, {99, "kept"}, {3, ""}};
  EXPECT_EQ(client.FindMnemonicsEx(5, found), sLxSuccess);
  EXPECT_EQ(found[0].name, "One");
  EXPECT_EQ(found[1].name, "kept");
  EXPECT_EQ(found[2].name, kCamera);

  // The middle entry starts with device ID 7 although its port will not be found, so a stale ID
  // left in place would show up below.
  std::vector<EECPPortDeviceEx> ports{{4, 10, ddLxDestination, 0}, {4, 11, ddLxSource, 7},
                                      {4, 12, ddLxSource, 0}};
  std::vector<std::string> names;
  EXPECT_EQ(client.GetMnemonicsForPortEx(5, ports, names), sLxSuccess);
  // A port without an answer still takes a slot, filled with eight asterisks, which keeps the
  // names parallel to the ports.
  EXPECT_EQ(names, (std::vector<std::string>{"VTR", "********", "VTR"}));
  EXPECT_EQ(ports[0].lDevID, 100);
  EXPECT_EQ(ports[1].lDevID, 0);
  EXPECT_EQ(ports[2].lDevID, 102);
  auto asked = Decode<GetMnemonicsForPortExRequest>(server.Received(kGetMnemonicsForPortEx).at(0));
  EXPECT_EQ(asked.items[0].direction, 0u);  // destination 0, source 1
  EXPECT_EQ(asked.items[1].direction, 1u);

  client.PutMnemonicsEx(513, {});  // nothing to send
  client.PutMnemonicsEx(513, {{2, kCamera}});
  auto puts = server.Received(kPutMnemonicsEx);
  // One frame for two calls: the empty list above sent nothing.
  ASSERT_EQ(puts.size(), 1u);
  auto put = Decode<PutMnemonicsExRequest>(puts[0]);
  EXPECT_EQ(put.head[0], 513u);
  ASSERT_EQ(put.items.size(), 1u);
  EXPECT_EQ(put.items[0].name, kCamera);
}

// Serves fixed answers whose last words include status codes, so the tests also cover their
// translation: 12 becomes sLxDstLocked, 22 sLxTLSuccess and 23 sLxUnknownPortStatus.
void ServeQueries(FakeEECPServer& s, const CEECPBuffer& req) {
  switch (req.Code()) {
    case kGetPreset:
      s.Reply(req, GetPresetReply{{}, {{1, 2, 0}, {3, 4, 22}}});
      return;
    case kDeviceSimpleStatus: {
      // One entry per virtual level of the asked device; none for a device it does not know (99).
      Word32 dev = Decode<DeviceSimpleStatusRequest>(req).items.at(0).device;
      if (dev == 99) s.Reply(req, DevXPTStatusReply{});
      else s.Reply(req, DevXPTStatusReply{{}, {{dev, 1, 30, 1, 0}, {dev, 2, 30, 2, 12}, {dev, 3, 0, 0, 23}}});
      return;
    }
    case kGetContentsForCategory:
      s.Reply(req, GetContentsForCategoryReply{{}, {{7, {{1, "VTR"}, {2, kCamera}}}, {8, {}}}});
      return;
    case kGetPhysLevelDims:
      s.Reply(req, GetPhysLevelDimsReply{{}, {{3, 0, 1, 64, 1, 32}}});
      return;
    case kGetFile:
      // The zero byte in the middle shows whether file contents are handled by length or cut off
      // like a C string.
      s.Reply(req, GetFileReply{{'a', 'b', 0, 'c'}});
      return;
    case kSystemStatus:
      s.Reply(req, SystemStatusReply{std::vector<std::uint8_t>(32, 0xAB)});
      return;
  }
}

// Runs one query of each kind and compares both the caller's results and, where order or constants
// matter, the request as the server received it.
TEST(EECPClientOperations, QueriesFillTheirResults) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration(ServeQueries));
  CEECPProtocolClient client(kLoopback, server.Port());

  std::vector<EECPPresetPair> pairs;
  EXPECT_EQ(client.GetPreset(10, 20, pairs), sLxSuccess);
  auto preset = Decode<GetPresetRequest>(server.Received(kGetPreset).at(0));
  EXPECT_EQ(preset.words, (std::array<Word32, 2>{20, 10}));  // the second device goes first
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1].lFirstLevel, 3);
  EXPECT_EQ(pairs[1].eStatus, sLxTLSuccess);

  // The vector is request and result in one: a single entry goes in and the three entries of the
  // reply replace it.
  std::vector<EECPSimpleStatus> status{{55, true}};
  EXPECT_TRUE(client.DeviceSimpleStatus(status));
  ASSERT_EQ(status.size(), 3u);
  EXPECT_EQ(status[1].lDevID, 55);
  EXPECT_EQ(status[1].lVLID, 2);
  EXPECT_EQ(status[1].lSrcDevID, 30);
  EXPECT_EQ(status[1].eStatus, sLxDstLocked);
  EXPECT_EQ(status[2].eStatus, sLxUnknownPortStatus);
  std::vector<EECPSimpleStatus> unknown{{99, true}};
  EXPECT_TRUE(client.DeviceSimpleStatus(unknown));
  EXPECT_TRUE(unknown.empty()) << "the request's own entry was left in place as if answered";

  std::map<std::int32_t, std::vector<EECPNamedID>> contents;
  EXPECT_EQ(client.GetContentsForCategory(2, {7, 8}, contents), sLxSuccess);
  // This has to come before the lookups below, since operator[] would itself add a missing
  // category 8 and make its list look empty.
  ASSERT_EQ(contents.size(), 2u);
  ASSERT_EQ(contents[7].size(), 2u);
  EXPECT_EQ(contents[7][1].name, kCamera);
  EXPECT_TRUE(contents[8].empty());

  std::vector<EECPPhysLevelDims> dims;
  EXPECT_EQ(client.GetPhysLevelDims(dims), sLxSuccess);
  ASSERT_EQ(dims.size(), 1u);
  EXPECT_EQ(dims[0].lLastInput, 64);
  EXPECT_EQ(dims[0].lLastOutput, 32);

  std::ostringstream file;
  EXPECT_TRUE(client.GetFile("C:\\QUORVEX\\ARDO\\x.dat", file));
  // The explicit length 4 is needed because a string built from the bare literal would end at the
  // zero, as "ab".
  EXPECT_EQ(file.str(), std::string("ab\0c", 4));

  // 20 bytes of reply head and 32 of sections: 13 words, ten to a line.
  std::ostringstream debug;
  client.GetSystemStatus(debug);
  const std::string dump = debug.str();
  // rfind from position 0 is a prefix test; 0000000E is the protocol ID 14, the first word of the
  // frame.
  EXPECT_EQ(dump.rfind("Message: \n0000000E ", 0), 0u) << dump;
  // One line break ends the heading, one the ten-word line and one the last three words.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 3);
  EXPECT_NE(dump.find("\nABABABAB ABABABAB ABABABAB\n"), std::string::npos) << dump;
  auto asked = Decode<SystemStatusRequest>(server.Received(kSystemStatus).at(0));
  EXPECT_EQ(asked.words, (std::array<Word32, 2>{1, 0xFFFF}));
}

// Covers two bad replies: one that answers a different request, and one whose body cannot be
// decoded. Neither may leave results that look like success.
TEST(EECPClientOperations, MalformedOrStaleRepliesCountAsNoAnswer) {
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([](FakeEECPServer& s, const CEECPBuffer& req) {
    if (req.Code() == kDeviceSimpleTake) {
      // Only an error reply to an earlier request: it must not pass for this one's answer.
      CEECPBuffer stale;
      // The sequence number is one below the request's, which is all that marks this reply as
      // belonging to another request. Were it accepted, its status 12 would surface as
      // sLxDstLocked.
      stale.StartReply(req.Sequence() - 1, kErrorReply, 77);
      stale.AppendStatus(12);
      s.Send(stale);
      return;
    }
    // A status list that announces more statuses than the frame holds.
    CEECPBuffer reply;
    reply.StartReply(req, ReplyCode(req.Code()), 78);
    std::vector<std::uint8_t> count(4);
    // No statuses follow the count, so 1000 exceeds what the frame holds and decoding it must fail
    // instead of allocating for it.
    PutWord(count.data(), 1000);
    reply.Append(count);
    s.Send(reply);
  }));
  CEECPProtocolClient client(kLoopback, server.Port());
  std::vector<LxStatus> statuses;
  // Starts as success so that a call that never writes it fails the check below.
  LxStatus overall = sLxSuccess;
  std::vector<LxDevTakeData2> takes(2, LxDevTakeData2{1, 2, 1, tmLxAutomatic, {}});
  // The call itself still returns S_OK; the failure is reported through the overall status and one
  // status for each of the two takes.
  EXPECT_EQ(client.TakeByMode(5, 100, lxbTrue, takes, &statuses, &overall), S_OK);
  EXPECT_EQ(overall, sLxUnknownSWError);
  EXPECT_EQ(statuses, std::vector<LxStatus>(2, sLxUnknownSWError));
  std::vector<EECPPresetPair> pairs;
  EXPECT_EQ(client.GetPreset(1, 2, pairs), sLxFailed);
  EXPECT_EQ(client.DeviceSimpleTake(1, tmLxAutomatic, {}, 100, 200), sLxCommReadWriteError);
}

// The registry's controller-1 settings in order of precedence; only the right one leads to the
// fake controller on 127.0.0.1 (nothing listens on 127.0.0.3).
TEST(EECPClientOperations, DefaultDirectoryReadsTheRegistryResolvesAndPings) {
  struct Case { const char* controller1Ip; const char* primaryIp; const char* primaryName; };
  // Each row moves the working address one setting down. In the first, Controller1IP must win over
  // two dead addresses; empty strings then make the client fall through to PrimaryHostIP and at
  // last to a name it has to resolve.
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.3", "127.0.0.3"},
      {"", "127.0.0.1", "127.0.0.3"},
      {"", "", "localhost"},
  };
  // On a host that lets no group ping, an echo that is not permitted tells nothing: the client
  // connects all the same.
  const lx::testing::WithoutEffectiveCapability asTheSystemsPrograms(CAP_NET_RAW);
  for (const Case& c : cases) {
    // Created anew for each case, before the client that reads it, so that settings from one row
    // cannot leak into the next.
    lx::testing::TempRegistry registry;
    lx::RegistryKey key = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    key.WriteString("Controller1IP", c.controller1Ip);
    key.WriteString("PrimaryHostIP", c.primaryIp);
    key.WriteString("PrimaryHostName", c.primaryName);
    FakeEECPServer server;
    server.SetHandler(AckingRegistration([](FakeEECPServer&, const CEECPBuffer&) {}));
    CEECPProtocolClient client(DefaultControllerDirectory(), true, false, nullptr, nullptr,
                               server.Port());
    EXPECT_TRUE(client.IsConnected()) << c.controller1Ip << "|" << c.primaryIp << "|" << c.primaryName;
    // The registration may reach the server after the constructor has returned, so it is waited
    // for before being counted.
    lx::testing::WaitUntil([&] { return !server.Received(kRegisterForDBChanges).empty(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // and no second one
    EXPECT_EQ(server.Received(kRegisterForDBChanges).size(), 1u);
  }
}

}  // namespace
