// What the distributor's process and end-to-end tests share: the system master's part (the
// programs registered, the servers initialised with the database server's object), device takes
// and a device sink; the test's salvos and their client are in TestSalvos.h.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "TestSalvos.h"

namespace lx::distributor::testing {

using namespace std::chrono_literals;

inline LxDevTakeData2 Take(std::int32_t dstLevel, std::int32_t srcDev, std::int32_t srcLevel) {
  LxDevTakeData2 take{};
  take.lDstVLID = dstLevel;
  take.lSrcDevID = srcDev;
  take.lSrcVLID = srcLevel;
  return take;
}

inline int RunProgram(const std::string& program, const std::string& arguments) {
  return std::system(("'" + program + "' " + arguments).c_str());
}

// Writes the registration of every program (its bus service file).
inline void RegisterPrograms(std::initializer_list<const char*> programs) {
  for (const char* program : programs) ASSERT_EQ(RunProgram(program, "/RegServer"), 0) << program;
}

// As the system master: Initialize with the database server's object.
inline void InitializeAsMaster(IUnknown* server, ILxData* data) {
  ComPtr<ILxMajorComponentItf> major;
  ASSERT_EQ(server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()), S_OK);
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(major->Initialize(data, 0, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);
}

inline void ShutdownAsMaster(IUnknown* server) {
  ComPtr<ILxMajorComponentItf> major;
  if (SUCCEEDED(server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()))) major->Shutdown();
}

// Collects every device change it is told of.
class DevSink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& changes, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      m_changes.insert(m_changes.end(), changes.begin(), changes.end());
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // The changes so far, once `done` holds for them or 10 s have passed.
  std::vector<LxDevNotifyData> WaitUntil(const std::function<bool(const std::vector<LxDevNotifyData>&)>& done) {
    std::unique_lock guard(m_lock);
    m_changed.wait_for(guard, 10s, [&] { return done(m_changes); });
    return m_changes;
  }
  std::vector<LxDevNotifyData> WaitFor(std::size_t count) {
    return WaitUntil([count](const auto& changes) { return changes.size() >= count; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LxDevNotifyData> m_changes;
};

}  // namespace lx::distributor::testing
