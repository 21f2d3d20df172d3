/*
 * Trace and Error wrap their variable arguments in a va_list and pass it to TraceV and ErrorV.
 */
#include "wirekit/log.h"

KLogBase::KLogBase() {}

KLogBase::~KLogBase() {}

void KLogBase::Trace(int level, const char* format, ...) {
  va_list values;
  va_start(values, format);
  TraceV(level, format, values);
  va_end(values);
}

void KLogBase::Error(const char* format, ...) {
  va_list values;
  va_start(values, format);
  ErrorV(format, values);
  va_end(values);
}
