// The component object on the demo site (SQLite) in front of a distributor in memory, its line a
// pseudo-terminal: an application that cannot be served answers a failure and leaves nothing
// running; one that is served runs its engine once, and initialising it again starts no second
// engine on its line.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "FakeDistributor.h"
#include "LxExternal.h"
#include "Platform/Com/Activation.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Serial/testutils/PtyPair.h"
#include "Utilities/Db/LxDbConn.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

LX_LINKED_CLASS(lx::testing::FakeDistributor, CLSID_LxDistributorItf, "LxDistributorCO.LxDistributorItf.1");

constexpr int kComPort = 21;
const Bytes kStartupStatus = {0x02, 0x02, 0x40, 0x01, 0xBD};

class EsBusComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    ASSERT_TRUE(m_site) << skip;
    std::string error;
    const std::string line = "S," + std::to_string(kComPort) + ",38400,N81";
    ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(
                  *m_site->OpenOwner(),
                  {{"ControlPoint", {{20, 1, line, "ES-Bus"}, {21, 1, "X,2,19200,N81", "not a serial line"}}},
                   {"App",
                    {{20, "ESBUS", 20, 0, "UID=2,SL=1", 0, 0, 3},
                     {21, "VIRTUAL", 20, 1, "", 0, 0, 3},
                     {22, "OTHER", 20, 7, "", 0, 0, 3},
                     {23, "BADLINE", 21, 0, "", 0, 0, 3}}}},
                  &error),
              S_OK)
        << error;
    ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey)
                  .WriteString("COM" + std::to_string(kComPort), m_pty.SlavePath()),
              ERROR_SUCCESS);
    lx::testing::g_script = lx::testing::Script{};
  }

  LxComponentHealthState Health(CLxExternal& object) {
    LxComponentData data{};
    LxStatus status = sLxFailed;
    EXPECT_EQ(object.GetComponentData(&data, &status), S_OK);
    return data.eHealthState;
  }

  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  CLxDbConn m_data;
  lx::testing::PtyPair m_pty;
};

TEST_F(EsBusComponent, AnApplicationThatCannotBeServedAnswersAFailureAndLeavesNothingRunning) {
  const struct {
    const char* what;
    std::int32_t app;
  } cases[] = {
      {"virtual levels", 21}, {"another type", 22}, {"a setup text naming no serial line", 23}, {"no row", 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<CLxExternal> object = MakeComObject<CLxExternal>();
    LxStatus status = sLxSuccess;
    EXPECT_EQ(object->Initialize(static_cast<ILxData*>(&m_data), c.app, &status), E_FAIL);
    EXPECT_NE(status, sLxSuccess);
    EXPECT_EQ(Health(*object), chsLxUninitialized);
    object->Shutdown();
  }
  LxStatus status = sLxSuccess;
  EXPECT_EQ(MakeComObject<CLxExternal>()->Initialize(nullptr, 20, &status), E_POINTER);
}

TEST_F(EsBusComponent, AServedApplicationRunsOneEngineOnItsLineHoweverOftenItIsInitialised) {
  ComPtr<CLxExternal> object = MakeComObject<CLxExternal>();
  LxStatus status = sLxFailed;
  ASSERT_EQ(object->Initialize(static_cast<ILxData*>(&m_data), 20, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(Health(*object), chsLxOK);
  std::string setup;
  ASSERT_EQ(object->GetControlPointParameters(&setup), S_OK);
  EXPECT_EQ(setup, "S,21,38400,N81");
  EXPECT_EQ(m_pty.Read(kStartupStatus.size(), 2000), kStartupStatus);
  m_pty.Write({0x04});

  status = sLxFailed;
  EXPECT_EQ(object->Initialize(static_cast<ILxData*>(&m_data), 20, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(Health(*object), chsLxOK);
  EXPECT_EQ(m_pty.Read(1, 500), Bytes{}) << "no second engine announced itself on the line";
  // The first engine still serves the line.
  m_pty.Write({0x02, 0x02, 0x40, 0x01, 0xBD});
  EXPECT_EQ(m_pty.Read(1, 2000), Bytes{0x04});
  object->Shutdown();
  // The tear-down runs on a thread of its own and lets go of the fixture's database: the fixture
  // goes only after it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Health(*object) != chsLxUninitialized && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Health(*object), chsLxUninitialized);
}

// A frame of the line: STX, count, data, checksum.
Bytes Framed(const Bytes& data) {
  Bytes frame{0x02, static_cast<std::uint8_t>(data.size())};
  std::uint8_t sum = frame[1];
  for (std::uint8_t byte : data) sum = static_cast<std::uint8_t>(sum + byte);
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(static_cast<std::uint8_t>(-sum));
  return frame;
}

// A master that was not on the line when the interface announced itself (the announcement was
// never acknowledged) hears the announcement once it speaks.
TEST_F(EsBusComponent, AMasterThatComesLaterHearsTheStartUpStatusWhenItFirstSpeaks) {
  ComPtr<CLxExternal> object = MakeComObject<CLxExternal>();
  LxStatus status = sLxFailed;
  ASSERT_EQ(object->Initialize(static_cast<ILxData*>(&m_data), 20, &status), S_OK);
  Bytes unheard;
  for (int i = 0; i < 3; ++i) unheard.insert(unheard.end(), kStartupStatus.begin(), kStartupStatus.end());
  EXPECT_EQ(m_pty.Read(unheard.size(), 3000), unheard);
  m_pty.Write(Framed({0x40, 0x01}));
  Bytes expected{0x04};
  expected.insert(expected.end(), kStartupStatus.begin(), kStartupStatus.end());
  EXPECT_EQ(m_pty.Read(expected.size(), 2000), expected);
  m_pty.Write({0x04});
  object->Shutdown();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Health(*object) != chsLxUninitialized && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A connect is answered only when it fails: one the distributor took is not refused because the
// router reports its crosspoint late (or not at all before the update).
TEST_F(EsBusComponent, AConnectTheRouterConfirmsLateIsNotRefused) {
  lx::testing::g_script.notify = false;
  ComPtr<CLxExternal> object = MakeComObject<CLxExternal>();
  LxStatus status = sLxFailed;
  ASSERT_EQ(object->Initialize(static_cast<ILxData*>(&m_data), 20, &status), S_OK);
  EXPECT_EQ(m_pty.Read(kStartupStatus.size(), 2000), kStartupStatus);
  m_pty.Write({0x04});
  // Matrix 1 (the virtual router), level 1: source 7 to destination 4.
  m_pty.Write(Framed({0x42, 0x01, 0x01, 0x00, 0x07, 0x00, 0x04}));
  EXPECT_EQ(m_pty.Read(1, 2000), Bytes{0x04});
  EXPECT_EQ(m_pty.Read(1, 2500), Bytes{}) << "a connect the distributor took was refused";
  EXPECT_EQ(lx::testing::TakeUsers(), std::vector<std::int32_t>{2});
  object->Shutdown();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Health(*object) != chsLxUninitialized && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace
