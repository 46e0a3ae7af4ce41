#include "Server/LxAgent/AgentObjects.h"

#include <atomic>
#include <mutex>

#include "Server/LxAgent/ProcessTable.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::agent {

namespace {

std::atomic<ProcessTable*> gTable{nullptr};
std::atomic<long> gLiveObjects{0};
std::mutex gReleasedHandlerLock;
std::function<void(long)> gReleasedHandler;

void ObjectCreated() { ++gLiveObjects; }

void ObjectReleased() {
  const long live = --gLiveObjects;
  std::lock_guard guard(gReleasedHandlerLock);
  if (gReleasedHandler) gReleasedHandler(live);
}

// Runs `body` with the served table; E_UNEXPECTED without one, E_FAIL for an exception.
template <class Body>
HRESULT WithTable(Body body) {
  ProcessTable* table = gTable.load();
  if (table == nullptr) return E_UNEXPECTED;
  try {
    return body(*table);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    table->Log(lx::CaughtExceptionLine("a call of the agent's objects"));
    return E_FAIL;
  }
}

}  // namespace

void SetServedTable(ProcessTable* table) { gTable.store(table); }

void SetObjectReleasedHandler(std::function<void(long)> handler) {
  std::lock_guard guard(gReleasedHandlerLock);
  gReleasedHandler = std::move(handler);
}

CLxAgentImpl::CLxAgentImpl() { ObjectCreated(); }
CLxAgentImpl::~CLxAgentImpl() { ObjectReleased(); }

HRESULT CLxAgentImpl::GetArdoProcessInfo(std::int32_t lNumProcesses, std::vector<LxAgentProcessImageData>* poProcessData,
                                         LxStatus* peStatus) {
  if (poProcessData == nullptr || peStatus == nullptr) return S_OK;
  return WithTable([&](ProcessTable& table) {
    const std::size_t count = std::min<std::size_t>(std::max(lNumProcesses, 0), poProcessData->size());
    // Each entry's result overwrites the status: the last one is answered.
    for (std::size_t i = 0; i < count; ++i) *peStatus = table.GetProcessInfo((*poProcessData)[i]);
    return S_OK;
  });
}

HRESULT CLxAgentImpl::GetProcessesForHost(const std::string&, std::int32_t* plNumProcesses,
                                          std::vector<LxAgentProcessImageData>* ppoProcessData, LxStatus* peStatus) {
  return EnumerateProcesses(plNumProcesses, ppoProcessData, peStatus);
}

HRESULT CLxAgentImpl::EnumerateProcesses(std::int32_t* plNumProcesses,
                                         std::vector<LxAgentProcessImageData>* ppoProcessData, LxStatus* peStatus) {
  if (plNumProcesses == nullptr || ppoProcessData == nullptr || peStatus == nullptr) return S_OK;
  return WithTable([&](ProcessTable& table) {
    *peStatus = table.EnumerateProcesses(*ppoProcessData);
    *plNumProcesses = static_cast<std::int32_t>(ppoProcessData->size());
    return S_OK;
  });
}

HRESULT CLxAgentImpl::KillProcess(const std::string&, std::int32_t lProcessID, LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  *peStatus = sLxSuccess;
  return WithTable([&](ProcessTable& table) {
    table.KillProcess(lProcessID);
    return S_OK;
  });
}

HRESULT CLxAgentImpl::GetHostState(const std::string&, LxBoolean* peHostIsHealthy, LxStatus* peStatus) {
  if (peHostIsHealthy == nullptr || peStatus == nullptr) return S_OK;
  *peHostIsHealthy = lxbTrue;
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CLxAgentImpl::RegisterLxProcess(ILxProcessItf* poProcess, const LxProcessData& oProcessData,
                                        LxStatus* peStatus) {
  if (poProcess == nullptr || peStatus == nullptr) return S_OK;
  return WithTable([&](ProcessTable& table) {
    *peStatus = table.RegisterLxProcess(poProcess, oProcessData);
    return S_OK;
  });
}

HRESULT CLxAgentImpl::UnregisterLxProcess(ILxProcessItf* poProcess, const LxProcessData& oProcessData,
                                          LxStatus* peStatus) {
  if (poProcess == nullptr || peStatus == nullptr) return S_OK;
  return WithTable([&](ProcessTable& table) {
    *peStatus = table.UnregisterLxProcess(oProcessData);
    return S_OK;
  });
}

HRESULT CLxAgentImpl::GetProcessItf(const std::string&, std::int32_t lProcessID, ILxProcessItf** ppoProcessItf,
                                    LxStatus* peStatus) {
  if (ppoProcessItf == nullptr || peStatus == nullptr) return S_OK;
  return WithTable([&](ProcessTable& table) {
    ComPtr<ILxProcessItf> object;
    *peStatus = table.GetProcessItf(lProcessID, object);
    *ppoProcessItf = object.Detach();
    return S_OK;
  });
}

HRESULT CLxAgentImpl::GetHosts(std::int32_t* plNumHosts, std::vector<LxHostData>* ppoHosts, LxStatus* peStatus) {
  if (plNumHosts != nullptr && ppoHosts != nullptr && peStatus != nullptr) {
    ppoHosts->clear();
    *plNumHosts = 0;
    *peStatus = sLxFeatureNotSupported;
  }
  return E_NOTIMPL;
}

CProcessNotifySourceImpl::CProcessNotifySourceImpl() { ObjectCreated(); }
CProcessNotifySourceImpl::~CProcessNotifySourceImpl() { ObjectReleased(); }

HRESULT CProcessNotifySourceImpl::RegisterForProcessChanges(std::int32_t lProcessID, const std::string&,
                                                            ILxProcessNotifySinkItf* poSink) {
  if (poSink == nullptr) return E_POINTER;
  return WithTable([&](ProcessTable& table) {
    table.RegisterForProcessChanges(lProcessID, poSink);
    return S_OK;
  });
}

HRESULT CProcessNotifySourceImpl::UnregisterForProcessChanges(std::int32_t lProcessID, const std::string&,
                                                              ILxProcessNotifySinkItf* poSink) {
  if (poSink == nullptr) return E_POINTER;
  return WithTable([&](ProcessTable& table) {
    table.UnregisterForProcessChanges(lProcessID, poSink);
    return S_OK;
  });
}

HRESULT CProcessNotifySourceImpl::CancelProcessChangeRegistrations(ILxProcessNotifySinkItf* poSink) {
  if (poSink == nullptr) return E_POINTER;
  return WithTable([&](ProcessTable& table) {
    table.CancelProcessChangeRegistrations(poSink);
    return S_OK;
  });
}

HRESULT CProcessNotifySourceImpl::RegisterForAllProcessChanges(ILxProcessNotifySinkItf* poSink) {
  if (poSink == nullptr) return E_POINTER;
  return WithTable([&](ProcessTable& table) {
    table.RegisterForAllProcessChanges(poSink);
    return S_OK;
  });
}

HRESULT CProcessNotifySourceImpl::UnregisterForAllProcessChanges(ILxProcessNotifySinkItf* poSink) {
  if (poSink == nullptr) return E_POINTER;
  return WithTable([&](ProcessTable& table) {
    table.UnregisterForAllProcessChanges(poSink);
    return S_OK;
  });
}

}  // namespace lx::agent
