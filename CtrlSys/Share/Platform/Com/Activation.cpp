/*
 * Finds and creates COM-style objects by class id, and writes and removes the registry keys that
 * lead to them. An in-process request looks first at the classes linked into this process, then at
 * the plug-in file named under InprocServer32; CoCreateInstance can go on from there to the
 * installed local-server activator. Linked classes, loaded plug-ins and the activator sit in one
 * process-wide state behind one mutex, while the CoInitializeEx count belongs to each thread.
 * Failures come back as HRESULTs, and the registration and lookup entry points that touch the
 * registry catch exceptions and turn them into codes.
 */
#include "Platform/Com/Activation.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "Platform/Registry/RegistryKey.h"

namespace lx {
namespace {

using PluginEntryFn = HRESULT (*)(REFCLSID, REFIID, void**);

// The mutex guards the three members below it. It is not recursive, so code running under it must
// not call back into a function here that takes it.
struct State {
  std::mutex mutex;
  std::vector<ClassEntry> linked;
  std::map<std::string, PluginEntryFn> plugins;  // loaded once, kept for the process's life
  LocalServerActivator activator;
};

// Built on first use, so a LinkedClass constructed during static initialisation finds it ready.
// Its construction then finishes before that object's does, so it is destroyed later and the
// LinkedClass destructor can still use it.
State& GetState() {
  static State state;
  return state;
}

bool SameProgId(std::string_view a, std::string_view b) {
  // std::tolower is undefined for negative values, which a plain char above 127 can have, hence
  // the casts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Returns a copy of the first match in linking order, so the caller can run the factory without
// the lock. The predicate itself runs under the lock.
std::optional<ClassEntry> FindLinked(const std::function<bool(const ClassEntry&)>& match) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  for (const auto& e : s.linked) {
    if (match(e)) return e;
  }
  return std::nullopt;
}

std::string ClsidKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }

// The entry point of the plug-in at `path`, loading it on first use.
HRESULT LoadPlugin(const std::string& path, PluginEntryFn& entry) {
  // A bare or relative name would be looked up along the library search path instead.
  if (path.empty() || path.front() != '/') return CO_E_DLLNOTFOUND;
  State& s = GetState();
  // Held across the load, so two threads asking for the same path cannot both load it and the
  // second finds the first one's entry. Failures are not remembered, and a later request tries
  // again.
  std::lock_guard lock(s.mutex);
  if (auto it = s.plugins.find(path); it != s.plugins.end()) {
    entry = it->second;
    return S_OK;
  }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return CO_E_DLLNOTFOUND;
  entry = reinterpret_cast<PluginEntryFn>(::dlsym(handle, "LxGetClassObject"));
  if (!entry) {
    ::dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  s.plugins.emplace(path, entry);
  return S_OK;
}

}  // namespace

// Takes an absolute path and runs the library's own registration outside the state's lock, so that
// code may call the functions here. The plug-in map is left alone: a later activation opens the
// file again and looks up its entry point then.
HRESULT RegisterPluginLibrary(const std::string& path) {
  if (path.empty() || path.front() != '/') return CO_E_DLLNOTFOUND;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return CO_E_DLLNOTFOUND;
  const auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
  if (reg == nullptr) {
    ::dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  return reg();  // the library stays loaded: what it registered may refer to it
}

namespace {

HRESULT GetInprocClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (auto e = FindLinked([&](const ClassEntry& c) { return c.clsid == clsid; })) {
    return GetClassFactory(e->create, riid, ppv);
  }
  auto path = RegistryKey::Open(HKEY_CLASSES_ROOT, ClsidKey(clsid) + "\\InprocServer32").ReadString("");
  // Only a missing value counts as not registered. An empty or relative path fails in LoadPlugin
  // with CO_E_DLLNOTFOUND, which also keeps CoCreateInstance from trying a local server.
  if (!path) return REGDB_E_CLASSNOTREG;
  PluginEntryFn entry = nullptr;
  if (HRESULT hr = LoadPlugin(*path, entry); FAILED(hr)) return hr;
  return entry(clsid, riid, ppv);
}

// Error 2 (ERROR_FILE_NOT_FOUND), for example, becomes 0x80070002.
HRESULT FromRegistryResult(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err); }

// Writes the keys every registration shares: CLSID\{clsid} with its ProgIDs and the ProgID keys.
HRESULT RegisterClassKeys(const ClassRegistration& reg, RegistryKey& clsidKey) {
  std::string clsid = GuidToString(reg.clsid);
  clsidKey = RegistryKey::Create(HKEY_CLASSES_ROOT, ClsidKey(reg.clsid));
  if (!clsidKey) return FromRegistryResult(clsidKey.Status());
  LONG err = clsidKey.WriteString("", reg.description);
  struct ProgIdKey {
    const std::string& progId;
    const char* subKey;
  };
  // The first error is kept in err and skips the writes after it; keys already written stay.
  // Either ProgID may be empty and is then left out.
  for (const auto& [progId, subKey] : {ProgIdKey{reg.progId, "ProgID"}, ProgIdKey{reg.versionIndependentProgId, "VersionIndependentProgID"}}) {
    if (progId.empty() || err != ERROR_SUCCESS) continue;
    err = clsidKey.CreateSubKey(subKey).WriteString("", progId);
    auto key = RegistryKey::Create(HKEY_CLASSES_ROOT, progId);
    if (err == ERROR_SUCCESS) err = key.WriteString("", reg.description);
    if (err == ERROR_SUCCESS) err = key.CreateSubKey("CLSID").WriteString("", clsid);
    // The address tells which of the two ProgIDs this round handles, even when their texts are
    // equal. With "A.B.1" and "A.B", only A.B gets a CurVer, and it reads "A.B.1".
    if (err == ERROR_SUCCESS && &progId == &reg.versionIndependentProgId && !reg.progId.empty()) {
      err = key.CreateSubKey("CurVer").WriteString("", reg.progId);
    }
  }
  return FromRegistryResult(err);
}

}  // namespace

