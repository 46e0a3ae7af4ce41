// What every plug-in with a router simulator must hold, one table of makers: a take is made and
// read back, and neither a silent router, nor a locked output, nor an answer about another
// output, nor a flood of unasked answers ever reads as a take made or a crosspoint read.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"

namespace {

using lx::testing::PluginClient;
using lx::testing::RouterSim;

struct Maker {
  const char* name;
  const char* simulated;  // the simulator's protocol
  int levels;
  int comPort;  // 0: on TCP
  const char* plugin;
  CLSID clsid;
  std::function<std::string(const RouterSim&)> initString;
  int level;                  // the level the cases take on
  bool answersNameTheOutput;  // its status answers say which output they are about
  bool takeIsReadBack;        // a take is confirmed by a status read
  bool floods;                // the simulator can send unasked status answers
  bool multiLevel;            // reads every level of an output at once
  void (*prepare)() = nullptr;  // what the plug-in needs before it starts (a configuration)
};

void PrintTo(const Maker& maker, std::ostream* out) { *out << maker.name; }

constexpr int kOutputs = 8;
constexpr int kOutput = 3;
constexpr int kOtherOutput = kOutput + 1;  // the one an answer in mode other-port is about

std::function<std::string(const RouterSim&)> Serial(int port) {
  return [port](const RouterSim&) { return "S," + std::to_string(port) + ",38400,N81"; };
}

// The demo site with the plug-in's control point (the one the client opens it on) on a router of
// its own protocol, for plug-ins that read their router's ports from the configuration.
void UseDemoSiteFor(std::int32_t protocol) {
  static std::unique_ptr<lx::demo::testing::TestSite> site;
  if (site) return;
  std::string skip, error;
  site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  ASSERT_TRUE(site) << skip;
  ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(
                *site->OpenOwner(),
                {{"ControlPoint", {{lx::testing::kPluginControlPoint, 1, "", "Contract"}}},
                 {"RouterControl", {{2, lx::testing::kPluginControlPoint, protocol, "", 1}}}},
                &error),
            S_OK)
      << error;
  site->Use();
}

const Maker kMakers[] = {
    {"Pesa", "pesa", 2, 9, LX_PESA_PLUGIN, CLSID_LxRtrProtocolPesaImpl, Serial(9), 2, true, false, true, true},
    {"Lawo", "lawo", 1, 0, LX_LAWO_PLUGIN, CLSID_LxRtrProtocolLawoImpl,
     [](const RouterSim& sim) { return "E," + sim.TcpAddress() + ",T1000"; }, 1, true, true, true, false},
    {"Klotz", "klotz", 1, 4, LX_KLOTZ_PLUGIN, CLSID_LxRtrProtocolKlotzImpl, Serial(4), 1, true, false, true, false},
    {"SierraVideo", "sierra", 2, 10, LX_SIERRA_VIDEO_PLUGIN, CLSID_LxRtrProtocolSierraVideoImpl, Serial(10), 2, true,
     false, true, true},
    {"Isis", "isis", 3, 6, LX_ISIS_PLUGIN, CLSID_LxRtrProtocolIsisImpl, Serial(6), 2, false, false, false, true},
    {"Datatek", "datatek", 2, 5, LX_DATATEK_PLUGIN, CLSID_LxRtrProtocolDatatekImpl, Serial(5), 2, false, false, false,
     true},
    {"Sony", "sony", 2, 7, LX_SONY_PLUGIN, CLSID_LxRtrProtocolSonyImpl, Serial(7), 2, false, false, false, false},
    {"Rcp1", "rcp1", 2, 12, LX_RCP1_PLUGIN, CLSID_LxRtrProtocolRcp1Impl, Serial(12), 2, false, false, false, true},
    {"Panasonic", "panasonic", 1, 0, LX_PANASONIC_PLUGIN, CLSID_LxRtrProtocolPanasonicImpl,
     [](const RouterSim& sim) { return "E," + sim.TcpAddress(); }, 1, false, true, false, false,
     [] { UseDemoSiteFor(lxrpPanasonic); }},
};

class PluginContract : public ::testing::TestWithParam<Maker> {
 protected:
  static void SetUpTestSuite() { lx::testing::UseTempInstallRoots(); }
  void SetUp() override {
    const Maker& maker = GetParam();
    if (maker.prepare) maker.prepare();
    m_sim = std::make_unique<RouterSim>(maker.simulated, maker.levels, kOutputs, maker.comPort);
    m_plugin = std::make_unique<PluginClient>(maker.plugin, maker.clsid, maker.initString(*m_sim));
    ASSERT_EQ(m_plugin->Detect(), sLxSuccess);
  }
  void TearDown() override {
    m_plugin.reset();
    m_sim.reset();
  }

