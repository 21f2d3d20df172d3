// Sockets shut down and parked for a later close. Nothing in the library closes them: the list
// only keeps the handles and their deadlines.
#include <ctime>
#include <vector>

#include "net/client_socket.h"

namespace scorelink {
namespace {

struct ParkedSocket {
  SOCKET handle;
  time_t closeAfter;
};

constexpr time_t kCloseDelaySeconds = 30;

std::vector<ParkedSocket>& ParkedSockets() {
  static std::vector<ParkedSocket>* parked = new std::vector<ParkedSocket>();
  return *parked;
}

}  // namespace

bool ClientSocket::DeferredClose() {
  if (shutdown(handle_, SD_BOTH) == 0) {
    ParkedSockets().push_back({handle_, std::time(nullptr) + kCloseDelaySeconds});
    handle_ = INVALID_SOCKET;  // the list holds it now
    return true;
  }
  // A socket that cannot be shut down is reset instead of lingering.
  linger abort = {1, 0};
  setsockopt(handle_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
  handle_ = INVALID_SOCKET;
  return false;
}

}  // namespace scorelink
