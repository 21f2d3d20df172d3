// A log sink that keeps every formatted line, and an application that holds two of them, so that
// a host (or a test) can read back what the completion-port layer wrote. Safe to write from
// every worker thread at once.
#pragma once

#include <wirekit/application_base.h>
#include <wirekit/log.h>

#include <mutex>
#include <string>
#include <vector>

namespace wirekit_test {

class LineSink : public KLogBase {
 public:
  struct Line {
    int level;  // 0 for error lines
    std::string text;
  };

  void TraceV(int level, const char* format, va_list values) override;
  void ErrorV(const char* format, va_list values) override;

  std::vector<Line> Lines() const;
  std::vector<std::string> Texts() const;
  void Clear();
  // Makes every later write throw after keeping its line, as a failing sink would.
  void SetThrowing(bool throwing);

 private:
  void Keep(int level, const char* format, va_list values);

  mutable std::mutex lock_;
  std::vector<Line> lines_;
  bool throwing_ = false;
};

class HostApplication : public KApplicationBase {
 public:
  HostApplication();
  LineSink& Traces() { return *trace_; }
  LineSink& Errors() { return *error_; }

 private:
  LineSink* trace_;  // owned by the base, as every sink is
  LineSink* error_;
};

}  // namespace wirekit_test
