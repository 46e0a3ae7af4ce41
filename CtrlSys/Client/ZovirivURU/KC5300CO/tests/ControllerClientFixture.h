// For the tests that reach the run command's controller as an operator client does: the
// controller started on a site of the test's own (root only), the local database object, and a
// client-protocol connection to the controller (port 9193).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "LxLocalDBObj/LxLocalDB.h"
#include "RunCommandFixture.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace kc5300::testing {

class ControllerClientFixture : public lx::run::testing::RunCommandFixture {
 protected:
  static constexpr std::uint32_t kLoopback = 0x7F000001;

  // Call it under ASSERT_NO_FATAL_FAILURE; the test may have been skipped.
  void ConnectToController() {
    ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"}));
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
    ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(1));
    db = MakeComObject<CLxLocalDB>();
    ASSERT_EQ(db->InitializeDB(), S_OK);
    client = std::make_unique<CEECPProtocolClient>(kLoopback);
    ASSERT_TRUE(client->IsConnected());
  }

  void TearDown() override {
    client.reset();
    RunCommandFixture::TearDown();
  }

  ComPtr<CLxLocalDB> db;
  std::unique_ptr<CEECPProtocolClient> client;
};

}  // namespace kc5300::testing
