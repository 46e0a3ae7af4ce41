// The document's reads of the frame's health and of the card's logs, against the emulator and
// a scripted card that misbehaves.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/Core/CardLogs.h"
#include "OmniConfig/Core/RouterConfigDoc.h"
#include "OmniConfig/Core/SystemStatus.h"
#include "OmniConfig/tests/RecordingSink.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"

namespace {

using namespace lx::omniconfig;
using lx::testing::LxepReply;
using lx::testing::LxepRequest;
using Writes = lx::testing::FakeLxepServer::Writes;

// Reads system status and logs through one RouterConfigDoc that the tests point at different
// cards. Point or OpenSerial comes before a read, and SetEthernetMode(false) moves the reads to
// the serial line. The emulator supplies well-formed replies and the scripted LXEP server the
// short, unfinished or absent ones. The sink's messages add up over a test, so its later counts
// include the earlier failures.
class CardReads : public ::testing::Test {
 protected:
  // The last argument 0 keeps a value already set in the environment.
  void SetUp() override { setenv("LX_PING_ALWAYS_ANSWERS", "1", 0); }
  void Point(std::uint16_t port) { m_doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), port); }

  RecordingSink m_sink;
  RecordingBusy m_busy;
  RouterConfigDoc m_doc{m_sink, m_busy, "OmniConfig"};
};

// One status read also fills the document's product and control card, with no identity request
// before it.
TEST_F(CardReads, StatusCarriesTheIdentityAndAShortReplyIsRefused) {
  lx::testing::EmulatorProcess emulator{{"--product", "99", "1", "1", "16", "1", "16", "0"}};
  Point(emulator.Port());
  SystemStatus status;
  ASSERT_TRUE(m_doc.ReadSystemStatus(status));
  EXPECT_EQ(m_doc.ProductId(), 99u);
  EXPECT_EQ(m_doc.Identity().controlCardType, 529u);
  EXPECT_TRUE(status.thisHealthOk);
  EXPECT_EQ(status.powerSupplies.size(), 2u);

  // A card whose status announces more alarms than it carries.
  lx::testing::FakeLxepServer card([](const LxepRequest& r) -> Writes {
    // The 9 is the alarm count, the first of the six counts that end this reply. Nine alarms would
    // need eighteen more words and none follow.
    return {LxepReply(0x80005000u, r.sequence, {2, 64, 1, 529, 0, 0, 1, 1, 1, 1, 7, 9, 0, 0, 0, 0, 0})};
  });
  Point(card.Port());
  EXPECT_FALSE(m_doc.ReadSystemStatus(status));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  m_doc.SetEthernetMode(false);
  EXPECT_FALSE(m_doc.ReadSystemStatus(status));  // a serial line not open fails, and says so
  EXPECT_EQ(m_sink.messages.size(), 2u);
}

TEST_F(CardReads, StatusOverTheSerialLineFollowsAFault) {
  lx::testing::EmulatorProcess emulator{{"--pty", "--product", "64", "1", "1", "16", "1", "16", "0"}};
  ASSERT_TRUE(emulator.WaitForLine("Serial on "));
  std::string path;
  for (const std::string& line : emulator.Lines()) {
    // 10 is the length of "Serial on ", so the rest of the line is the path.
    if (line.rfind("Serial on ", 0) == 0) path = line.substr(10);
  }
  ASSERT_TRUE(m_doc.OpenSerial(path, 115200));
  m_doc.SetEthernetMode(false);
  ASSERT_TRUE(m_doc.ReadControlCardType());
  SystemStatus status;
  ASSERT_TRUE(m_doc.ReadSystemStatus(status));
  EXPECT_TRUE(status.thisHealthOk);
  EXPECT_EQ(status.card.frameId, 1u);
  EXPECT_EQ(status.fans, (std::vector<std::uint32_t>{1, 1}));
  EXPECT_EQ(StatusTextsFor(status, 64, true, true).powerSupplies,
            (std::vector<std::string>{"PS1 :  Present, Temp :  ok", "PS2 :  Present, Temp :  ok"}));
  // The same status object is read into again, so the healthy values must be replaced. The fault
  // turns supply 2 to missing (2) and alarm 3 on.
  ASSERT_TRUE(emulator.SetFault(true));
  ASSERT_TRUE(m_doc.ReadSystemStatus(status));
  EXPECT_FALSE(status.thisHealthOk);
  EXPECT_EQ(status.powerSupplies[1].first, 2u);
  EXPECT_EQ(status.alarms[2], (std::pair<std::uint32_t, std::uint32_t>{3, 1}));
  EXPECT_TRUE(m_sink.messages.empty());
}

// A text reply: a length, encoding 0 (bytes), the log, whether more parts follow, the count.
Writes LogPart(const LxepRequest& r, const std::string& text, bool more) {
  std::vector<std::uint32_t> fields{0, 0, r.body.at(0), more ? 1u : 0u, static_cast<std::uint32_t>(text.size())};
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Packs four characters to a word, the first in the top byte, and pads with zeros: "boot\n"
      // becomes 0x626F6F74 and 0x0A000000. The length 5 sent before them tells text from padding.
      // The cast to uint8_t keeps characters above 0x7F from spreading sign bits over the word.
      word |= std::uint32_t{i + k < text.size() ? static_cast<std::uint8_t>(text[i + k]) : 0u} << (24 - 8 * k);
    }
    fields.push_back(word);
  }
  return {LxepReply(0x80000704u, r.sequence, fields)};
}

TEST_F(CardReads, ALogWhoseLastPartIsFollowedBySilenceIsKeptAndASilentCardFails) {
  lx::testing::FakeLxepServer card([](const LxepRequest& r) -> Writes {
    if (r.code != 0x0704) return {};
    // Log 1 says more would follow, then nothing does; log 2 never answers.
    return r.body.at(0) == kStartupLog ? LogPart(r, "boot\n", true) : Writes{};
  });
  Point(card.Port());
  constexpr std::uint32_t kShortTimeoutMs = 300;
  std::string text;
  // The parts that did arrive are worth keeping, so the missing last part is no failure once the
  // time-out has run.
  ASSERT_TRUE(m_doc.ReadLog(kStartupLog, text, kShortTimeoutMs));
  EXPECT_EQ(text, "boot\n");
  const auto start = std::chrono::steady_clock::now();
  // A marker: a failed read must leave the caller's text untouched.
  text = "kept";
  EXPECT_FALSE(m_doc.ReadLog(kRunningLog, text, kShortTimeoutMs));
  EXPECT_EQ(text, "kept");
  // Allows four time-outs and half a second, 1700 ms in all, so a few retries pass and an endless
  // wait does not.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4 * kShortTimeoutMs + 500));
  EXPECT_TRUE(m_sink.messages.empty());  // the view says what it could not read
}

}  // namespace
