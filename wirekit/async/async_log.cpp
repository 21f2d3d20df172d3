#include "async/async_log.h"

#include <cstdarg>

#include "wirekit/application_base.h"
#include "wirekit/async_session.h"
#include "wirekit/log.h"

namespace wirekit_async {

namespace {

KApplicationBase *ApplicationOf(KAsyncSessionBase *session) {
  return session != nullptr ? session->GetApplication() : nullptr;
}

}  // namespace

void TraceLine(KAsyncSessionBase *session, int level, const char *format, ...) {
  KApplicationBase *application = ApplicationOf(session);
  KLogBase *sink = application != nullptr ? application->TraceSink() : nullptr;
  if (sink == nullptr) return;
  va_list values;
  va_start(values, format);
  sink->TraceV(level, format, values);
  va_end(values);
}

void ErrorLine(KAsyncSessionBase *session, const char *format, ...) {
  KApplicationBase *application = ApplicationOf(session);
  KLogBase *sink = application != nullptr ? application->ErrorSink() : nullptr;
  if (sink == nullptr) return;
  va_list values;
  va_start(values, format);
  sink->ErrorV(format, values);
  va_end(values);
}

}  // namespace wirekit_async
