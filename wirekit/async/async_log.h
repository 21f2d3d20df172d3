// The layer's trace and error lines go to the sinks of the application that the session returns,
// asked anew for every line. A socket without a session, an application or a sink logs nothing.
#pragma once

class KAsyncSessionBase;

namespace wirekit_async {

void TraceLine(KAsyncSessionBase *session, int level, const char *format, ...);
void ErrorLine(KAsyncSessionBase *session, const char *format, ...);

}  // namespace wirekit_async
