// Creating objects by CLSID or ProgID, as CoCreateInstance does.
//
// In-process classes come first from the classes linked into the program (LX_LINKED_CLASS), then
// from plug-ins: shared objects registered under HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32
// (default value: the absolute path of the .so) that export the one entry point
//   extern "C" HRESULT LxGetClassObject(REFCLSID, REFIID, void**)
// (LX_PLUGIN_CLASSES writes it). Local servers are reached through the activator that the bus
// layer installs (SetLocalServerActivator).
#pragma once

#include <functional>
#include <string>

#include "Platform/Com/ClassFactory.h"
#include "Platform/Com/WinTypes.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Creates an object of class rclsid and returns its interface riid. Missing class:
// REGDB_E_CLASSNOTREG; a registered local server without an activator: CO_E_SERVER_EXEC_FAILURE;
// a plug-in that cannot be loaded: CO_E_DLLNOTFOUND, one without the entry point: CO_E_ERRORINDLL.
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);

// The class object (usually IClassFactory) of an in-process class. Local servers' class objects
// stay in their process: for them this answers REGDB_E_CLASSNOTREG.
HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv);

// ProgID -> CLSID (CO_E_CLASSSTRING when unknown) and back (REGDB_E_CLASSNOTREG when none).
HRESULT CLSIDFromProgID(const char* lpszProgID, CLSID* lpclsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* lplpszProgID);

// Per-thread apartment bookkeeping: S_OK first, S_FALSE again in the same model,
// RPC_E_CHANGED_MODE in another; CoUninitialize undoes one successful call.
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
void CoUninitialize();

namespace lx {

// Creates an object of a local-server class in its process (started on demand).
using LocalServerActivator = std::function<HRESULT(REFCLSID, REFIID, void**)>;
// Installs (or with an empty function removes) the activator for CLSCTX_LOCAL_SERVER.
void SetLocalServerActivator(LocalServerActivator activator);

// Registers a class linked into this program for the program's life; use LX_LINKED_CLASS.
class LinkedClass {
 public:
  explicit LinkedClass(const ClassEntry& entry);
  LinkedClass(const LinkedClass&) = delete;
  LinkedClass& operator=(const LinkedClass&) = delete;
  ~LinkedClass();

 private:
  ClassEntry m_entry;
};

// The class factory (riid) of `clsid` among `entries`; CLASS_E_CLASSNOTAVAILABLE when absent.
HRESULT GetClassObjectFrom(const ClassEntry* entries, std::size_t count, REFCLSID clsid, REFIID riid, void** ppv);

// What the registry says about a class, for its self-registration.
struct ClassRegistration {
  CLSID clsid;
  std::string description;               // "LxDistributorItf Class"
  std::string progId;                    // versioned, "LxDistributorCO.LxDistributorItf.1"
  std::string versionIndependentProgId;  // "LxDistributorCO.LxDistributorItf"; may be empty
  std::string threadingModel = "Both";   // in-process classes only
  GUID appId = GUID_NULL;                // local servers only; GUID_NULL: none
};

// /RegServer-style registration (Windows layout under HKEY_CLASSES_ROOT): the CLSID key with
// InprocServer32 (the library's absolute path) or LocalServer32 (the program's path) and AppID,
// ProgID and VersionIndependentProgID, and the ProgID keys pointing back at the CLSID.
HRESULT RegisterInprocClass(const ClassRegistration& reg, const std::string& libraryPath);
HRESULT RegisterLocalServerClass(const ClassRegistration& reg, const std::string& programPath);
// Removes the CLSID key, the ProgID keys that name this CLSID, and the AppID key.
HRESULT UnregisterClass(const ClassRegistration& reg);

// What an installer does for a plug-in: loads the library at the absolute `path` and calls its
// DllRegisterServer. CO_E_DLLNOTFOUND when it cannot be loaded, CO_E_ERRORINDLL when it has no
// such entry; else what the entry answers.
HRESULT RegisterPluginLibrary(const std::string& path);

}  // namespace lx

#define LX_COM_CONCAT2(a, b) a##b
#define LX_COM_CONCAT(a, b) LX_COM_CONCAT2(a, b)

// Registers ComObject class `Class` as linked into the program: LX_LINKED_CLASS(CFoo, kClsidFoo, "Lib.Foo.1").
// Put it in a source file that is linked for sure (not only in an unreferenced object of a static library).
#define LX_LINKED_CLASS(Class, clsid, progId)                                   \
  static const ::lx::LinkedClass LX_COM_CONCAT(lxLinkedClass_, __LINE__)(       \
      ::lx::ClassEntry{clsid, progId, &::lx::CreateComInstance<Class>})

// Defines a plug-in's entry point over a list of ClassEntry values:
// LX_PLUGIN_CLASSES({kClsidA, "Lib.A.1", &lx::CreateComInstance<CA>}, {...});
#define LX_PLUGIN_CLASSES(...)                                                                    \
  extern "C" __attribute__((visibility("default"))) HRESULT LxGetClassObject(REFCLSID clsid, REFIID riid, \
                                                                               void** ppv) {     \
    static const ::lx::ClassEntry entries[] = {__VA_ARGS__};                                      \
    return ::lx::GetClassObjectFrom(entries, sizeof entries / sizeof entries[0], clsid, riid, ppv); \
  }
