// The fake host agent program (FakeAgent.h).
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <unistd.h>

#include "FakeAgent.h"

namespace {

using lx::testing::FakeAgent;
using lx::testing::FakeAgentCall;

// Shared by every agent object of the process, as the real agent's process table is. Never
// destroyed: proxies released during exit would call a bus connection already gone.
struct ProcessTable {
  // Guards entries, since calls may arrive on different threads. Journal writes take a lock of
  // their own.
  std::mutex lock;
  // The key is host name and process ID, so equal IDs on two hosts stay apart. Each ComPtr holds a
  // reference until the entry is replaced or erased.
  std::map<std::pair<std::string, std::int32_t>, ComPtr<ILxProcessItf>> entries;
};

ProcessTable& Table() {
  static ProcessTable* table = new ProcessTable;
  return *table;
}

void Journal(const char* method, const LxProcessData& data) {
  static std::mutex lock;
  // The call is stamped before the lock is taken, so timeMs does not include the wait for another
  // writer; lines of concurrent calls can therefore stand in a slightly different order than their
  // times.
  const FakeAgentCall call{method, static_cast<std::int32_t>(getpid()), FakeAgent::NowMs(), data.tbsHostName,
                           data.lProcessID};
  std::lock_guard guard(lock);
  std::filesystem::create_directories(FakeAgent::RunDirectory());
  // The temporary stream closes at the end of this statement, so the line is handed to the file
  // before the lock is released and the caller gets its answer. Append mode keeps the lines of
  // earlier agent processes.
  std::ofstream(FakeAgent::JournalPath(), std::ios::app) << FakeAgent::FormatCall(call);
}

// Has no members of its own: registrations live in Table() and host processes in the test's file,
// so every instance answers alike. Methods check their out pointers first, then report the outcome
// in peStatus beside an S_OK return.
class CFakeAgent : public ComObject<ILxAgent2Itf> {
 public:
  // Names each asked process from the test's table; one it does not hold gets an empty name.
  HRESULT GetArdoProcessInfo(std::int32_t, std::vector<LxAgentProcessImageData>* poProcessData,
                             LxStatus* peStatus) override {
    if (poProcessData == nullptr || peStatus == nullptr) return E_POINTER;
    // The file is read anew on each call, so a table the test has just written counts without a
    // restart of the agent.
    const auto table = FakeAgent::HostProcesses();
    for (LxAgentProcessImageData& asked : *poProcessData) {
      // The vector is both input and output: the caller fills in host and ID. Clearing first keeps
      // a name sent along from passing for an answer.
      asked.tbsImageName.clear();
      for (const auto& p : table)
        if (p.hostName == asked.tbsHostName && p.processId == asked.lProcessID) asked.tbsImageName = p.imageName;
    }
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT GetProcessesForHost(const std::string& tbsHostName, std::int32_t* plNumProcesses,
                              std::vector<LxAgentProcessImageData>* ppoProcessData, LxStatus* peStatus) override {
    if (plNumProcesses == nullptr || ppoProcessData == nullptr || peStatus == nullptr) return E_POINTER;
    ppoProcessData->clear();
    // A host without rows is no error: the list is empty, the count 0 and the status sLxSuccess.
    for (const auto& p : FakeAgent::HostProcesses())
      if (p.hostName == tbsHostName) ppoProcessData->push_back({p.hostName, p.imageName, p.processId, psLxOk});
    *plNumProcesses = static_cast<std::int32_t>(ppoProcessData->size());
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT EnumerateProcesses(std::int32_t* plNumProcesses, std::vector<LxAgentProcessImageData>* ppoProcessData,
                             LxStatus* peStatus) override {
    if (plNumProcesses == nullptr || ppoProcessData == nullptr || peStatus == nullptr) return E_POINTER;
    std::lock_guard guard(Table().lock);
    ppoProcessData->clear();
    // Lists what was registered, not the test's process file. The map orders the result by host
    // name, then by ID; image names stay empty because the key does not carry them.
    for (const auto& [key, process] : Table().entries) {
      ppoProcessData->push_back(LxAgentProcessImageData{key.first, "", key.second, psLxOk});
    }
    *plNumProcesses = static_cast<std::int32_t>(ppoProcessData->size());
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT KillProcess(const std::string&, std::int32_t, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetHostState(const std::string& tbsHostName, LxBoolean* peHostIsHealthy, LxStatus* peStatus) override {
    if (peHostIsHealthy == nullptr || peStatus == nullptr) return E_POINTER;
    const auto table = FakeAgent::HostProcesses();
    // One row is enough, whatever its process. A host without rows gets lxbFalse, with the call
    // itself still succeeding.
    const bool known = std::any_of(table.begin(), table.end(), [&](const auto& p) { return p.hostName == tbsHostName; });
    *peHostIsHealthy = known ? lxbTrue : lxbFalse;
    *peStatus = sLxSuccess;
    return S_OK;
  }

  HRESULT RegisterLxProcess(ILxProcessItf* poProcess, const LxProcessData& oProcessData, LxStatus* peStatus) override {
    if (poProcess == nullptr || peStatus == nullptr) return E_POINTER;
    {
      std::lock_guard guard(Table().lock);
      // A second registration under the same host and ID replaces the first pointer, so the table
      // keeps one entry while the journal shows both calls.
      Table().entries[{oProcessData.tbsHostName, oProcessData.lProcessID}] = poProcess;
    }
    // Runs after the table lock is released, so file access does not hold up other table calls.
    Journal("Register", oProcessData);
    *peStatus = sLxSuccess;
    return S_OK;
  }

  HRESULT UnregisterLxProcess(ILxProcessItf* poProcess, const LxProcessData& oProcessData, LxStatus* peStatus) override {
    if (poProcess == nullptr || peStatus == nullptr) return E_POINTER;
    // Declared outside the locked block so that the table's reference is dropped only when the
    // method returns. Releasing a proxy can call over the bus, which should not happen with the
    // table locked.
    ComPtr<ILxProcessItf> released;
    {
      std::lock_guard guard(Table().lock);
      // The entry is found by host and ID alone; poProcess is checked for null but not compared
      // with the stored pointer.
      auto it = Table().entries.find({oProcessData.tbsHostName, oProcessData.lProcessID});
      if (it != Table().entries.end()) {
        released = std::move(it->second);
        Table().entries.erase(it);
      }
    }
    // Journaled even when no entry matched, so tests also see unregistrations of unknown
    // processes.
    Journal("Unregister", oProcessData);
    *peStatus = sLxSuccess;
    return S_OK;
  }

  HRESULT GetProcessItf(const std::string& tbsHostName, std::int32_t lProcessID, ILxProcessItf** ppoProcessItf,
                        LxStatus* peStatus) override {
    if (ppoProcessItf == nullptr || peStatus == nullptr) return E_POINTER;
    *ppoProcessItf = nullptr;
    // Held until the pointer has been handed over, so a concurrent unregistration cannot remove
    // the entry in between.
    std::lock_guard guard(Table().lock);
    auto it = Table().entries.find({tbsHostName, lProcessID});
    *peStatus = it == Table().entries.end() ? sLxInvalidArgument : sLxSuccess;
    if (it != Table().entries.end()) CopyInterfaceTo(it->second.Get(), ppoProcessItf);
    // An unknown process also returns S_OK; callers tell it by sLxInvalidArgument in peStatus and
    // the null pointer.
    return S_OK;
  }

  HRESULT GetHosts(std::int32_t*, std::vector<LxHostData>*, LxStatus*) override { return E_NOTIMPL; }
};

// Keeps the sinks registered for all process changes; the journal records each call.
class CFakeProcessNotifySource : public ComObject<ILxProcessNotifySourceItf> {
 public:
  HRESULT RegisterForProcessChanges(std::int32_t, const std::string&, ILxProcessNotifySinkItf*) override {
    return E_NOTIMPL;
  }
  HRESULT UnregisterForProcessChanges(std::int32_t, const std::string&, ILxProcessNotifySinkItf*) override {
    return E_NOTIMPL;
  }
  HRESULT CancelProcessChangeRegistrations(ILxProcessNotifySinkItf*) override { return E_NOTIMPL; }
  HRESULT RegisterForAllProcessChanges(ILxProcessNotifySinkItf* poSink) override {
    if (poSink == nullptr) return E_POINTER;
    // The sink itself is not stored or called; the journal line is the call's one effect.
    Journal("RegisterAll", LxProcessData{});
    return S_OK;
  }
  HRESULT UnregisterForAllProcessChanges(ILxProcessNotifySinkItf* poSink) override {
    if (poSink == nullptr) return E_POINTER;
    Journal("UnregisterAll", LxProcessData{});
    return S_OK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Program name, class IDs and class names match those in FakeAgent::Registrar, which registers
  // them for activation; change both together. Here each class also gets the function that creates
  // its objects.
  return lx::bus::RunLocalServer(argc, argv, FakeAgent::kProgramName,
                                 {{&kLxAgentImplClass, "LxAgentImpl Class", &lx::CreateComInstance<CFakeAgent>},
                                  {&kProcessNotifySourceImplClass, "ProcessNotifySourceImpl Class",
                                   &lx::CreateComInstance<CFakeProcessNotifySource>}});
}
