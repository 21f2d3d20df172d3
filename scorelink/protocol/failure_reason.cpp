/*
 * Turns the error number of a failed connect or reply wait into log text: a switch picks the
 * wording for each case, and WithCode appends the number where it is taken as a Winsock error.
 */
#include "protocol/failure_reason.h"

namespace scorelink {
namespace {

// Winsock error numbers, without the Winsock header.
constexpr int kWouldBlock = 10035;  // what a connect still pending at the end of its wait keeps
constexpr int kConnectionAborted = 10053;
constexpr int kConnectionReset = 10054;
constexpr int kTimedOut = 10060;
constexpr int kRefused = 10061;
constexpr int kHostNotFound = 11001;
// These two negative codes lie outside Winsock's positive numbers and must stay equal to
// ClientSocket::kPeerClosed and PacketChannel::kFramingError, or ReplyFailure would report them as
// plain receive failures.
constexpr int kPeerClosed = -2;
constexpr int kFramingError = -3;

std::string WithCode(const char* reason, int winsockError) {
  return std::string(reason) + " (Winsock error " + std::to_string(winsockError) + ")";
}

}  // namespace

std::string ConnectFailure(int winsockError) {
  switch (winsockError) {
    case kRefused:
      return WithCode("refused, nothing listens on that port", winsockError);
    case kWouldBlock:
    case kTimedOut:
      return WithCode("no answer within the connect wait", winsockError);
    case kHostNotFound:
      return WithCode("host name not found", winsockError);
    default:
      return WithCode("connect failed", winsockError);
  }
}

std::string ReplyFailure(int channelError, unsigned waitMs) {
  switch (channelError) {
    // Zero means the channel did not break, so the time ran out; this is the one case that uses
    // waitMs, e.g. 5000 gives "no reply within 5000 ms".
    case 0:
      return "no reply within " + std::to_string(waitMs) + " ms";
    case kPeerClosed:
      return "the server closed the connection";
    case kFramingError:
      return "the reply's length prefix is out of bounds";
    case kConnectionAborted:
    case kConnectionReset:
      return WithCode("the connection was reset", channelError);
    default:
      return WithCode("receive failed", channelError);
  }
}

}  // namespace scorelink
