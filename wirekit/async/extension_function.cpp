/*
 * Fetches a provider's extension entry point with one WSAIoctl call.
 */
#include "async/extension_function.h"

namespace wirekit_async {

bool LoadExtensionFunction(SOCKET socket, GUID id, void** entry) {
  void* loaded = nullptr;
  DWORD returned = 0;
  // Without an OVERLAPPED or completion routine the call finishes before it returns, so loaded can
  // be a local.
  if (WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof(id), &loaded, sizeof(loaded), &returned, nullptr,
               nullptr) == SOCKET_ERROR) {
    return false;
  }
  *entry = loaded;
  return true;
}

}  // namespace wirekit_async