  int Level() const { return GetParam().level; }
  std::string TakeLine(int input, int output) const {
    return "take " + std::to_string(Level()) + " " + std::to_string(output) + " " + std::to_string(input);
  }
  LxStatus Take(int input) { return m_plugin->Take(Level(), input, kOutput); }
  // What a read of the output gave; nullopt when it failed, as a call or for its entry.
  std::optional<std::int32_t> ReadInput() {
    if (GetParam().multiLevel) {
      std::vector<LxLvlNumAndPortNum> levels;
      if (m_plugin->ReadLevels(kOutput, levels) != sLxSuccess) return std::nullopt;
      for (const LxLvlNumAndPortNum& entry : levels) {
        if (entry.lLvlNum == Level()) return entry.lPortNum;
      }
      return std::nullopt;
    }
    std::vector<LxOutputXPT> entries;
    if (m_plugin->Read(Level(), kOutput, 1, entries, {-7, sLxSuccess}) != sLxSuccess) return std::nullopt;
    if (entries.size() != 1 || entries[0].eOutputStatus != sLxSuccess) return std::nullopt;
    return entries[0].lInput;
  }
  void TakeAndSeeIt(int input) {
    ASSERT_EQ(Take(input), sLxSuccess);
    ASSERT_TRUE(m_sim->WaitForLine(TakeLine(input, kOutput)));
  }

  std::unique_ptr<RouterSim> m_sim;
  std::unique_ptr<PluginClient> m_plugin;
};

TEST_P(PluginContract, TakesAndReadsBack) {
  TakeAndSeeIt(5);
  EXPECT_EQ(ReadInput(), 5);
}

TEST_P(PluginContract, SilenceIsNoSuccess) {
  m_sim->Command("mode silent");
  EXPECT_NE(Take(6), sLxSuccess);
  EXPECT_EQ(ReadInput(), std::nullopt);
}

TEST_P(PluginContract, ALockedAnswerIsNoSuccess) {
  m_sim->Command("mode locked");
  EXPECT_NE(Take(6), sLxSuccess);
  m_sim->Command("mode normal");
  EXPECT_EQ(ReadInput(), 1) << "the output kept its input";
  EXPECT_FALSE(m_sim->HasLine(TakeLine(6, kOutput)));
}

// The makers whose status answers name the output they are about.
class AnswersNamingTheOutput : public PluginContract {};

TEST_P(AnswersNamingTheOutput, AnAnswerForAnotherOutputIsNoSuccess) {
  TakeAndSeeIt(5);
  m_sim->Command("set " + std::to_string(Level()) + " " + std::to_string(kOtherOutput) + " 7");
  m_sim->Command("mode other-port");
  EXPECT_EQ(ReadInput(), std::nullopt) << "the answer was about output " << kOtherOutput;
  if (GetParam().takeIsReadBack) EXPECT_NE(Take(6), sLxSuccess);
}

// The makers whose simulator sends status answers unasked.
class Flooded : public PluginContract {};

TEST_P(Flooded, AFloodOfUnaskedAnswersNeverReadsAsTheAskedOutput) {
  TakeAndSeeIt(5);
  m_sim->Command("set " + std::to_string(Level()) + " " + std::to_string(kOutputs) + " 7");
  m_sim->Command("mode flood");
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::optional<std::int32_t> input = ReadInput();
    if (input) EXPECT_EQ(*input, 5) << "an answer about output " << kOutputs << " read as output " << kOutput;
  }
}

std::vector<Maker> MakersWhere(bool Maker::*flag) {
  std::vector<Maker> makers;
  for (const Maker& maker : kMakers) {
    if (maker.*flag) makers.push_back(maker);
  }
  return makers;
}

std::string NameOf(const ::testing::TestParamInfo<Maker>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Makers, PluginContract, ::testing::ValuesIn(kMakers), NameOf);
INSTANTIATE_TEST_SUITE_P(Makers, AnswersNamingTheOutput,
                         ::testing::ValuesIn(MakersWhere(&Maker::answersNameTheOutput)), NameOf);
INSTANTIATE_TEST_SUITE_P(Makers, Flooded, ::testing::ValuesIn(MakersWhere(&Maker::floods)), NameOf);

}  // namespace
