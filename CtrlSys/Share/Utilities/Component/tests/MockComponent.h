// A component and a host agent whose every method is a mock, for the framework's tests.
#pragma once

#include <gmock/gmock.h>

#include "Interfaces/LXAGENTLib.h"
#include "Interfaces/LxCommon.h"

namespace lx::testing {

class MockComponent : public ComObject<ILxComponent3Itf> {
 public:
  MOCK_METHOD(HRESULT, GetVersionInfo, (std::int32_t*, std::vector<LxVersionInfo>*, LxStatus*), (override));
  MOCK_METHOD(HRESULT, GetLocalLogInfo, (std::string*, LxLocalLogMode*, std::int32_t*, LxStatus*), (override));
  MOCK_METHOD(HRESULT, SetLocalLogMode, (LxLocalLogMode, LxStatus*), (override));
  MOCK_METHOD(HRESULT, FlushLocalLogFileBuffer, (LxStatus*), (override));
  MOCK_METHOD(HRESULT, GetComponentPtrs, (std::int32_t*, std::vector<ComPtr<ILxComponent3Itf>>*, LxStatus*),
              (override));
  MOCK_METHOD(HRESULT, GetHostName, (std::string*, LxStatus*), (override));
  MOCK_METHOD(HRESULT, GetComponentData, (LxComponentData*, LxStatus*), (override));
  MOCK_METHOD(HRESULT, GetPeerComponent, (ILxComponent3Itf**, LxStatus*), (override));
  MOCK_METHOD(HRESULT, GoStandby, (LxStatus*), (override));
  MOCK_METHOD(HRESULT, GetComponentDataEx,
              (std::string*, LxComponentData*, LxSystemTime*, LxSystemTime*, LxErrSeverity*, std::string*, LxStatus*),
              (override));
};

class MockAgent : public ComObject<ILxAgent2Itf> {
 public:
  MOCK_METHOD(HRESULT, GetArdoProcessInfo, (std::int32_t, std::vector<LxAgentProcessImageData>*, LxStatus*),
              (override));
  MOCK_METHOD(HRESULT, GetProcessesForHost,
              (const std::string&, std::int32_t*, std::vector<LxAgentProcessImageData>*, LxStatus*), (override));
  MOCK_METHOD(HRESULT, EnumerateProcesses, (std::int32_t*, std::vector<LxAgentProcessImageData>*, LxStatus*),
              (override));
  MOCK_METHOD(HRESULT, KillProcess, (const std::string&, std::int32_t, LxStatus*), (override));
  MOCK_METHOD(HRESULT, GetHostState, (const std::string&, LxBoolean*, LxStatus*), (override));
  MOCK_METHOD(HRESULT, RegisterLxProcess, (ILxProcessItf*, const LxProcessData&, LxStatus*), (override));
  MOCK_METHOD(HRESULT, UnregisterLxProcess, (ILxProcessItf*, const LxProcessData&, LxStatus*), (override));
  MOCK_METHOD(HRESULT, GetProcessItf, (const std::string&, std::int32_t, ILxProcessItf**, LxStatus*), (override));
  MOCK_METHOD(HRESULT, GetHosts, (std::int32_t*, std::vector<LxHostData>*, LxStatus*), (override));
};

// The reference count of a ComObject, read by taking and dropping one reference.
inline ULONG RefCount(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

}  // namespace lx::testing
