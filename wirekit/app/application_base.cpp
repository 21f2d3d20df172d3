#include "wirekit/application_base.h"

namespace {

// One object may serve as both sinks: it is destroyed only when neither slot holds it.
void Replace(KLogBase*& held, KLogBase* other_slot, KLogBase* sink) {
  if (held == sink) return;
  if (held != other_slot) delete held;
  held = sink;
}

}  // namespace

KApplicationBase::KApplicationBase() : trace_sink_(nullptr), error_sink_(nullptr) {}

KApplicationBase::~KApplicationBase() {
  Replace(trace_sink_, error_sink_, nullptr);
  Replace(error_sink_, trace_sink_, nullptr);
}

int KApplicationBase::Startup() { return 0; }

int KApplicationBase::Shutdown() { return 0; }

void KApplicationBase::SetTraceSink(KLogBase* sink) { Replace(trace_sink_, error_sink_, sink); }

void KApplicationBase::SetErrorSink(KLogBase* sink) { Replace(error_sink_, trace_sink_, sink); }
