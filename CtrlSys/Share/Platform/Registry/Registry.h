// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER kept as `.reg` text files
// ("HKLM.reg", "HKCU.reg") in the install root's etc/ folder, with the Windows functions the
// system's code calls. Names and texts are UTF-8 (the narrow "A" forms of the functions).
//
// Where the files live: $LX_REGISTRY_DIR when set, else $LX_INSTALL_ROOT/etc, else the etc/
// folder of the install prefix the build was configured with (DefaultInstallRoot()). A missing file is an empty hive. Every call sees what other processes
// wrote: the file is read again whenever it was replaced or changed. Every change rewrites the
// file atomically (temporary file + rename) under an exclusive lock on "<file>.lock", after
// reading it again inside that lock, so concurrent writers never lose each other's changes.
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Com/WinTypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

struct SECURITY_ATTRIBUTES;  // accepted and ignored: the hive file's permissions govern access

struct FILETIME {
  DWORD dwLowDateTime = 0;
  DWORD dwHighDateTime = 0;
};

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Access rights.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM DELETE = 0x00010000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// RegCreateKeyEx options and dispositions.
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Results (Windows error numbers).
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_TIMEOUT = 1460;

// Opens an existing key. ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

// Opens a key, creating it and the keys above it when missing. lpdwDisposition (may be null)
// receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
LONG RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD Reserved, char* lpClass, DWORD dwOptions,
                    REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                    DWORD* lpdwDisposition);

// Releases a handle from RegOpenKeyEx/RegCreateKeyEx; the predefined keys need no closing.
LONG RegCloseKey(HKEY hKey);

// Reads a value (null or "" names the key's default value). lpType and lpData may be null; with
// lpData null, *lpcbData receives the size. A buffer too small gives ERROR_MORE_DATA and the
// size needed. Strings come back as stored, with their terminating NUL.
LONG RegQueryValueEx(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                     DWORD* lpcbData);

// Writes a value. String types (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) must hold UTF-8 text and
// include their terminating NUL(s) in cbData.
LONG RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                   DWORD cbData);

// The name of the dwIndex-th sub-key (sub-keys are ordered by name, ignoring case).
// *lpcchName: buffer size in characters in, name length (without the NUL) out. lpClass receives
// an empty text; lpftLastWriteTime the time the hive file was last written.
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD* lpReserved, char* lpClass,
                  DWORD* lpcchClass, FILETIME* lpftLastWriteTime);

// The dwIndex-th value (in the order they were written), like RegQueryValueEx for its data.
LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                  DWORD* lpType, BYTE* lpData, DWORD* lpcbData);

LONG RegDeleteValue(HKEY hKey, const char* lpValueName);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED when it has some).
LONG RegDeleteKey(HKEY hKey, const char* lpSubKey);

// Deletes a key with everything below it; with lpSubKey null, empties hKey itself instead.
LONG RegDeleteTree(HKEY hKey, const char* lpSubKey);

namespace lx {

// One problem found while reading a hive file: the line is kept in the file as a comment the
// next time the hive is written, so that nothing typed into it is lost.
struct RegistryFileProblem {
  std::string file;
  int line = 0;
  std::string message;
  std::string text;
};

// The problems of the last reading of the hive behind hKey (empty when the file read cleanly).
// Each problem is also written once to stderr when the file is read.
std::vector<RegistryFileProblem> GetRegistryFileProblems(HKEY hKey);

// Why the hive file or lock this process opened last was refused: a symbolic link, a FIFO or
// another kind that is not a regular file, or a file with a second name (the call then answered
// ERROR_ACCESS_DENIED), or a lock another process held past the lock wait (ERROR_TIMEOUT). Empty
// when it was not refused. Also written to stderr.
std::string GetRegistryRefusal();

// How long a write waits for the hive's lock while another process holds it, before it answers
// ERROR_TIMEOUT: 30 s unless set. Writes hold the lock for milliseconds.
void SetRegistryLockWait(std::chrono::milliseconds wait);

// The folder holding HKLM.reg and HKCU.reg, as described at the top of this file.
std::string GetRegistryDirectory();
// The install prefix the build was configured with: the install root when nothing names another.
std::string DefaultInstallRoot();

}  // namespace lx
