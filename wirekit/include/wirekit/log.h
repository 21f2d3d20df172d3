// wirekit/log.h - the interface of a log sink.
//
// The library has no sink of its own: a program derives one and hands it to its application
// object (KApplicationBase::SetTraceSink / SetErrorSink), which then owns it. The completion-
// port layer calls Trace (levels 1 and 8) and Error from all of its threads, so a sink
// serialises its own output.
//
// Virtual operations in slot order:
//   0 destructor
//   1 TraceV  - Trace with its values as a va_list
//   2 Trace
//   3 ErrorV  - Error with its values as a va_list
//   4 Error
// A sink implements TraceV and ErrorV; the variadic Trace and Error forward to them unless a
// sink overrides those too. The formats come from the library, never from the network: a sink
// passes the arguments on as values and never uses a formatted text as a format again.
#pragma once

#include <cstdarg>

#include "wirekit/config.h"

class WIREKIT_API KLogBase {
 public:
  virtual ~KLogBase();
  virtual void TraceV(int level, const char* format, va_list values) = 0;
  virtual void Trace(int level, const char* format, ...);
  virtual void ErrorV(const char* format, va_list values) = 0;
  virtual void Error(const char* format, ...);

 protected:
  KLogBase();
  KLogBase(const KLogBase&) = default;
  KLogBase& operator=(const KLogBase&) = default;
};
