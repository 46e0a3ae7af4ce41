// The fixture of the tests that run against the test server on a private bus: both test classes
// registered as an installer would, one bus for the whole test program.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "BusTestEnvironment.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/Runtime.h"
#include "TestObjects.h"

namespace lx::bus::testing {

class BusProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_bus = new lx::bus::testing::BusTestEnvironment;
    s_bus->SetUp();
    // Both test classes registered as an installer would: /RegServer of each program.
    const std::string server = LX_BUS_TEST_SERVER;
    const std::string second = std::filesystem::path(server).replace_filename(kLxBusTestBClass.server).string();
    for (auto [info, path] : {std::pair{&kLxBusTestClass, server}, std::pair{&kLxBusTestBClass, second}}) {
      lx::bus::LocalServer registrar(info->server, {{info, "LxBusTest Class", nullptr}});
      ASSERT_EQ(registrar.Register(path), S_OK);
    }
  }

  static void TearDownTestSuite() {
    s_bus->TearDown();  // the servers end with their bus
    delete s_bus;
  }

  static ComPtr<ILxBusTestItf> Create(const CLSID& clsid = CLSID_LxBusTest) {
    ComPtr<ILxBusTestItf> object;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, ILxBusTestItf::kIid, object.PutVoid());
    EXPECT_EQ(hr, S_OK);
    return object;
  }

  static std::int32_t PidOf(ILxBusTestItf* object) {
    std::int32_t pid = 0;
    EXPECT_EQ(object->GetPid(&pid), S_OK);
    return pid;
  }

  // Polls `condition` for up to 10 seconds.
  template <class F>
  static bool Eventually(F condition) {
    for (int i = 0; i < 200; ++i) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
  }

  static inline lx::bus::testing::BusTestEnvironment* s_bus = nullptr;
};


inline LxBusTestRecord SampleRecord(int seed) {
  LxBusTestRecord r;
  r.cSigned = static_cast<std::int8_t>(-100 + seed);
  r.ucUnsigned = 250;
  r.sShort = -32000;
  r.usShort = 65000;
  r.lLong = -2000000000 + seed;
  r.ulLong = 4000000000u;
  r.llHuge = -9000000000000000000ll;
  r.ullHuge = 18000000000000000000ull;
  r.bFlag = true;
  r.dReal = 3.25 * seed;
  r.tbsText = "Grüße " + std::to_string(seed);
  r.eStatus = sLxNonCompatiblePortTypes;
  r.oTime = {2026, 12, 5, 18, 23, 59, 58, 999};
  r.alValues = {1, -2, seed};
  r.atbsTexts = {"", "a", "b c"};
  r.aoInfo = {LxLPRInfo{{lprLxPathLock, 42}, sLxDstLocked}};
  r.vValue = Variant("text");
  return r;
}

}  // namespace lx::bus::testing
