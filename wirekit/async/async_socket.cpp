/*
 * Keeps a socket's session pointer and prepares handles for sharing with another process.
 */
#include "wirekit/async_socket.h"

KAsyncSocketBase::KAsyncSocketBase(KAsyncSessionBase* session) : session_(session) {}

KAsyncSocketBase::~KAsyncSocketBase() {}

int KAsyncSocketBase::Duplicate(DWORD processId, WSAPROTOCOL_INFOA* info) {
  return WSADuplicateSocketA(socket_, processId, info) == SOCKET_ERROR ? 0 : 1;
}

// On success returns the source handle, not a new one; the target process opens its own from info.
SOCKET KAsyncSocketBase::Duplicate(SOCKET socket, DWORD processId, WSAPROTOCOL_INFOA* info) {
  return WSADuplicateSocketA(socket, processId, info) == SOCKET_ERROR ? INVALID_SOCKET : socket;
}

int KAsyncSocketBase::ReadEx(char*, DWORD) { return -1; }
