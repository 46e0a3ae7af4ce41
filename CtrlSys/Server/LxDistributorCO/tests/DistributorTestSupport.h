// What the distributor's process and end-to-end tests share: the system master's part (the
// programs registered, the servers initialised with the database server's object), device takes
// and a device sink, and the salvos of a test (its file and database rows) with a client that
// hears their outcome.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Utilities/Salvo/SalvoKeywords.h"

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

// Hears the outcome of the salvos it is given to; `onComplete` (optional) runs inside the
// completion callback, before it returns.
class SalvoClient : public ComObject<ILxSalvoClient2Itf> {
 public:
  struct Completion {
    std::int32_t salvoId;
    LxStatus status;
    bool operator==(const Completion&) const = default;
  };
  std::function<void(std::int32_t salvoId)> onComplete;

  HRESULT SalvoCompleteCallback(std::int32_t lSalvoID, LxStatus eStatus) override {
    if (onComplete) onComplete(lSalvoID);
    {
      std::lock_guard guard(m_lock);
      m_completions.push_back({lSalvoID, eStatus});
    }
    m_changed.notify_all();
    return S_OK;  // the error data too
  }
  HRESULT SalvoErrorDataCallback(const std::vector<LxSalvoErrorData>& poErrorData) override {
    {
      std::lock_guard guard(m_lock);
      m_errors.push_back(poErrorData);
    }
    m_changed.notify_all();
    return S_OK;
  }
  // The completions so far, once there are `count` or `timeout` has passed.
  std::vector<Completion> WaitForCompletions(std::size_t count, std::chrono::milliseconds timeout = 60s) {
    std::unique_lock guard(m_lock);
    m_changed.wait_for(guard, timeout, [&] { return m_completions.size() >= count; });
    return m_completions;
  }
  // The error lists so far, once there are `count` or 10 s have passed.
  std::vector<std::vector<LxSalvoErrorData>> WaitForErrors(std::size_t count) {
    std::unique_lock guard(m_lock);
    m_changed.wait_for(guard, 10s, [&] { return m_errors.size() >= count; });
    return m_errors;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Completion> m_completions;
  std::vector<std::vector<LxSalvoErrorData>> m_errors;
};

// A system salvo of the test: its file in the install tree's salvo folder, its Path and Salvo
// rows (IDs from 100, so that the demo site's own stay) in the control catalog. Lines follow the
// three header lines.
inline void AddSalvo(const lx::demo::testing::TestSite& site, std::int32_t salvoId, const std::vector<std::string>& lines) {
  const std::string name = "test" + std::to_string(salvoId) + ".sal";
  const std::string folder = site.InstallRoot() + "/usersys/live/";
  std::filesystem::create_directories(folder);
  std::ofstream file(folder + name, std::ios::binary | std::ios::trunc);
  for (const lx::salvo::HeaderLine& header : lx::salvo::kHeaderLines) {
    file << header.keyword << '\t' << header.value << "\r\n";
  }
  for (const std::string& line : lines) file << line << "\r\n";
  const std::int32_t pathId = 100 + salvoId;
  std::string error;
  const lx::demo::testing::TableRows rows = {
      {"Path", {{pathId, "\\quorvex\\ardo\\usersys\\live\\" + name, 0}}},
      {"Salvo", {{salvoId, "TEST" + std::to_string(salvoId), pathId}}},
  };
  ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*site.OpenOwner(), rows, &error), S_OK) << error;
}

}  // namespace lx::distributor::testing
