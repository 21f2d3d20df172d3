// The one seam through which a test build of the service changes its answers (a silent router,
// replies of the wrong type, acknowledgement codes given in advance). The product installs no
// hooks: every call below sits behind a pointer that is null there, and no option of the
// product's command line sets one.
#pragma once

#include <cstdint>
#include <string>

namespace score_service {

struct SessionOutput;

class ServiceHooks {
 public:
  virtual ~ServiceHooks() = default;
  // False: the router holds a new connection without sending its list.
  virtual bool RouterAnswers() = 0;
  // True with a code: the request of this type is answered with it instead of the book's
  // decision, and a given 1 has the effect of a success (logged in, registered, stored).
  virtual bool GivenAck(uint8_t type, uint8_t* ack) = 0;
  // Writes the acknowledgement `ack` of a request of `type` into `out`, or what stands for it.
  virtual void Answer(uint8_t type, uint8_t ack, SessionOutput& out) = 0;
};

}  // namespace score_service
