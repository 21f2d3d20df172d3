// The time bounds of connecting and of waiting for a reply, process-wide so that tests (and the
// tests of the session worker) can shrink them.
#pragma once

#include <windows.h>

namespace scorelink {

struct WaitBounds {
  static constexpr DWORD kConnectWaitMs = 5000;
  static constexpr DWORD kReplyDeadlineMs = 60000;
  static constexpr DWORD kReplyStepMs = 100;

  DWORD connectWaitMs = kConnectWaitMs;
  // The whole reply wait, measured from its start: a peer that trickles bytes cannot stretch it.
  DWORD replyDeadlineMs = kReplyDeadlineMs;
  // Longest single wait for the socket to become readable.
  DWORD replyStepMs = kReplyStepMs;
};

WaitBounds& ProcessWaitBounds();

}  // namespace scorelink
