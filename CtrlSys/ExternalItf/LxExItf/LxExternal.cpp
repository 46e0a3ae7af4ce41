/*
 * Starts one ES-Bus application inside a COM object: Initialize guards against repeated and late
 * calls, and InitializeApplication reads the configuration, connects to the distributor and brings
 * up the engine. The object itself is the router interface the engine works through. Every failure
 * on the way comes back as a status, upon which Initialize stops whatever engine is there.
 */
#include "LxExternal.h"

#include <cctype>
#include <cstdlib>

#include "EsBusProtocol.h"
#include "Interfaces/LXDBLib.h"
#include "Platform/Service/ServingMark.h"
#include "Utilities/Component/MethodTrace.h"

namespace {

constexpr const char* kComponentName = "LxExItf";

// The applications this process serves, as the run reads them (Platform/Service/ServingMark.h).
lx::ServedApplications& ProcessServedApplications() {
  // Made on first use and shared by all CLxExternal objects of the process, since one process can
  // serve several applications.
  static lx::ServedApplications served(kComponentName);
  return served;
}

// Only the text is turned to upper case, so the key must be given in upper case. A text that ends
// before the key does is no match.
bool StartsWithNoCase(const std::string& text, std::size_t at, const char* key) {
  for (std::size_t i = 0; key[i] != '\0'; ++i) {
    if (at + i >= text.size() || std::toupper(static_cast<unsigned char>(text[at + i])) != key[i]) return false;
  }
  return true;
}

}  // namespace

CLxExternal::CLxExternal() : CLxExternalComponent(kComponentName) {}

// Works from each '=' outwards: the key begins after the last separator before it, the number
// follows it. In "UID=12, SL=3" the second '=' is at 10 and the blank before it at 7, so the key
// starts at 8 and the salvo list becomes 3. A blank between key and '=' hides the key, a value
// that is no number reads as 0, and the last of repeated keys wins.
CLxExternal::AppParams CLxExternal::ParseAppParams(const std::string& text) {
  AppParams params;
  for (std::size_t equals = text.find('='); equals != std::string::npos; equals = text.find('=', equals + 1)) {
    std::size_t key = text.find_last_of(", \t\r\n", equals);
    key = key == std::string::npos ? 0 : key + 1;
    const auto value = static_cast<std::int32_t>(std::strtol(text.c_str() + equals + 1, nullptr, 10));
    if (StartsWithNoCase(text, key, "UID")) {
      params.userId = value;
    } else if (StartsWithNoCase(text, key, "SL")) {
      params.salvoList = value;
    }
  }
  return params;
}

HRESULT CLxExternal::Initialize(IUnknown* poLxData, std::int32_t lAppID, LxStatus* peStatus) {
  return lx::TracedEntry(m_pLogFileManager, "Initialize", [&] {
    if (peStatus == nullptr || poLxData == nullptr) return E_POINTER;
    *peStatus = sLxFailed;
    std::lock_guard life(m_lifeLock);
    // The call itself succeeds here, but *peStatus stays sLxFailed: a caller has to look at both.
    if (m_tornDown) return S_OK;
    if (m_health == chsLxOK) {
      // The running engine holds the serial line: a second one could not have it.
      m_logFile.Log(llmLxWarnings, "Initialize called again for App ID " + std::to_string(lAppID) +
                                       ": the interface runs already; nothing done.");
      *peStatus = lAppID == m_appId ? sLxSuccess : sLxFailed;
      return S_OK;
    }
    InitLog(nullptr, "AppID" + std::to_string(lAppID), "extitf_" + std::to_string(lAppID) + ".log");
    m_logFile.Log(llmLxSystemEvents, "Begin initializing an External Interface COM Object");
    *peStatus = InitializeApplication(poLxData, lAppID);
    if (*peStatus != sLxSuccess) {
      // An interface that is not initialised serves no one, not even its line.
      StopEngine();
      return E_FAIL;
    }
    return S_OK;
  });
}

LxStatus CLxExternal::InitializeApplication(IUnknown* poLxData, std::int32_t appId) {
  ComPtr<ILxData> data;
  HRESULT hr = poLxData->QueryInterface(ILxData::kIid, data.PutVoid());
  if (FAILED(hr)) {
    m_logFile.LogHresult(llmLxErrors, hr, "LxExternal", "QueryInterface for ILxData");
    return sLxUnknownSWError;
  }
  AppRow app;
  if (!ReadAppRow(poLxData, appId, &app) || !app.found || !ReadControlPointRow(poLxData, app.controlPoint)) {
    m_logFile.Log(llmLxErrors, "Failed GetStartupParams");
    return sLxFailed;
  }
  if (app.type == kEsBusVirtualLevelAppType) {
    m_logFile.Log(llmLxErrors, "Bad data in database. AppType = EsBusVirtualLevel");
    return sLxFailed;
  }
  if (app.type != kEsBusAppType) {
    m_logFile.Log(llmLxErrors, "Bad data in database. Failed switch(m_lAppType)");
    return sLxFailed;
  }
  const AppParams params = ParseAppParams(app.params);
  SetUserID(params.userId);
  if (FAILED(hr = UseLocalDB())) {
    m_logFile.LogHresult(llmLxErrors, hr, "LxExternal", "ILxLocalDB6Itf::InitializeDB");
    return sLxUnknownSWError;
  }
  if (!ConnectToControl()) {
    m_logFile.Log(llmLxErrors, "Failed: poTempRouter:Initialize, the distributor is not reachable.");
    return sLxFailedLxControl;
  }
  // An engine left from an earlier attempt is stopped before the new one is built and takes its
  // place in m_engine.
  StopEngine();
  auto engine = std::make_unique<lx::esitf::CEsBusProtocol>(*this, ComPtr<IUnknown>(poLxData), &m_logFile,
                                                             lx::esitf::CEsBusProtocol::ActiveQuery{},
                                                             &ProcessServedApplications(), appId);
  // Until its tables are loaded the engine belongs to the local pointer alone, so a return here
  // destroys it without m_engine or the protocol ever having pointed to it.
  if (!engine->LoadTables(params.salvoList)) {
    m_logFile.Log(llmLxErrors, "In PhysLevelLookup.Initialize: no physical levels.");
    return sLxPhysLevel;
  }
  m_engine = std::move(engine);
  SetProtocol(m_engine.get());
  // The router side is given before the engine starts, because Initialize opens the line and
  // requests may arrive from then on.
  m_engine->SetRouterInterface(this);
  if (!m_engine->Initialize(m_setupText)) {
    m_logFile.Log(llmLxErrors, "Failed: m_poProtocol:Initialize");
    return sLxFailedCommPort;
  }
  // Comes after every step that can fail, so an application is marked only once its engine has
  // started.
  MarkInitialised(appId);
  m_logFile.Log(llmLxSystemEvents, "Finished initialization of App ID " + std::to_string(appId) + ".");
  return sLxSuccess;
}
