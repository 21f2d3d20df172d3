/*
 * Supplies session defaults that answer 0 and leave their arguments alone.
 */
#include "wirekit/async_session.h"

KAsyncSessionBase::KAsyncSessionBase() {}

KAsyncSessionBase::~KAsyncSessionBase() {}

// Does not touch the result, so a session that accepts into connection objects needs its own
// handler to see the completion.
int KAsyncSessionBase::HandleAccept(KAsyncAcceptResultImplEx&) { return 0; }

int KAsyncSessionBase::HandleDisconnect(KAsyncDisconnectResultImpl&) { return 0; }

int KAsyncSessionBase::ReservedSlot10() { return 0; }

int KAsyncSessionBase::ReservedSlot11() { return 0; }

int KAsyncSessionBase::ReservedSlot12() { return 0; }

int KAsyncSessionBase::ReservedSlot13() { return 0; }

int KAsyncSessionBase::ReservedSlot14() { return 0; }

int KAsyncSessionBase::ReservedSlot17() { return 0; }
