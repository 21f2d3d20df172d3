/*
 * Finds a session's log sinks by going from session to application to sink, with null for a
 * missing link, so a line writer tests one pointer.
 */
#include "async/async_log.h"

#include "wirekit/application_base.h"
#include "wirekit/async_session.h"

namespace wirekit {
namespace detail {

namespace {

KApplicationBase* ApplicationOf(KAsyncSessionBase* session) {
  return session != nullptr ? session->GetApplication() : nullptr;
}

}  // namespace

// A throw from GetApplication passes through here and ends in the caller's Guarded.
KLogBase* TraceSinkOf(KAsyncSessionBase* session) {
  KApplicationBase* application = ApplicationOf(session);
  return application != nullptr ? application->TraceSink() : nullptr;
}

KLogBase* ErrorSinkOf(KAsyncSessionBase* session) {
  KApplicationBase* application = ApplicationOf(session);
  return application != nullptr ? application->ErrorSink() : nullptr;
}

}  // namespace detail
}  // namespace wirekit
