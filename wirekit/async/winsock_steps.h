// Small Winsock steps that every request path of the completion-port layer repeats: refusing a
// call the way a failed Winsock call looks, clearing the OVERLAPPED before a request reuses it,
// the abortive close, unsigned arithmetic that stops at 0, and loading an extension function.
#pragma once

#include <winsock2.h>
#include <mswsock.h>
#include <windows.h>

namespace wirekit {
namespace detail {

// Refusals look like any other failed Winsock call to the caller: 0 with the reason in
// WSAGetLastError.
inline int Refuse(int error = WSAEINVAL) {
  WSASetLastError(error);
  return 0;
}

// A request that the call either completed at once or left pending: a completion follows both.
inline bool Issued(int result) { return result != SOCKET_ERROR || WSAGetLastError() == WSA_IO_PENDING; }

// The status and position fields of a result that goes out with a new request. The system
// writes the status there; a stale STATUS_PENDING from the last request must not survive.
inline void ClearRequest(OVERLAPPED& request) {
  request.Internal = 0;
  request.InternalHigh = 0;
  request.Offset = 0;
  request.OffsetHigh = 0;
}

inline DWORD LessOrZero(DWORD value, DWORD minus) { return minus > value ? 0 : value - minus; }

// Zero linger makes closesocket reset the connection instead of lingering over unsent data,
// and it ends an AcceptEx pending on the handle.
inline void SetAbortiveLinger(SOCKET socket) {
  linger reset = {1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof(reset));
}

inline void AbortiveClose(SOCKET socket) {
  SetAbortiveLinger(socket);
  closesocket(socket);
}

// Closes a handle that a failed step leaves behind without losing that step's error code.
inline void CloseKeepingError(SOCKET socket) {
  const int error = WSAGetLastError();
  closesocket(socket);
  WSASetLastError(error);
}

// Winsock's extension functions (TransmitFile, AcceptEx, GetAcceptExSockaddrs) are reached
// through an entry point that each provider hands out per socket. False (entry untouched) on
// SOCKET_ERROR.
template <typename Entry>
bool LoadExtensionFunction(SOCKET socket, GUID id, Entry& entry) {
  void* loaded = nullptr;
  DWORD returned = 0;
  if (WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof(id), &loaded, sizeof(loaded), &returned, nullptr,
               nullptr) == SOCKET_ERROR) {
    return false;
  }
  entry = reinterpret_cast<Entry>(loaded);
  return true;
}

}  // namespace detail
}  // namespace wirekit
