// Image transfer into the card: FTP into a real FTP server as the card's "RAM0:", then the
// file command to the emulator program, which looks for the file there.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/Core/RouterConfigDoc.h"
#include "OmniConfig/tests/FtpServerProcess.h"
#include "OmniConfig/tests/RecordingSink.h"

namespace {

using namespace lx::omniconfig;
using lx::omniconfig::testing::FtpServerProcess;
using lx::testing::EmulatorProcess;
namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ImageTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    fs::create_directories(m_ram0);
    m_doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), m_emulator.Port());
    std::ofstream image(m_image);
    for (int i = 0; i < 4000; ++i) image << "S315000" << i << "0000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n";
  }
  void TearDown() override { fs::remove_all(m_root); }

  FtpTarget Ftp() const { return {"", m_ftp.Port(), "", ""}; }

  fs::path m_root = fs::temp_directory_path() / ("omniconfig-ftp-" + std::to_string(::getpid()));
  fs::path m_ram0 = m_root / kCardImageFolder;
  fs::path m_image = m_root / "router-app.mx";
  FtpServerProcess m_ftp{(fs::create_directories(m_root), m_root.string())};
  EmulatorProcess m_emulator{{"--ram0", m_ram0.string(), "1", "1", "16", "1", "16", "0"}};
  RecordingSink m_sink;
  RecordingBusy m_busy;
  RouterConfigDoc m_doc{m_sink, m_busy, "OmniConfig"};
  std::vector<std::pair<std::string, int>> m_steps;
  TransferStep m_step = [this](const std::string& text, int at) { m_steps.emplace_back(text, at); };
};

// The image goes as text (FTP type A), its lines in the network's form; this server stores
// them back in its own.
TEST_F(ImageTransfer, TheImageTravelsAsText) {
  const fs::path log = m_root / "ftp-commands.log";
  FtpServerProcess logged(m_root.string(), log.string());
  ASSERT_TRUE(m_doc.TransferImage(m_image.string(), 17, {"", logged.Port(), "", ""}, {}, m_step));
  EXPECT_EQ(Contents(m_ram0 / "router-app.mx"), Contents(m_image));
  EXPECT_NE(Contents(log).find("] TYPE A 200"), std::string::npos) << Contents(log);
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(ImageTransfer, TheFileGoesToRam0AndTheCardWritesIt) {
  std::uint64_t lastSent = 0, lastTotal = 0;
  const auto progress = [&](std::uint64_t sent, std::uint64_t total) {
    EXPECT_GE(sent, lastSent);
    lastSent = sent;
    lastTotal = total;
    return true;
  };
  ASSERT_TRUE(m_doc.TransferImage(m_image.string(), 17, Ftp(), progress, m_step));
  EXPECT_EQ(Contents(m_ram0 / "router-app.mx"), Contents(m_image));
  EXPECT_EQ(lastTotal, fs::file_size(m_image));
  EXPECT_EQ(lastSent, lastTotal);
  EXPECT_TRUE(m_emulator.WaitForLine("Writing router-app.mx to PLD1"));
  EXPECT_EQ(m_steps, (std::vector<std::pair<std::string, int>>{
                         {"PLD1: Transferring file via ftp.", 0},
                         {"PLD1: Writing to Flash", 1},
                         {"PLD1: Writing to Flash", 3}}));
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(ImageTransfer, AFailedOrCancelledUploadIsShownAndNotWritten) {
  struct Case {
    const char* what;
    bool ownServer;  // false: a port where no FTP service listens
    bool cancel;
    const char* shown;
  } cases[] = {
      {"cancelled", true, true, "Transfer cancelled."},
      {"no FTP service", false, false, "FTP Put failed: "},
  };
  for (const Case& c : cases) {
    m_sink.messages.clear();
    FtpTarget ftp = Ftp();
    if (!c.ownServer) ftp.port = 1;
    const auto progress = [&](std::uint64_t, std::uint64_t) { return !c.cancel; };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(m_doc.TransferImage(m_image.string(), 0, ftp, progress, m_step)) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.what;
    ASSERT_EQ(m_sink.messages.size(), 1u) << c.what;
    EXPECT_EQ(m_sink.messages[0].text.rfind(c.shown, 0), 0u) << c.what << ": " << m_sink.messages[0].text;
    EXPECT_EQ(m_sink.messages[0].caption, "OmniConfig");
    EXPECT_EQ(m_busy.changes.back(), false) << c.what;
  }
  EXPECT_EQ(m_emulator.CountLines("Recv'd File To Flash", 0u, std::chrono::milliseconds(100)), 0u);
}

TEST_F(ImageTransfer, TheCardsRefusalIsShownByItsText) {
  const fs::path elsewhere = m_root / "empty";
  fs::create_directories(elsewhere);
  EmulatorProcess card{{"--ram0", elsewhere.string(), "1", "1", "16", "1", "16", "0"}};
  m_doc.SetEthernetAddress(htonl(INADDR_LOOPBACK), card.Port());
  EXPECT_FALSE(m_doc.TransferImage(m_image.string(), 3, Ftp(), {}, m_step));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].text, "Error: file not found");
  EXPECT_EQ(m_steps.back(), (std::pair<std::string, int>{"APP3: Writing to Flash", 1}));
}

TEST(ImageNames, CodesKindsNumbersAndResultTexts) {
  EXPECT_EQ(ImageName(0), "APP0");
  EXPECT_EQ(ImageName(25), "PLD9");
  EXPECT_EQ(ImageKind(9), 1u);
  EXPECT_EQ(ImageKind(16), 2u);
  EXPECT_EQ(ImageNumber(19), 3u);
  EXPECT_FALSE(IsImageCode(10));
  EXPECT_FALSE(IsImageCode(26));
  CEnetConnLxepStatus none;
  EXPECT_EQ(FlashResultText(9, none), "file not found");
  EXPECT_EQ(FlashResultText(1, none), "Unknown Error");
  CEnetConnLxepStatus reset;
  reset.SetError("reset", 10054);
  EXPECT_EQ(FlashResultText(13, reset), "Socket error number: 10054 (Connection reset by peer.)");
  EXPECT_EQ(FileNamePart("/images/app.mx"), "app.mx");
  EXPECT_EQ(FileNamePart("/images/"), "");
}

}  // namespace
