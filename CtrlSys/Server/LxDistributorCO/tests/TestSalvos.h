// The system salvos of a test or benchmark: a salvo file in the install tree's salvo folder and
// its Path and Salvo rows in the control catalog, added before the distributor starts; and a
// salvo client that hears how they ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LxDistributorCO.h"
#include "Utilities/Salvo/SalvoKeywords.h"

namespace lx::distributor::testing {

using namespace std::chrono_literals;

// A system salvo: its file in the salvo folder of install root `installRoot`, its Salvo row and
// its Path row (ID 100 + the salvo ID, clear of the demo site's own) in the control catalog,
// through its owner's connection `owner`. Lines follow the three header lines.
inline HRESULT AddSalvo(db::Connection& owner, const std::string& installRoot, std::int32_t salvoId,
                        const std::vector<std::string>& lines, std::string* error) {
  const std::string name = "test" + std::to_string(salvoId) + ".sal";
  const std::string folder = installRoot + "/usersys/live/";
  std::filesystem::create_directories(folder);
  std::ofstream file(folder + name, std::ios::binary | std::ios::trunc);
  for (const lx::salvo::HeaderLine& header : lx::salvo::kHeaderLines) {
    file << header.keyword << '\t' << header.value << "\r\n";
  }
  for (const std::string& line : lines) file << line << "\r\n";
  file.flush();
  const std::int32_t pathId = 100 + salvoId;
  const lx::demo::testing::TableRows rows = {
      {"Path", {{pathId, "\\quorvex\\ardo\\usersys\\live\\" + name, 0}}},
      {"Salvo", {{salvoId, "TEST" + std::to_string(salvoId), pathId}}},
  };
  if (!file) {
    *error = "cannot write " + folder + name;
    return E_FAIL;
  }
  return lx::demo::testing::TestSite::InsertRows(owner, rows, error);
}

// The same on a test site.
inline HRESULT AddSalvo(const lx::demo::testing::TestSite& site, std::int32_t salvoId,
                        const std::vector<std::string>& lines, std::string* error) {
  return AddSalvo(*site.OpenOwner(), site.InstallRoot(), salvoId, lines, error);
}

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

}  // namespace lx::distributor::testing
