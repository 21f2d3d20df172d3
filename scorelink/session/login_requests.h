// The session's side of the login window's LoginRequests: the texts go into the session record
// and the matching request event wakes the worker.
#pragma once

#include "ui/session_link.h"

namespace scorelink {

// The one instance of the process, handed to the login window before it is shown.
LoginRequests& WindowRequests();

}  // namespace scorelink
