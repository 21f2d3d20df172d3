#include "protocol/session_worker.h"

namespace scorelink {
// No network session yet: the worker reports a failed network with result code 0.
bool zqGameInitNetwork(ServiceConnection*, HWND) { return false; }
}  // namespace scorelink
