// The agent's two COM classes, LxAgentImpl and ProcessNotifySourceImpl: thin front ends over the
// one process table of the agent process. Their calls arrive on the bus's worker threads.
#pragma once

#include <functional>

#include "Interfaces/LXAGENTLib.h"

namespace lx::agent {

class ProcessTable;

// The table every object answers from; set before the class objects are offered, cleared after
// they are revoked. Objects created while none is set answer E_UNEXPECTED.
void SetServedTable(ProcessTable* table);

// Called with the number of live objects whenever one goes away (the local-server mode ends
// when it reaches 0).
void SetObjectReleasedHandler(std::function<void(long liveObjects)> handler);

class CLxAgentImpl final : public ComObject<ILxAgent2Itf> {
 public:
  CLxAgentImpl();
  ~CLxAgentImpl() override;

  HRESULT GetArdoProcessInfo(std::int32_t lNumProcesses, std::vector<LxAgentProcessImageData>* poProcessData,
                             LxStatus* peStatus) override;
  HRESULT GetProcessesForHost(const std::string& tbsHostName, std::int32_t* plNumProcesses,
                              std::vector<LxAgentProcessImageData>* ppoProcessData, LxStatus* peStatus) override;
  HRESULT EnumerateProcesses(std::int32_t* plNumProcesses, std::vector<LxAgentProcessImageData>* ppoProcessData,
                             LxStatus* peStatus) override;
  HRESULT KillProcess(const std::string& tbsHostName, std::int32_t lProcessID, LxStatus* peStatus) override;
  HRESULT GetHostState(const std::string& tbsHostName, LxBoolean* peHostIsHealthy, LxStatus* peStatus) override;
  HRESULT RegisterLxProcess(ILxProcessItf* poProcess, const LxProcessData& oProcessData, LxStatus* peStatus) override;
  HRESULT UnregisterLxProcess(ILxProcessItf* poProcess, const LxProcessData& oProcessData,
                              LxStatus* peStatus) override;
  HRESULT GetProcessItf(const std::string& tbsHostName, std::int32_t lProcessID, ILxProcessItf** ppoProcessItf,
                        LxStatus* peStatus) override;
  HRESULT GetHosts(std::int32_t* plNumHosts, std::vector<LxHostData>* ppoHosts, LxStatus* peStatus) override;
};

class CProcessNotifySourceImpl final : public ComObject<ILxProcessNotifySourceItf> {
 public:
  CProcessNotifySourceImpl();
  ~CProcessNotifySourceImpl() override;

  HRESULT RegisterForProcessChanges(std::int32_t lProcessID, const std::string& tbsHostName,
                                    ILxProcessNotifySinkItf* poSink) override;
  HRESULT UnregisterForProcessChanges(std::int32_t lProcessID, const std::string& tbsHostName,
                                      ILxProcessNotifySinkItf* poSink) override;
  HRESULT CancelProcessChangeRegistrations(ILxProcessNotifySinkItf* poSink) override;
  HRESULT RegisterForAllProcessChanges(ILxProcessNotifySinkItf* poSink) override;
  HRESULT UnregisterForAllProcessChanges(ILxProcessNotifySinkItf* poSink) override;
};

}  // namespace lx::agent
