// The panel-object base: the messages it sends, what it reads from the panel (versions, GPI
// inputs, the reply port), the configuration file with its DEVICE_TYPE check and tally lines,
// the health texts, and the model registry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "PanelFields.h"
#include "PanelModels.h"
#include "PanelObject.h"
#include "testutils/RecordingSession.h"

namespace lx::panel {
namespace {

using Bytes = std::vector<std::uint8_t>;

class LinePanel final : public CLx470xPanel {
 public:
  std::vector<std::uint8_t> presses;
  std::vector<std::string> lines;
  using CLx470xPanel::SetConfigPath;

 protected:
  void PassBtnPress(std::uint8_t button) override { presses.push_back(button); }
  void ParseConfigLine(const std::string& line) override { lines.push_back(line); }
};

PanelMsgPtr Received(std::uint16_t code, Bytes payload, std::uint16_t port = 5000) {
  return MakePanelMsg(code, 0x0100007F, port, std::move(payload));
}

class PanelObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() / ("panel-object-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
    LxPanelStartParams params;
    params.session = &m_session;
    params.readTallyConfig = [this](const std::vector<std::string>& lines, LxTallyConfig* config) {
      tallyLinesRead = lines;
      config->clear();
      (*config)[1].isInput = false;  // one output, no conditions
      return tallyReaderAnswer;
    };
    m_panel.Initialize(params);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (m_folder / name).string();
    std::ofstream(path) << text;
    return path;
  }

  testing::RecordingSession m_session;
  LinePanel m_panel;
  std::filesystem::path m_folder;
  std::vector<std::string> tallyLinesRead;
  bool tallyReaderAnswer = true;
};

TEST_F(PanelObjectTest, VersionsAreAskedForUntilThePanelAnswers) {
  std::vector<LxVersionInfo> versions = m_panel.GetVersionInfo();
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].tbsPartDescription, "Panel Boot");
  EXPECT_EQ(versions[1].tbsPartDescription, "Panel Application");
  EXPECT_EQ(versions[1].tbsPartNumber, "SV0000-000000");
  EXPECT_EQ(m_session.Payloads(292), (std::vector<Bytes>{{0x80, 0x80}}));

  // Entries of another kind, of another version, and one cut short are not read.
  m_panel.DeliverMessage(*Received(308, {4, 1, 0, 0x11, 0x11, 1, 1, 1, 0, 2, 0x22, 0x22, 2, 2, 2, 0, 1, 0x12, 0x34,
                                         0x05, 0x67, 0x89, 0, 0, 0x47}));
  versions = m_panel.GetVersionInfo();
  EXPECT_EQ(versions[0].tbsPartNumber, "SV0000-000000");
  EXPECT_EQ(versions[1].tbsPartNumber, "SV1234-056789");
  EXPECT_TRUE(m_session.Payloads(292).empty());
}

TEST_F(PanelObjectTest, AVersionReplyWithoutEntriesStillCountsAsAnswered) {
  m_panel.DeliverMessage(*Received(308, {0}));
  EXPECT_TRUE(m_panel.VersionsReceived());
  m_panel.GetVersionInfo();
  EXPECT_TRUE(m_session.Payloads(292).empty());
}

TEST_F(PanelObjectTest, GpiInputsAreActiveLowAndCountFromOne) {
  const std::pair<Bytes, bool> reports[] = {
      {{0x01, 0x03, 0x00}, true}, {{0x01, 0x03, 0x01}, false}, {{0x02, 0x03, 0x00}, true}};
  for (const auto& [payload, on] : reports) {
    m_panel.DeliverMessage(*Received(317, payload));
    EXPECT_EQ(m_panel.InputActive(4), on);
  }
  m_panel.DeliverMessage(*Received(317, {0x01, 0x20, 0x00}));  // an input the panel has not
  EXPECT_FALSE(m_panel.InputActive(33));
}

TEST_F(PanelObjectTest, PressesReachTheModelAndTheReplyPortIsKept) {
  m_panel.DeliverMessage(*Received(304, {17}, 814));
  m_panel.DeliverMessage(*Received(304, {}));  // no button: nothing to pass on
  EXPECT_EQ(m_panel.presses, std::vector<std::uint8_t>{17});
  EXPECT_EQ(m_panel.ReplyPort(), 5000);
  m_panel.DeliverMessage(*Received(260, {}, 814));
  EXPECT_EQ(m_panel.ReplyPort(), 813);
}

TEST_F(PanelObjectTest, MessagesToThePanelCarryTheirPayloads) {
  m_panel.SetPort(813);
  m_panel.SendIllumination();
  EXPECT_EQ(m_session.Payloads(290), (std::vector<Bytes>{{0x02, 0x20, 100, 0x10, 40}}));
  EXPECT_EQ(TallyOutputsPayload({true, false, true, false}), (Bytes{4, 0, 1, 1, 0, 2, 1, 3, 0}));

  LinePanel unconnected;  // no session: nothing is sent and nothing fails
  EXPECT_EQ(unconnected.SendVersionRequest(), S_FALSE);
  m_session.refusal = E_OUTOFMEMORY;
  EXPECT_EQ(m_panel.SendVersionRequest(), E_OUTOFMEMORY);
}

