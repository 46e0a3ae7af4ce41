// The link's texts, the command line and the router tables.
#include <gtest/gtest.h>

#include "OmniDiag/Core/ConfigurationRules.h"
#include "OmniDiag/Core/DiagCommandLine.h"
#include "OmniDiag/Core/DiagResults.h"
#include "OmniDiag/Core/RouterTables.h"
#include "OmniDiag/tests/DiagRecordingSink.h"

namespace {

using namespace lx::omnidiag;

TEST(OmniDiagResults, TextOfEveryLinkResult) {
  const std::pair<int, std::string> cases[] = {
      {0, ""},
      {4, ""},
      {1, "unknown Comm error"},
      {3, "Transmit Failure"},
      {5, "Received message had invalid size."},
      {6, "unknown Comm error"},
      {7, "unknown Comm error"},
      {8, "Error Message Received: \"undefined error\""},
      {12, "Error Message Received: \"Unknown command\""},
      {17, "Error Message Received: \"Command not supported\""},
      {18, "Error Message Received: \"Busy\""},
      {19, "Error Message Received: \"Sequence Error\""},
      {20, "Error Message Received: \"Ascii Error Msg\""},
      {21, "unknown Comm error"},
      {25, "unknown Comm error"},
      {28, "unknown Comm error"},
  };
  for (const auto& [result, text] : cases) EXPECT_EQ(LinkResultText(result), text) << result;
}

TEST(OmniDiagResults, NoReplyShowsNothingOtherFailuresShowOnce) {
  RecordingSink sink;
  EXPECT_TRUE(ReportCommResult(sink, 0));
  EXPECT_FALSE(ReportCommResult(sink, 4));
  EXPECT_FALSE(ReportCommResult(sink, 3, false));
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_FALSE(ReportCommResult(sink, 3));
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].caption, "OmniDiag");
  EXPECT_EQ(sink.messages[0].icon, MessageIcon::kExclamation);
}

TEST(OmniDiagResults, InternalErrorNamesThePlaceWithinTheBoxLimit) {
  RecordingSink sink;
  ReportInternalError(sink, "ConfigureFrame - NULL pointer");
  ReportInternalError(sink, std::string(300, 'x'));
  ASSERT_EQ(sink.messages.size(), 2u);
  EXPECT_EQ(sink.messages[0].caption, "OmniDiag");
  EXPECT_EQ(sink.messages[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(sink.messages[0].text, "Internal SW ERROR\n\nConfigureFrame - NULL pointer");
  EXPECT_EQ(sink.messages[1].text, "Internal SW ERROR\n\n" + std::string(231, 'x'));
}

TEST(OmniDiagCommandLine, FirstListedPortAndRateWin) {
  struct Case {
    std::vector<std::string> args;
    int port;
    std::uint32_t baud;
    std::string device;
  };
  const Case cases[] = {
      {{}, 1, 9600, "/dev/ttyS0"},
      {{"COM3", "COM2"}, 2, 9600, "/dev/ttyS1"},
      {{"COM4", "b57600", "b19200"}, 4, 19200, "/dev/ttyS3"},
      {{"b115200"}, 1, 115200, "/dev/ttyS0"},
      {{"com2", "B38400"}, 1, 9600, "/dev/ttyS0"},  // the search is case-sensitive
      {{"COM5"}, 1, 9600, "/dev/ttyS0"},
      {{"/dev/pts/7", "b38400"}, 1, 38400, "/dev/pts/7"},
  };
  for (const Case& c : cases) {
    const DiagConnection connection = ParseDiagCommandLine(c.args);
    EXPECT_EQ(connection.port, c.port);
    EXPECT_EQ(connection.baud, c.baud);
    EXPECT_EQ(connection.devicePath, c.device);
  }
}

TEST(OmniDiagRouterTables, NamesSizesAndTriStates) {
  EXPECT_EQ(RouterTypeName(56), "LX7192");
  EXPECT_EQ(RouterTypeName(90), "LX4000");
  EXPECT_EQ(RouterTypeName(76), "unknown");
  EXPECT_EQ(RouterSizeOf(12), (RouterSize{2048, 512, 6, 2}));
  EXPECT_EQ(RouterSizeOf(55), RouterSize{});
  EXPECT_TRUE(IsSmallMatrix(28));
  EXPECT_FALSE(IsSmallMatrix(8));
  const std::tuple<int, int, bool> triStates[] = {
      {8, 0xF3F3, true}, {8, 255, true},   {28, 256, true},    {56, 65535, true},
      {56, 255, false},  {28, 65535, false}, {64, 0xF3F3, false}, {8, 1, false}};
  for (const auto& [type, source, tri] : triStates) {
    EXPECT_EQ(IsTriStateSource(type, source), tri) << type << " " << source;
  }
  EXPECT_EQ(ProtocolName(0), "RBP");
  EXPECT_EQ(ProtocolName(10), "ZMX2400");
  EXPECT_EQ(ProtocolName(11), "unknown");
  EXPECT_EQ(SignalTypeName(127), "SD Digital Video");
  EXPECT_EQ(SignalTypeName(9), "unknown");
  EXPECT_EQ(ComponentName(2, 0), "Comm Boot");
  EXPECT_EQ(ComponentName(2, 1), "Comm Appl");
  EXPECT_EQ(ComponentName(17, 0), "PLD1");
  EXPECT_EQ(ComponentName(3, 0), "");
}

TEST(OmniDiagConfigurationRules, SignalTypesByRouterAndCard) {
  struct Case {
    int routerType;
    bool ethernetCard;
    std::vector<int> types;
  } const cases[] = {
      {28, false, {3, 5}},         {56, true, {3, 5, 8}},   {64, false, {1, 2}},
      {12, false, {1, 2, 4}},      {69, false, {4, 6, 127}}, {99, true, {1, 2, 4, 7}},
      {8, false, {1, 2}},          {255, false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SignalTypesFor(c.routerType, c.ethernetCard), c.types) << c.routerType;
  }
  EXPECT_EQ(SignalTypeLabel(3, true), "Data Reverse");
  EXPECT_EQ(SignalTypeLabel(3, false), "RS422/RS232 Data");
}

TEST(OmniDiagConfigurationRules, WhatEachProtocolShows) {
  const ProtocolCapabilities zmx = CapabilitiesFor(10);
  EXPECT_EQ(zmx.levelRows, 1);
  EXPECT_FALSE(zmx.levelValuesEditable || zmx.startupEditable || zmx.baudShown ||
               zmx.scrambleEditable);
  EXPECT_TRUE(CapabilitiesFor(9).port1Shown && CapabilitiesFor(9).port2Shown);
  EXPECT_FALSE(CapabilitiesFor(5).scrambleEditable);
  EXPECT_FALSE(CapabilitiesFor(3).baudShown || CapabilitiesFor(3).replyModeShown);
  const ProtocolCapabilities unknown = CapabilitiesFor(42);
  EXPECT_TRUE(unknown.baudShown && !unknown.replyModeShown && unknown.levelRows == 4);
}

}  // namespace
