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

// A notification source in front of the client, as an operator client's host puts one in front
// of its controls: registrations go to the client with this object as the sink, and each batch
// the client delivers is handed on to the registered sink by `Forward`, on the thread the sink
// lives on.
class ForwardingNotifySource : public ComObject<ILxDevNotifySource2Itf, ILxDevNotifySink2Itf> {
 public:
  explicit ForwardingNotifySource(ILxDevNotifySource2Itf* client) : m_client(client) {}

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
  // The client's delivery thread.
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& records, LxStatus* status) final {
    Forward(records);
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }

 protected:
  // Hands the batch on; the sink's thread then gives it to `DeliverToSink`.
  virtual void Forward(const std::vector<LxDevNotifyData>& records) = 0;
  // On the sink's thread: to the registered sink, if one still is.
  void DeliverToSink(const std::vector<LxDevNotifyData>& records) {
    LxStatus ignored = sLxFailed;
    if (m_sink) m_sink->DevNotifyEvent(records, &ignored);
  }

 private:
  ILxDevNotifySource2Itf* const m_client;
  ComPtr<ILxDevNotifySink2Itf> m_sink;  // used on the sink's thread only
};

// The client's device notifications held until the test's thread, the model's one thread,
// delivers them (as a host's event loop does between the operator's actions).
class HeldNotifySource : public ForwardingNotifySource {
 public:
  using ForwardingNotifySource::ForwardingNotifySource;

  // On the model's thread: every batch that arrived, in arrival order.
  void DeliverHeld() {
    std::vector<std::vector<LxDevNotifyData>> batches;
    {
      std::lock_guard lock(m_lock);
      batches.swap(m_held);
    }
    for (const auto& records : batches) DeliverToSink(records);
  }

 protected:
  void Forward(const std::vector<LxDevNotifyData>& records) override {
    std::lock_guard lock(m_lock);
    m_held.push_back(records);
  }

 private:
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
