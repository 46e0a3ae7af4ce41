// WinSock error numbers for socket failures, made from errno, with their names for log texts.
// Callers that report failures as WinSock numbers (10035, 10054, ...) call WSAGetLastError()
// right after the failing socket call, or WsaErrorFromErrno with a saved errno or an
// std::error_code's value.
#pragma once

#include <cerrno>

#define LX_WSA_ERROR(name, number, errnoValue) inline constexpr int name = number;
#include "Platform/Sys/WinSockErrors.def"
#undef LX_WSA_ERROR
// A failure that has no WinSock number of its own.
inline constexpr int WSASYSCALLFAILURE = 10107;

namespace lx {

// The WinSock number for an errno value; 0 for 0; WSASYSCALLFAILURE for any errno outside
// the socket set. Beside each number's own errno: EAGAIN gives WSAEWOULDBLOCK, EPERM
// WSAEACCES, ENFILE WSAEMFILE, ENOMEM WSAENOBUFS, EPIPE (writing to a connection the peer
// reset or closed) WSAECONNRESET.
int WsaErrorFromErrno(int errnoValue);

// The name of a WinSock number ("WSAECONNRESET"), or nullptr for an unknown number.
const char* GetWsaErrorName(int wsaError);

}  // namespace lx

inline int WSAGetLastError() { return lx::WsaErrorFromErrno(errno); }
