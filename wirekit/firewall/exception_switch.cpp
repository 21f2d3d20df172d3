// The profile's switch that allows or forbids every exception at once. The platform keeps it
// negated ("exceptions not allowed"); callers see it the positive way round.
#include "wirekit/firewall.h"

#include <netfw.h>

#include "firewall/com_call.h"

using wirekit::detail::NoThrow;

int KXPFireWallImpl::AreExceptionAllowed() {
  if (!IsFirewallPresent()) return 0;
  return NoThrow([this] {
    VARIANT_BOOL notAllowed = VARIANT_TRUE;
    if (FAILED(profile_->get_ExceptionsNotAllowed(&notAllowed))) return 0;
    return notAllowed == VARIANT_FALSE ? 1 : 0;
  });
}

int KXPFireWallImpl::SetExceptionAllowed(int allowed) {
  if (!IsFirewallPresent()) return 0;
  return NoThrow([this, allowed] {
    VARIANT_BOOL notAllowed = allowed ? VARIANT_FALSE : VARIANT_TRUE;
    return SUCCEEDED(profile_->put_ExceptionsNotAllowed(notAllowed)) ? 1 : 0;
  });
}
