/*
 * Keeps one process-wide session record, handed out by reference without a lock, and a separate
 * on/off switch that threads read and set through interlocked calls.
 */
#include "api/session_state.h"

#include <cstring>

#include "protocol/service_connection.h"

namespace scorelink {
namespace {
ScoreSessionState g_session;
volatile LONG g_enabled = 1;
}  // namespace

ScoreSessionState::ScoreSessionState() {
  // Manual-reset and initially unsignalled: a request set before anyone waits stays set until it
  // is reset.
  for (HANDLE& event : requestEvents) event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

ScoreSessionState::~ScoreSessionState() {
  for (HANDLE event : requestEvents)
    if (event) CloseHandle(event);
  delete frontEnd;
}

// Takes ownership; passing the current connection again leaves it alive.
void ScoreSessionState::ReplaceFrontEnd(ServiceConnection* connection) {
  ServiceConnection* previous = frontEnd;
  frontEnd = connection;
  if (previous != connection) delete previous;
}

void ScoreSessionState::SetAccountName(const char* name) {
  std::strncpy(accountName, name ? name : "", sizeof accountName - 1);
  accountName[sizeof accountName - 1] = '\0';
}

ScoreSessionState& Session() { return g_session; }

bool ServiceEnabled() { return InterlockedCompareExchange(&g_enabled, 0, 0) != 0; }
void SetServiceEnabled(bool enabled) { InterlockedExchange(&g_enabled, enabled ? 1 : 0); }

}  // namespace scorelink
