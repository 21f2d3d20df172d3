/*
 * Both bodies are empty; this base does no setup or cleanup.
 */
#include "wirekit/sync_session.h"

KSyncSessionBase::KSyncSessionBase() {}

KSyncSessionBase::~KSyncSessionBase() {}
