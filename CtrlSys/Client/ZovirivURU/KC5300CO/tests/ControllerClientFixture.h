// For the tests that reach the run command's controller as an operator client does: the
// controller started on a site of the test's own (root only), the local database object, and a
// client-protocol connection to the controller (port 9193).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "LxLocalDBObj/LxLocalDB.h"
#include "RunCommandFixture.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace kc5300::testing {

// The client's device notifications as an operator client's host hands them to the control model:
// the client calls on its own delivery thread, and the batches wait here until the test's thread,
// the model's one thread, delivers them (as a host's event loop does between the operator's
// actions). Registrations go to the client with this object as the sink.
class HeldNotifySource : public ComObject<ILxDevNotifySource2Itf, ILxDevNotifySink2Itf> {
 public:
  explicit HeldNotifySource(ILxDevNotifySource2Itf* client) : m_client(client) {}

  // On the model's thread: every batch that arrived, in arrival order.
  void DeliverHeld() {
    std::vector<std::vector<LxDevNotifyData>> batches;
    {
      std::lock_guard lock(m_lock);
      batches.swap(m_held);
    }
    for (const auto& records : batches) {
      LxStatus ignored = sLxFailed;
      if (m_sink) m_sink->DevNotifyEvent(records, &ignored);
    }
  }

  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* sink, const std::vector<DevNotifyRequest>& requests,
                            LxStatus* status) override {
    m_sink = sink;
    return m_client->DevRegisterNotify(this, requests, status);
  }
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>& requests,
                              LxStatus* status) override {
    return m_client->DevUnregisterNotify(this, requests, status);
  }
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf*, LxStatus* status) override {
    m_sink = nullptr;
    return m_client->DevCancelNotify(this, status);
  }
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& records, LxStatus* status) override {
    std::lock_guard lock(m_lock);
    m_held.push_back(records);
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }

 private:
  ILxDevNotifySource2Itf* const m_client;
  ILxDevNotifySink2Itf* m_sink = nullptr;  // used on the model's thread only
  std::mutex m_lock;
  std::vector<std::vector<LxDevNotifyData>> m_held;
};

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
