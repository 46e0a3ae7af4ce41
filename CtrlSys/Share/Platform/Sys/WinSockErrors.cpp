/*
 * Translates errno values to WinSock numbers, and numbers to names, by linear search of one
 * constant table, generated from the same list as the constants so that they agree.
 */
#include "Platform/Sys/WinSockErrors.h"

namespace lx {

namespace {

struct WsaError {
  int number;
  int errnoValue;
  const char* name;
};

constexpr WsaError kWsaErrors[] = {
#define LX_WSA_ERROR(name, number, errnoValue) {number, errnoValue, #name},
#include "Platform/Sys/WinSockErrors.def"
#undef LX_WSA_ERROR
    {WSASYSCALLFAILURE, 0, "WSASYSCALLFAILURE"},
};

struct ErrnoAlias {
  int errnoValue;
  int number;
};

constexpr ErrnoAlias kAliases[] = {
    {EAGAIN, WSAEWOULDBLOCK}, {EPERM, WSAEACCES}, {ENFILE, WSAEMFILE}, {ENOMEM, WSAENOBUFS}, {EPIPE, WSAECONNRESET},
};

}  // namespace

int WsaErrorFromErrno(int errnoValue) {
  // Without this test, 0 would match a table entry whose errnoValue is 0, such as
  // WSASYSCALLFAILURE, and success would read as a failure.
  if (errnoValue == 0) return 0;
  for (const WsaError& e : kWsaErrors) {
    if (e.errnoValue == errnoValue) return e.number;
  }
  for (const ErrnoAlias& a : kAliases) {
    if (a.errnoValue == errnoValue) return a.number;
  }
  return WSASYSCALLFAILURE;
}

const char* GetWsaErrorName(int wsaError) {
  for (const WsaError& e : kWsaErrors) {
    if (e.number == wsaError) return e.name;
  }
  return nullptr;
}

}  // namespace lx
