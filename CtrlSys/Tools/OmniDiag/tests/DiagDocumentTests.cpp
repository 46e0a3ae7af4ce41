// The configuration read against a scripted router: the router check, what it shares with the
// views and how each failure is told.
#include <gtest/gtest.h>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniDiag/Core/DiagDocument.h"
#include "OmniDiag/tests/DiagRecordingSink.h"
#include "Utilities/Comm/testutils/FakeLxspRouter.h"

namespace document_tests {

using namespace lx::omnidiag;
using lx::testing::FakeLxspRouter;
using lx::testing::LxspReplyTo;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kAck = 4, kErrorReply = 128;

struct Card {
  std::uint8_t makerCheck = kOwnRouterMarker;
  std::uint16_t cardNumber = 374;
  bool versions = true;
  std::uint8_t ethernetError = 0;  // the error number of the Ethernet read, 0 for none
};

FakeLxspRouter::Writes Answer(const Card& card, const std::vector<std::uint8_t>& f) {
  const auto reply = [&](std::uint8_t code, Bytes data) {
    return FakeLxspRouter::Writes{LxspReplyTo(f, code, std::move(data))};
  };
  switch (f[6]) {
    case 21: return reply(kErrorReply, {4});
    case 17:
      if (!card.versions) return reply(kErrorReply, {4});
      return reply(145, {1, 1, 0, 42, 1, 2, 3});
    case 19:
      return reply(147, {static_cast<std::uint8_t>(card.cardNumber >> 8),
                         static_cast<std::uint8_t>(card.cardNumber), 7, 8, 9});
    case 16: return reply(144, {card.makerCheck, 56});
    case 69:
      if (f[7] == 0) return reply(197, {9, 1, 0, 4, 1, 0, 0, 0, 0, 1});
      if (f[7] == 1 || (f[7] == 3 && !card.ethernetError)) return reply(kAck, {});
      if (card.ethernetError) return reply(kErrorReply, {card.ethernetError});
      return reply(197, {131, 0, 1, 10, 0, 0, 7, 255, 255, 255, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    case 79:
      if (f[7] == 17) return reply(kAck, {});
      return reply(207, {16, 0, 2, 0, 0});
    case 68:
    case 71:
      if (f[7] == 1) return reply(kAck, {});
      if (f[6] == 68) return reply(196, {17});
      return reply(199, {1, 1, 1, 3, 0, 0, 1, 0, 200, 0, 1, 0, 1, 0, 1, 0, 200, 0, 1});
    default: return reply(kAck, {});
  }
}

class OmniDiagDocument : public ::testing::Test {
 protected:
  void Open(Card card) {
    m_router = std::make_unique<FakeLxspRouter>(
        [card](const std::vector<std::uint8_t>& f) { return Answer(card, f); });
    ASSERT_TRUE(m_doc.Port().OpenDevice(m_router->Pty().SlavePath(), 1, 115200));
    m_doc.SetViewsChanged([this] { ++m_notified; });
  }
  bool Sent(std::uint8_t code) const {
    for (const auto& frame : m_router->Frames()) {
      if (frame.bytes[6] == code) return true;
    }
    return false;
  }

  RecordingSink m_sink;
  DiagDocument m_doc{m_sink};
  std::unique_ptr<FakeLxspRouter> m_router;
  int m_notified = 0;
};

TEST_F(OmniDiagDocument, ReadAcceptsTheMakersRouterAndSharesItsSettings) {
  Open({});
  ConfigurationRead read;
  ASSERT_TRUE(m_doc.ReadConfiguration(read));
  EXPECT_EQ(m_doc.RouterType(), 56);
  EXPECT_TRUE(m_doc.IsValid());
  EXPECT_EQ(m_doc.Protocol(), 9);
  EXPECT_TRUE(m_doc.IsEthernetCapableCard());
  EXPECT_EQ(m_doc.Card().extra, (std::array<int, 3>{7, 8, 9}));
  ASSERT_EQ(read.versions.size(), 1u);  // the short list, as the full one is unknown
  ASSERT_EQ(read.ethernet.size(), 2u);
  EXPECT_TRUE(read.ethernetSupported);
  EXPECT_EQ(read.expansion.index, 2);
  EXPECT_EQ(read.cardAddress, 17);
  EXPECT_EQ(read.startupMode, 1);
  EXPECT_EQ(m_doc.ScrambleMapMode(), 1);
  EXPECT_EQ(m_doc.Levels()[0].level, 0);
  EXPECT_EQ(m_doc.Levels()[0].inputEnd, 200);
  EXPECT_EQ(m_doc.Levels()[1].level, kEmptyLevel);
  EXPECT_EQ(m_notified, 2);  // the router type and the scramble-map mode
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(OmniDiagDocument, FailuresAreToldAndLeaveTheRouterInvalid) {
  struct Case {
    const char* name;
    Card card;
    bool result;
    std::vector<std::string> texts;  // the document's own texts, after the link's
    bool identitySent;
  };
  const Case cases[] = {
      {"not the maker's", {0x22}, true,
       {"Not an ORZ router. Unable to read the configuration of this router."}, true},
      {"no versions", {kOwnRouterMarker, 374, false}, false,
       {"Error Message Received: \"Unknown command\"", "Unable to read the software versions."},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_sink.messages.clear();
    Open(c.card);
    ConfigurationRead read;
    EXPECT_EQ(m_doc.ReadConfiguration(read), c.result);
    EXPECT_FALSE(m_doc.IsValid());
    std::vector<std::string> texts;
    for (const auto& message : m_sink.messages) texts.push_back(message.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(Sent(16), c.identitySent);
  }
}

TEST_F(OmniDiagDocument, EthernetSettingsTheCardCannotGiveAreMarkedUnsupported) {
  Open({kOwnRouterMarker, 263, true, 1});
  ConfigurationRead read;
  ASSERT_TRUE(m_doc.ReadConfiguration(read));
  EXPECT_FALSE(read.ethernetSupported);
  EXPECT_TRUE(read.expansionSupported);
  ASSERT_EQ(m_sink.messages.size(), 2u);
  EXPECT_EQ(m_sink.messages[1].text,
            "Unable to upload the Ethernet Communication Parameters.\nCommand not supported");

  m_sink.messages.clear();
  Open({kOwnRouterMarker, 529, true, 1});  // not Ethernet-capable: nothing asked
  ASSERT_TRUE(m_doc.ReadConfiguration(read));
  EXPECT_FALSE(m_doc.IsEthernetCapableCard());
  EXPECT_FALSE(Sent(79));
  EXPECT_TRUE(m_sink.messages.empty());
}

// The data of the last frame sent with `code` (and `sub` first, unless it is -1).
std::vector<std::uint8_t> SentData(const FakeLxspRouter& router, std::uint8_t code, int sub = -1) {
  const auto frames = router.Frames();
  for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
    if (frame->bytes[6] == code && (sub < 0 || frame->bytes[7] == sub)) return {frame->bytes.begin() + 7, frame->bytes.end() - 1};
  }
  return {};
}

TEST_F(OmniDiagDocument, WriteSendsTheFormAndStopsWhereTheCardRefuses) {
  Open({kOwnRouterMarker, 374, true, 0});
  ConfigurationRead state;
  ASSERT_TRUE(m_doc.ReadConfiguration(state));  // router type 56, protocol 9
  ConfigurationForm form{1, 0, 33, 1, 0, 3, false, true, true, {10, 0, 0, 9}, {255, 255, 0, 0},
                         false, true, 4};
  m_sink.messages.clear();
  ASSERT_TRUE(m_doc.WriteConfiguration(form, state));
  const Bytes partitions = SentData(*m_router, 71);
  ASSERT_EQ(partitions.size(), 4u + 16 * kLevelRecords);
  EXPECT_EQ(Bytes(partitions.begin(), partitions.begin() + 4), (Bytes{1, 1, 0, 4}));
  EXPECT_EQ(partitions[4 + 8], 0xF3);  // a small matrix's default input is tri-state
  EXPECT_EQ(partitions[4 + 16 + 1], kEmptyLevel);
  EXPECT_EQ(m_doc.ScrambleMapMode(), 0);
  EXPECT_EQ(SentData(*m_router, 68), (Bytes{1, 33}));
  // Port 1 off, port 2 on; the rear port of a small matrix is always 1.
  EXPECT_EQ(SentData(*m_router, 69, 1), (Bytes{1, 9, 1, 0, 3, 3, 9, 1, 0, 3, 1}));
  EXPECT_EQ(SentData(*m_router, 69, 3), (Bytes{3, 0, 1, 10, 0, 0, 9, 255, 255, 0, 0}));
  EXPECT_EQ(SentData(*m_router, 79), (Bytes{17, 1, 4, 0, 0}));
  EXPECT_EQ(state.cardAddress, 33);
  EXPECT_TRUE(m_sink.messages.empty());

  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> address;
    std::uint8_t ethernetError;
    std::string text;
    bool sentAnything;
  };
  const Case cases[] = {
      {"no address", {0, 0, 0, 0}, 0, "Unable to write IP data. IP address is invalid.", false},
      {"broadcast", {255, 255, 255, 255}, 0, "Unable to write IP data. IP address is invalid.",
       false},
      {"Ethernet unknown to the card", {10, 0, 0, 9}, 1,
       "Unable to write Ethernet address information.\n"
       "Ethernet configuration command is not supported.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open({kOwnRouterMarker, 374, true, c.ethernetError});
    ConfigurationRead read;
    ASSERT_TRUE(m_doc.ReadConfiguration(read));
    read.ethernetSupported = true;  // as the card claimed before it refused the write
    const std::size_t before = m_router->Frames().size();
    m_sink.messages.clear();
    form.address = c.address;
    EXPECT_FALSE(m_doc.WriteConfiguration(form, read));
    EXPECT_EQ(m_router->Frames().size() > before, c.sentAnything);
    ASSERT_FALSE(m_sink.messages.empty());
    EXPECT_EQ(m_sink.messages.back().text, c.text);
    EXPECT_EQ(read.ethernetSupported, c.ethernetError == 0);
    const auto frames = m_router->Frames();
    for (std::size_t i = before; i < frames.size(); ++i) EXPECT_NE(frames[i].bytes[6], 79);
  }
}

TEST_F(OmniDiagDocument, WriteIsRefusedWithoutAValidRouter) {
  Open({0x22});
  ConfigurationRead state;
  m_doc.ReadConfiguration(state);
  m_sink.messages.clear();
  const std::size_t before = m_router->Frames().size();
  EXPECT_FALSE(m_doc.WriteConfiguration({}, state));
  EXPECT_EQ(m_router->Frames().size(), before);
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Unable to write. Router configuration is not Valid.");
}

TEST_F(OmniDiagDocument, AskAndResetResetsOnlyOnYes) {
  Open({});
  m_doc.AskAndReset("Reset now?");
  EXPECT_FALSE(Sent(78));
  m_sink.answer = true;
  m_doc.AskAndReset("Reset now?");
  EXPECT_EQ(SentData(*m_router, 78), (Bytes{0}));
  ASSERT_EQ(m_sink.messages.size(), 2u);
  EXPECT_EQ(m_sink.messages[0].icon, MessageIcon::kQuestion);
}

// The router emulator program's card: the configuration read accepts the router type it was
// given, and what the write changes is what the next read brings.
TEST(OmniDiagDocumentOnEmulator, ReadWriteAndReadBack) {
  lx::testing::EmulatorProcess emulator{
      {"--product", "64", "--pty", "0", "1", "64", "1", "64", "1", "1", "1", "4", "1", "2", "4"}};
  ASSERT_TRUE(emulator.WaitForLine("Serial on "));
  std::string path;
  for (const std::string& line : emulator.Lines()) {
    if (line.rfind("Serial on ", 0) == 0) path = line.substr(10);
  }
  RecordingSink sink;
  DiagDocument doc(sink);
  ASSERT_TRUE(doc.Port().OpenDevice(path, 1, 115200));
  ConfigurationRead read;
  ASSERT_TRUE(doc.ReadConfiguration(read));
  EXPECT_EQ(doc.RouterType(), 64);
  EXPECT_EQ(RouterTypeName(doc.RouterType()), "LX7048");
  EXPECT_EQ(ProtocolName(doc.Protocol()), "LX SERIAL");
  EXPECT_EQ(doc.Card().productNumber, 529);
  ASSERT_EQ(read.versions.size(), 2u);
  EXPECT_EQ(VersionEntryText(read.versions[0]), "     Diag:: Ver:1.0.0, Part#:SV0101-010003,Rev:A");
  EXPECT_EQ(doc.Levels()[1].level, 1);
  EXPECT_EQ(doc.Levels()[1].signalType, 4);
  EXPECT_EQ(doc.Levels()[2].level, kEmptyLevel);

  ConfigurationForm form{1, 0, 12, 0, 0, 2, true, true};
  ASSERT_TRUE(doc.WriteConfiguration(form, read));
  EXPECT_TRUE(emulator.WaitForLine("Partitions written, 4 levels"));
  ASSERT_TRUE(doc.ReadConfiguration(read));
  EXPECT_EQ(read.cardAddress, 12);
  EXPECT_EQ(read.serial.baudIndex, 2);
  EXPECT_EQ(read.serial.replyMode, 0);
  EXPECT_EQ(read.serial.rearMode, 1);  // fixed on this router type
  EXPECT_TRUE(read.serial.auxPortEnabled);
  EXPECT_EQ(read.startupMode, 1);
  EXPECT_EQ(doc.Levels()[1].level, 1);
  EXPECT_TRUE(sink.messages.empty());
}

}  // namespace document_tests
