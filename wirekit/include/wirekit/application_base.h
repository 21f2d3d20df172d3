// wirekit/application_base.h - the application object as the completion-port layer sees it:
// the holder of the trace and error sinks.
//
// A subclass hands the sinks over with SetTraceSink / SetErrorSink; from then on the
// application owns them and destroys them (trace sink first) when it is destroyed. Setting a
// sink again destroys the one held before. The layer reads them with TraceSink() / ErrorSink(),
// which may be null.
//
// Virtual operations in slot order:
//   0 destructor
//   1 Startup()  - returns 0; for the program's own start-up steps, never called by the library
//   2 Shutdown() - returns 0; for the program's own clean-up steps, never called by the library
// Not copyable.
#pragma once

#include "wirekit/config.h"
#include "wirekit/log.h"

class WIREKIT_API KApplicationBase {
 public:
  KApplicationBase();
  virtual ~KApplicationBase();
  KApplicationBase(const KApplicationBase&) = delete;
  KApplicationBase& operator=(const KApplicationBase&) = delete;

  virtual int Startup();
  virtual int Shutdown();

  KLogBase* TraceSink() const { return trace_sink_; }
  KLogBase* ErrorSink() const { return error_sink_; }

 protected:
  void SetTraceSink(KLogBase* sink);
  void SetErrorSink(KLogBase* sink);

 private:
  KLogBase* trace_sink_;
  KLogBase* error_sink_;
};
