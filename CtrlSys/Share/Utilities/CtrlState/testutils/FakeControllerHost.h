// Fakes for tests of code that runs the controller-state decision loop: a host whose
// configuration, master-service state, addresses and memory load the test sets, a service-state
// query, and a partner connector with a scripted answer.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Utilities/CtrlState/ClientConnector.h"
#include "Utilities/CtrlState/ControllerHost.h"

namespace lx::testing {

class FakeServiceState : public IServiceStateQuery {
 public:
  void SetRunning(const std::string& name, bool running) {
    std::lock_guard lock(m_lock);
    m_running[name] = running;
  }
  bool IsServiceRunning(const std::string& name) override {
    std::lock_guard lock(m_lock);
    const auto found = m_running.find(name);
    return found != m_running.end() && found->second;
  }

 private:
  std::mutex m_lock;
  std::map<std::string, bool> m_running;
};

// A service counts as running while a file of its name exists in a folder; lets a test switch the
// master on and off for a service running in another process.
class FileFlagServiceState : public IServiceStateQuery {
 public:
  explicit FileFlagServiceState(std::string folder) : m_folder(std::move(folder)) {}
  bool IsServiceRunning(const std::string& name) override;

 private:
  std::string m_folder;
};

class FakeControllerHost : public IControllerHost {
 public:
  std::map<std::string, std::uint32_t> dwords;
  std::map<std::string, std::string> strings;
  bool masterRunning = true;
  std::optional<std::vector<std::uint32_t>> addresses = std::vector<std::uint32_t>{};
  std::optional<std::uint32_t> memoryLoad = 10;
  std::optional<bool> savedRole;

  std::uint32_t ReadConfigDword(const std::string& name) override {
    const auto found = dwords.find(name);
    return found == dwords.end() ? 0 : found->second;
  }
  std::string ReadConfigString(const std::string& name) override {
    const auto found = strings.find(name);
    return found == strings.end() ? std::string() : found->second;
  }
  bool IsMasterServiceRunning() override { return masterRunning; }
  std::optional<std::vector<std::uint32_t>> ReadHostAddresses() override { return addresses; }
  std::optional<std::uint32_t> ReadMemoryLoad() override { return memoryLoad; }
  std::optional<bool> ReadSavedRole() override { return savedRole; }
  void SaveRole(bool active) override { savedRole = active; }
};

// A partner as the decision loop sees it through a connector: answers (or not) with set flags,
// and counts the queries it got.
class FakePartnerConnector : public LxControllerStateClientConnector {
 public:
  bool answers = true;
  bool active = false;
  bool healthy = true;
  int queries = 0;
  std::string lastAddress;

  void PostFault(const LxControllerFault&) override {}
  void ClearFault(const LxControllerFault&) override {}
  bool SendToLocalHost(ctrlstatus::Bytes&) override { return false; }
  bool QueryStatus(const std::string& address, bool& outActive, bool& outHealthy) override {
    ++queries;
    lastAddress = address;
    outActive = answers && active;
    outHealthy = answers && healthy;
    return answers;
  }
};

}  // namespace lx::testing