void SetLocalServerActivator(LocalServerActivator activator) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.activator = std::move(activator);
}

LinkedClass::LinkedClass(const ClassEntry& entry) : m_entry(entry) {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  s.linked.push_back(entry);
}

LinkedClass::~LinkedClass() {
  State& s = GetState();
  std::lock_guard lock(s.mutex);
  // Matched by class id and create function together, so an entry for the same class with another
  // create function stays.
  std::erase_if(s.linked, [&](const ClassEntry& e) { return e.clsid == m_entry.clsid && e.create == m_entry.create; });
}

HRESULT GetClassObjectFrom(const ClassEntry* entries, std::size_t count, REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (entries[i].clsid == clsid) return GetClassFactory(entries[i].create, riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT RegisterInprocClass(const ClassRegistration& reg, const std::string& libraryPath) {
  try {
    std::error_code ec;
    // LoadPlugin refuses paths that do not start with a slash, so the path is made absolute before
    // it is stored. From /opt/a, "../b/x.so" becomes "/opt/b/x.so"; symbolic links are not
    // resolved.
    std::string path = std::filesystem::absolute(libraryPath, ec).lexically_normal().string();
    if (ec) return E_INVALIDARG;
    RegistryKey clsidKey;
    if (HRESULT hr = RegisterClassKeys(reg, clsidKey); FAILED(hr)) return hr;
    auto server = clsidKey.CreateSubKey("InprocServer32");
    LONG err = server.WriteString("", path);
    if (err == ERROR_SUCCESS) err = server.WriteString("ThreadingModel", reg.threadingModel);
    return FromRegistryResult(err);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT RegisterLocalServerClass(const ClassRegistration& reg, const std::string& programPath) {
  try {
    RegistryKey clsidKey;
    if (HRESULT hr = RegisterClassKeys(reg, clsidKey); FAILED(hr)) return hr;
    LONG err = clsidKey.CreateSubKey("LocalServer32").WriteString("", programPath);
    // GUID_NULL means the class has no AppID, and neither the value nor the AppID key is written.
    if (err == ERROR_SUCCESS && reg.appId != GUID_NULL) {
      std::string appId = GuidToString(reg.appId);
      err = clsidKey.WriteString("AppID", appId);
      if (err == ERROR_SUCCESS) {
        err = RegistryKey::Create(HKEY_CLASSES_ROOT, "AppID\\" + appId).WriteString("", reg.description);
      }
    }
    return FromRegistryResult(err);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT UnregisterClass(const ClassRegistration& reg) {
  try {
    std::string clsid = GuidToString(reg.clsid);
    auto classes = RegistryKey::Open(HKEY_CLASSES_ROOT, "", KEY_ALL_ACCESS);
    for (const std::string& progId : {reg.progId, reg.versionIndependentProgId}) {
      // Only a ProgID that still names this class: another may have taken it over since.
      if (!progId.empty() && RegistryKey::Open(HKEY_CLASSES_ROOT, progId + "\\CLSID").ReadString("") == clsid) {
        classes.DeleteTree(progId);
      }
    }
    if (reg.appId != GUID_NULL) classes.DeleteTree("AppID\\" + GuidToString(reg.appId));
    LONG err = classes.DeleteTree(ClsidKey(reg.clsid));
    // Only the removal of the CLSID key decides the result. Unregistering a class that is already
    // gone gives S_FALSE, which still passes SUCCEEDED.
    return err == ERROR_FILE_NOT_FOUND ? S_FALSE : FromRegistryResult(err);
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace lx

using namespace lx;

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // Class objects are handed out in-process only; the local-server activator is not asked here.
  if (!(dwClsContext & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  try {
    return GetInprocClassObject(rclsid, riid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  try {
    if (dwClsContext & CLSCTX_INPROC) {
      ComPtr<IClassFactory> factory;
      HRESULT hr = GetInprocClassObject(rclsid, IClassFactory::kIid, factory.PutVoid());
      if (SUCCEEDED(hr)) return factory->CreateInstance(pUnkOuter, riid, ppv);
      // Only "not registered" lets the request go on to a local server. A plug-in that is
      // registered but fails to load ends it with its own error.
      if (hr != REGDB_E_CLASSNOTREG) return hr;
    }
    if (dwClsContext & (CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)) {
      if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
      LocalServerActivator activator;
      {
        State& s = GetState();
        std::lock_guard lock(s.mutex);
        // Copied so that the call below runs without the lock; an activator that comes back into
        // this code would otherwise block on it.
        activator = s.activator;
      }
      if (activator) return activator(rclsid, riid, ppv);
      // Tells a class that has a local server, but no activator to start it, from one that is not
      // registered at all.
      if (RegistryKey::Open(HKEY_CLASSES_ROOT, ClsidKey(rclsid) + "\\LocalServer32")) return CO_E_SERVER_EXEC_FAILURE;
    }
    return REGDB_E_CLASSNOTREG;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CLSIDFromProgID(const char* lpszProgID, CLSID* lpclsid) {
  if (lpszProgID == nullptr || lpclsid == nullptr) return E_INVALIDARG;
  *lpclsid = GUID_NULL;
  try {
    std::string_view progId(lpszProgID);
    if (auto e = FindLinked([&](const ClassEntry& c) { return c.progId && SameProgId(c.progId, progId); })) {
      *lpclsid = e->clsid;
      return S_OK;
    }
    auto text = RegistryKey::Open(HKEY_CLASSES_ROOT, std::string(progId) + "\\CLSID").ReadString("");
    auto clsid = text ? ParseGuid(*text) : std::nullopt;
    // A missing key and a text that is no GUID give the same error, with the output left at
    // GUID_NULL.
    if (!clsid) return CO_E_CLASSSTRING;
    *lpclsid = *clsid;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* lplpszProgID) {
  if (lplpszProgID == nullptr) return E_INVALIDARG;
  lplpszProgID->clear();
  try {
    // A linked class without a ProgID does not match, so the registry may still supply one.
    if (auto e = FindLinked([&](const ClassEntry& c) { return c.clsid == clsid && c.progId; })) {
      *lplpszProgID = e->progId;
      return S_OK;
    }
    auto progId = RegistryKey::Open(HKEY_CLASSES_ROOT, ClsidKey(clsid) + "\\ProgID").ReadString("");
    if (!progId || progId->empty()) return REGDB_E_CLASSNOTREG;
    *lplpszProgID = *progId;
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

namespace {
thread_local int t_initCount = 0;
thread_local DWORD t_initMode = 0;
}  // namespace

HRESULT CoInitializeEx(void*, DWORD dwCoInit) {
  DWORD mode = dwCoInit & COINIT_APARTMENTTHREADED;
  // A refused call does not raise the count, so it must not be paired with CoUninitialize. After
  // two successful calls (S_OK, then S_FALSE) the count is 2, and the thread can change mode only
  // after two CoUninitialize calls.
  if (t_initCount > 0 && mode != t_initMode) return RPC_E_CHANGED_MODE;
  t_initMode = mode;
  return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  // Surplus calls are ignored, so the count never drops below zero and the next CoInitializeEx
  // still counts as the first.
  if (t_initCount > 0) --t_initCount;
}