TEST_F(PanelObjectTest, TheConfigurationFileIsReadOnlyForItsDeviceType) {
  struct Case {
    const char* name;
    std::string text;
    HRESULT result;
    std::vector<std::string> dispatched;
  };
  const Case cases[] = {
      {"matching, first line on", "DEVICE_TYPE\tLX4708\n\nLX4708\t1\n   \n", S_OK,
       {"DEVICE_TYPE\tLX4708", "LX4708\t1", "   "}},
      {"another model", "DEVICE_TYPE\tLX4709\nLX4709\t1\n", E_INVALIDARG, {}},
      {"case differs", "DEVICE_TYPE\tlx4708\nA\n", E_INVALIDARG, {}},
      {"first of two decides", "DEVICE_TYPE LX4709\nDEVICE_TYPE LX4708\n", E_INVALIDARG, {}},
      {"no device type", "LX4708\t1\n", E_INVALIDARG, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_panel.lines.clear();
    EXPECT_EQ(m_panel.SetConfigPath(Write("panel.cfg", c.text), "LX4708"), c.result);
    EXPECT_EQ(m_panel.lines, c.dispatched);
  }
  const std::string missing = (m_folder / "missing.cfg").string();
  EXPECT_EQ(m_panel.SetConfigPath(missing, "LX4708"), E_INVALIDARG);
  EXPECT_EQ(m_panel.ConfigPath(), missing);
}

TEST_F(PanelObjectTest, MonitorLinesStayWithTheBase) {
  const std::string path = Write("panel.cfg", "DEVICE_TYPE\tLX4701\nPRESET_MONITOR\t1234\nSTATUS_MONITOR 77\nSTATUS_MONITOR\n");
  ASSERT_EQ(m_panel.SetConfigPath(path, "LX4701"), S_OK);
  EXPECT_EQ(m_panel.PresetMonitor(), 1234);
  EXPECT_EQ(m_panel.StatusMonitor(), 77);
  EXPECT_EQ(m_panel.lines, std::vector<std::string>{"DEVICE_TYPE\tLX4701"});
}

TEST_F(PanelObjectTest, TallyLinesOfAReadOnlyFileAreLoadedAndAFailedReadFailsTheFile) {
  const std::string path = Write("panel.cfg", "DEVICE_TYPE\tLX4701\nOUTPUT_RULE\t1\tINPUT 1\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  ASSERT_EQ(m_panel.SetConfigPath(path, "LX4701"), S_OK);
  EXPECT_EQ(tallyLinesRead.size(), 2u);
  EXPECT_EQ(m_panel.TallyConfig().size(), 1u);

  tallyReaderAnswer = false;
  EXPECT_EQ(m_panel.SetConfigPath(path, "LX4701"), E_INVALIDARG);
  LinePanel withoutReader;
  EXPECT_EQ(withoutReader.SetConfigPath(path, "LX4701"), E_INVALIDARG);
}

TEST_F(PanelObjectTest, NotificationsReachNoUninitialisedPanel) {
  LxStatus status = sLxUnknownSWError;
  m_panel.DevNotifyEvent({}, &status);
  EXPECT_EQ(status, sLxUnknownSWError);
  EXPECT_EQ(m_panel.HealthState(), chsLxUninitialized);
}

TEST(PanelPinTest, OnlyTheSystemPinIsOneAndZeroNever) {
  struct Case {
    std::int32_t systemPin;
    std::int64_t typed;
    bool accepted;
  };
  const Case cases[] = {{2468, 2468, true}, {2468, 2467, false}, {2468, 0, false}, {0, 0, false},
                        {2468, 2468LL + (1LL << 32), false}};
  for (const Case& c : cases) EXPECT_EQ(IsSystemPin(c.systemPin, c.typed), c.accepted) << c.systemPin << " " << c.typed;
}

TEST(PanelFieldsTest, TabFieldsAndHealthTexts) {
  std::istringstream line("\tone two\tthree\n");
  std::string field;
  ReadTabField(line, &field);
  EXPECT_EQ(field, "one two");
  ReadTabField(line, &field);
  EXPECT_EQ(field, "three");
  std::istringstream empty("\t\tx");
  ReadTabField(empty, &field);
  EXPECT_EQ(field, "");
  std::istringstream longField("ABCDEFGHIJKLMNOPQRSTUVWXYZ\tnext");
  char label[16];
  ReadTabFieldChars(longField, label, sizeof label);
  EXPECT_STREQ(label, "ABCDEFGHIJKLMNO");
  ReadTabField(longField, &field);
  EXPECT_EQ(field, "next");

  const std::tuple<LxComponentHealthState, LxErrSeverity, const char*> health[] = {
      {chsLxOK, nesLxNoError, ""},
      {chsLxUninitialized, nesLxCritical, "Uninitialized"},
      {chsLxTerminal, nesLxCritical, ""},
      {chsLxMissing, nesLxCritical, "Missing"},
      {chsLxShuttingDown, nesLxWarning, "Shutting Down"},
      {static_cast<LxComponentHealthState>(42), nesLxNoError, ""},
  };
  for (const auto& [state, severity, text] : health) {
    const HealthText answer = GetHealthStateText(state);
    EXPECT_EQ(answer.severity, severity) << state;
    EXPECT_EQ(answer.text, text) << state;
  }
}

TEST(PanelModelsTest, TypeBytesNameTheirModels) {
  EXPECT_EQ(ModelTagForTypeCode(6), "4702");
  EXPECT_EQ(ModelTagForTypeCode(9), "4702");
  EXPECT_EQ(ModelTagForTypeCode(11), "4760");
  EXPECT_EQ(ModelTagForTypeCode(20), "TB16");
  EXPECT_EQ(ModelTagForTypeCode(4), "");
  EXPECT_EQ(ModelTagForTypeCode(28), "");
  EXPECT_EQ(PanelModelForTag("4705"), 9);
  EXPECT_EQ(PanelModelForTag("TB32"), 16);
  EXPECT_EQ(PanelModelForTag(""), 0);

  PanelModelRegistry registry;
  registry.Register("4702", [] { return std::make_unique<LinePanel>(); });
  EXPECT_TRUE(registry.Create("4702"));
  EXPECT_FALSE(registry.Create("4703"));
}

}  // namespace
}  // namespace lx::panel
