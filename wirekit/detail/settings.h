// The bounds of the library that tests change, in one process-wide record. Each field has its
// product default.
//
// Tests change a field only through SetSetting (or the test support's scoped override, which
// puts the old value back when it goes), and only while no object that reads it is in use on
// another thread. Nothing inside wirekit.dll is changed from outside: the DLL always runs on its
// defaults.
#pragma once

#include <utility>

#include "wirekit/completion_host.h"
#include "wirekit/thread_base.h"
#include "wirekit/thread_impl.h"

namespace wirekit {
namespace detail {

struct Settings {
  // How long KThreadBase::StopThread waits for the thread to end before it ends it by force.
  // Read at every stop.
  unsigned long threadStopWaitMs = KThreadBase::kStopWaitMs;
  // The wait time-out that each new KThreadImpl takes: the longest wait of its loop for an
  // event before it calls HandleTimeout.
  unsigned long networkWaitTimeoutMs = KThreadImpl::kWaitTimeoutMs;
  // How long destroying an accept operation waits for the system to report its pending accept
  // finished, after it has cancelled it.
  unsigned long acceptPendingWaitMs = 2000;
  // How many completions of one read/write socket with inline completions may run inline in a
  // row on one thread before the next one that finishes at once goes through the port (at
  // least 1 is used). Read at every such completion. 4 is two round trips of a read and a
  // write: with 16, a connection whose client answers at once was served up to eight times
  // before the others, and at 1,000 connections some got none for seconds.
  unsigned long inlineCompletionsInRow = 4;
  // A completion that finished at once when its socket's row was full waits in the ready queue of
  // the host's worker that runs the row, if it has room, instead of being posted to the port: the
  // queue's entries, made when a worker starts (0: every such completion is posted).
  unsigned long inlineReadyQueueSize = 4096;
  // A worker whose ready queue holds completions serves them in passes and gives the port a turn
  // (its packets taken without waiting) after each, so that connections whose requests went
  // pending are served between the ready ones: a pass, and the port's turn, take as many as the
  // queue held. A pass after the port was found empty takes at least this many (at least 1 is
  // used): each look at an empty port is a request for nothing. Read when a worker starts.
  unsigned long inlineReadyPollEvery = 8;
  // How long KCompletionHostImpl::Stop() without an argument, and the host's destructor, wait for
  // the drain and then for the workers to end. Read at every stop.
  unsigned long completionHostStopWaitMs = KCompletionHostImpl::kStopWaitMs;
  // Lean idle reads (option 0x10): a Read waits with the 0-byte read first only when at least
  // this long has passed since the socket's previous Read (and for its first one), so that a
  // busy connection reads at once as without the option. Read at every Read.
  unsigned long leanIdleAfterMs = 1000;
  // Growing reads (option 0x20): the span a Read first offers of the read buffer, and the least it
  // shrinks back to. Read when a socket is constructed.
  unsigned long growingReadStartBytes = 4096;
  // Growing reads: after this many reads in a row that each took no more than a quarter of the
  // span offered, the span halves (not below the start) and the pages behind it go back to the
  // system. Read at every Read.
  unsigned long growingReadShrinkAfter = 16;
};

const Settings& CurrentSettings();
Settings& WritableSettings();

// Sets one field and returns its old value.
template <class T>
T SetSetting(T Settings::*field, T value) {
  T old = std::move(WritableSettings().*field);
  WritableSettings().*field = std::move(value);
  return old;
}

}  // namespace detail
}  // namespace wirekit
