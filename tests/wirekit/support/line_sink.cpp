/*
 * Formats log lines into text and stores them under a mutex, to be read back as copies. Both write
 * paths meet in Keep, with error lines at level 0; HostApplication registers one sink for traces
 * and another for errors.
 */
#include "line_sink.h"

#include <cstdio>
#include <stdexcept>

namespace wirekit_test {

void LineSink::TraceV(int level, const char* format, va_list values) { Keep(level, format, values); }

void LineSink::ErrorV(const char* format, va_list values) { Keep(0, format, values); }

void LineSink::Keep(int level, const char* format, va_list values) {
  char text[1024];
  // Longer output is cut to 1023 characters plus the terminator, so a 2000-character line keeps
  // its first 1023.
  std::vsnprintf(text, sizeof(text), format, values);
  bool throwing;
  {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back({level, text});
    throwing = throwing_;
  }
  // Thrown after the lock is released, from the flag copied under it, when the line is already
  // stored.
  if (throwing) throw std::runtime_error("sink failed");
}

std::vector<LineSink::Line> LineSink::Lines() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lines_;
}

std::vector<std::string> LineSink::Texts() const {
  std::vector<std::string> texts;
  for (const Line& line : Lines()) texts.push_back(line.text);
  return texts;
}

void LineSink::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  lines_.clear();
}

void LineSink::SetThrowing(bool throwing) {
  std::lock_guard<std::mutex> hold(lock_);
  throwing_ = throwing;
}

HostApplication::HostApplication() : trace_(new LineSink), error_(new LineSink) {
  SetTraceSink(trace_);
  SetErrorSink(error_);
}

}  // namespace wirekit_test
