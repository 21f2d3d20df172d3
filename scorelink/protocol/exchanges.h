// The three request/reply exchanges with a front-end server (login_exchange.cpp,
// registration_exchange.cpp, upload_exchange.cpp). Each blocks its caller until the reply comes
// or the reply wait gives up, logs what happened and, for the login and the registration, tells
// the player in a message box.
#pragma once

#include <cstdint>

namespace scorelink {

class ServiceConnection;

// Login with the session record's login texts. True only for acknowledgement 1. Codes 1, 2, 3
// and 6 make the attempted name the session's account name.
bool RegisterUser(ServiceConnection& connection, uint32_t routerValue, int32_t gameId);

// Registration with the session record's registration texts. True only for acknowledgement 1,
// which also sets the account name and the registered and logged-in flags.
bool UserReg(ServiceConnection& connection, uint32_t routerValue, int32_t gameId);

// True only for acknowledgement 1. No message box in any case.
bool UploadGameScore(ServiceConnection& connection, int32_t gameId, int32_t score, const char* account);

}  // namespace scorelink
