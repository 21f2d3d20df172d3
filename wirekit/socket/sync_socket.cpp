/*
 * This constructor ignores the session pointer, and the destructor body is empty.
 */
#include "wirekit/sync_socket.h"

KSyncSocketBase::KSyncSocketBase(KSyncSessionBase*) {}

KSyncSocketBase::~KSyncSocketBase() {}
