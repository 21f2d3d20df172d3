// Winsock's extension functions (TransmitFile, AcceptEx, GetAcceptExSockaddrs) are reached
// through an entry point that each provider hands out per socket.
#pragma once

#include <winsock2.h>

namespace wirekit_async {

// SIO_GET_EXTENSION_FUNCTION_POINTER for the GUID; false (entry untouched) on SOCKET_ERROR.
bool LoadExtensionFunction(SOCKET socket, GUID id, void** entry);

}  // namespace wirekit_async
