// HRESULT: the 32-bit result of every COM-style call, with the Windows values the system's
// components return and log.
#pragma once

#include <cstdint>
#include <string>

using HRESULT = std::int32_t;

constexpr HRESULT MakeHResult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_HANDLE = MakeHResult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHResult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHResult(0x800401F9);
inline constexpr HRESULT CO_E_OBJNOTCONNECTED = MakeHResult(0x800401FD);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeHResult(0x80080005);
// A creation refused by a local server that has decided to end; the next attempt starts a new one.
inline constexpr HRESULT CO_E_SERVER_STOPPING = MakeHResult(0x80080008);
// ERROR_SERVICE_ALREADY_RUNNING: a program's bus name is served by another instance of it.
inline constexpr HRESULT HRESULT_SERVICE_ALREADY_RUNNING = MakeHResult(0x80070420);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
inline constexpr HRESULT RPC_E_SERVERFAULT = MakeHResult(0x80010105);
inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeHResult(0x80010106);
inline constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108);
inline constexpr HRESULT RPC_E_TIMEOUT = MakeHResult(0x8001011F);
inline constexpr HRESULT RPC_S_SERVER_UNAVAILABLE = MakeHResult(0x800706BA);
inline constexpr HRESULT RPC_S_SERVER_TOO_BUSY = MakeHResult(0x800706BB);
inline constexpr HRESULT RPC_S_CALL_FAILED = MakeHResult(0x800706BE);
// ERROR_MESSAGE_EXCEEDS_MAX_SIZE: a call or reply larger than the bus carries.
inline constexpr HRESULT RPC_E_MESSAGE_TOO_LARGE = MakeHResult(0x800710F0);
// ADO's "either BOF or EOF is true, or the current record has been deleted": a query with no rows.
inline constexpr HRESULT E_NOCURRENTRECORD = MakeHResult(0x800A0BCD);

// The HRESULT of a Windows error number (ERROR_ACCESS_DENIED -> E_ACCESSDENIED).
constexpr HRESULT HRESULT_FROM_WIN32(std::int32_t err) {
  return err <= 0 ? err : MakeHResult((static_cast<std::uint32_t>(err) & 0xFFFF) | 0x80070000u);
}

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// The symbolic name of a known HRESULT ("E_FAIL"), or nullptr.
const char* GetHResultName(HRESULT hr);

// The system's text for an HRESULT, as FormatMessage would give it ("Unspecified error").
// Unknown values give "Unknown error 0x%08X".
std::string GetHResultText(HRESULT hr);
