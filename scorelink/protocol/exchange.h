// The one skeleton of the three front-end exchanges: send the request, wait for its reply,
// check it and look its acknowledgement up in the exchange's table, logging what the exchange's
// texts say and handing back the box the table gives the outcome (the session shows it). Each
// exchange file keeps only its request and its texts.
#pragma once

#include <cstddef>
#include <string>

#include "protocol/packet_wait.h"

namespace scorelink {

class ServiceConnection;

// A message box for the player; no box when the text is nullptr.
struct Notice {
  const char* text = nullptr;
  const char* title = nullptr;
  unsigned type = 0;
};

// One known acknowledgement: its log line (nullptr: none) and its box.
struct AckRow {
  int code;
  const char* logLine;
  Notice notice;
};

struct ExchangeTexts {
  unsigned char replyType;
  // Reply failures: the log line of each (the type and the length are its %d) and the boxes.
  const char* noReplyLog;
  const char* wrongTypeLog;
  const char* tooShortLog;
  Notice noReplyNotice;
  Notice badReplyNotice;  // wrong type or too short
  // A sound reply: a first line, then the row of its code or, for another code, the unknown
  // line (the code is its %d) and box.
  const char* resultLog;
  const AckRow* rows;
  size_t rowCount;
  const char* unknownAckLog;
  Notice unknownAckNotice;
};

// What the exchange came to: the acknowledgement of a sound reply, whether the table knew it,
// and the message box the table gives this outcome (none when its text is nullptr). The log
// lines are written by then; the box is the caller's to show.
struct Acknowledgement {
  bool received = false;
  int code = 0;
  bool known = false;
  Notice notice;
  // The wait was given up (the limit's event): the connection was closed with it, so that no
  // late reply can be taken for another exchange's.
  bool givenUp = false;

  bool Accepted() const { return received && code == 1; }
};

// Sends `request`, writes `sentLog` (when not empty) and waits for the reply, holding the
// connection's turn throughout; the wait for the turn and the wait for the reply share `limit`,
// and a turn that does not come within it counts as no reply. Send failures are not looked at:
// they show later as a missing reply.
Acknowledgement RunExchange(ServiceConnection& connection, const std::string& request, const std::string& sentLog,
                            const ExchangeTexts& texts, const WaitLimit& limit = WaitLimit());

}  // namespace scorelink
