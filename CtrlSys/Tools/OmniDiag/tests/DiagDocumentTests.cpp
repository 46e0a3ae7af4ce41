// The configuration read against a scripted router: the router check, what it shares with the
// views and how each failure is told.
#include <gtest/gtest.h>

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
      if (card.ethernetError) return reply(kErrorReply, {card.ethernetError});
      return reply(197, {131, 0, 1, 10, 0, 0, 7, 255, 255, 255, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    case 79: return reply(207, {16, 0, 2, 0, 0});
    case 68: return reply(196, {17});
    case 71: return reply(199, {1, 1, 1, 3, 0, 0, 1, 0, 200, 0, 1, 0, 1, 0, 1, 0, 200, 0, 1});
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

}  // namespace document_tests
