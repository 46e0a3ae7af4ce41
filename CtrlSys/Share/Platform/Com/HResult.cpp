#include "Platform/Com/HResult.h"

#include <cstdio>

namespace {

struct HResultInfo {
  HRESULT value;
  const char* name;
  const char* text;
};

// Each known HRESULT with the text the system's message table gives for it.
constexpr HResultInfo kHResults[] = {
    {S_OK, "S_OK", "The operation completed successfully."},
    {S_FALSE, "S_FALSE", "Incorrect function."},
    {E_NOTIMPL, "E_NOTIMPL", "Not implemented"},
    {E_NOINTERFACE, "E_NOINTERFACE", "No such interface supported"},
    {E_POINTER, "E_POINTER", "Invalid pointer"},
    {E_ABORT, "E_ABORT", "Operation aborted"},
    {E_FAIL, "E_FAIL", "Unspecified error"},
    {E_UNEXPECTED, "E_UNEXPECTED", "Catastrophic failure"},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "Access is denied."},
    {E_HANDLE, "E_HANDLE", "The handle is invalid."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, "E_INVALIDARG", "The parameter is incorrect."},
    {CLASS_E_NOAGGREGATION, "CLASS_E_NOAGGREGATION", "Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE", "ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "Class not registered"},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "CoInitialize has not been called."},
    {CO_E_CLASSSTRING, "CO_E_CLASSSTRING", "Invalid class string"},
    {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND", "DLL for class not found"},
    {CO_E_ERRORINDLL, "CO_E_ERRORINDLL", "Error in the DLL"},
    {CO_E_OBJNOTCONNECTED, "CO_E_OBJNOTCONNECTED", "Object is not connected to server"},
    {CO_E_SERVER_EXEC_FAILURE, "CO_E_SERVER_EXEC_FAILURE", "Server execution failed"},
    {CO_E_SERVER_STOPPING, "CO_E_SERVER_STOPPING", "Object server is stopping when OLE service contacts it"},
    {HRESULT_SERVICE_ALREADY_RUNNING, "ERROR_SERVICE_ALREADY_RUNNING", "An instance of the service is already running."},
    {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH", "Type mismatch."},
    {RPC_E_SERVERFAULT, "RPC_E_SERVERFAULT", "The server threw an exception."},
    {RPC_E_CHANGED_MODE, "RPC_E_CHANGED_MODE", "Cannot change thread mode after it is set."},
    {RPC_E_DISCONNECTED, "RPC_E_DISCONNECTED", "The object invoked has disconnected from its clients."},
    {RPC_E_TIMEOUT, "RPC_E_TIMEOUT", "This operation returned because the timeout period expired."},
    {RPC_S_SERVER_UNAVAILABLE, "RPC_S_SERVER_UNAVAILABLE", "The RPC server is unavailable."},
    {RPC_S_CALL_FAILED, "RPC_S_CALL_FAILED", "The remote procedure call failed."},
    {E_NOCURRENTRECORD, "E_NOCURRENTRECORD",
     "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
     "record."},
};

const HResultInfo* Find(HRESULT hr) {
  for (const auto& info : kHResults) {
    if (info.value == hr) return &info;
  }
  return nullptr;
}

}  // namespace

const char* GetHResultName(HRESULT hr) {
  const HResultInfo* info = Find(hr);
  return info ? info->name : nullptr;
}

std::string GetHResultText(HRESULT hr) {
  if (const HResultInfo* info = Find(hr)) return info->text;
  char text[32];
  std::snprintf(text, sizeof text, "Unknown error 0x%08X", static_cast<unsigned>(hr));
  return text;
}
