// The three request/reply exchanges with a front-end server (login_exchange.cpp,
// registration_exchange.cpp, upload_exchange.cpp). Each takes what it sends as parameters,
// blocks its caller until the reply comes or the wait (`limit`) ends, logs what happened and
// hands back its outcome with the message box that the outcome calls for: the caller shows it
// and keeps what the outcome means for the session.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/exchange.h"

namespace scorelink {

class ServiceConnection;

// Login. Accepted only for acknowledgement 1; an outcome the table knows (codes 1, 2, 3 and 6)
// names the account that was tried, refused or not. Nothing is sent (an empty outcome) when a
// text is longer than its field allows.
Acknowledgement RegisterUser(ServiceConnection& connection, uint32_t routerValue, int32_t gameId,
                             const std::string& name, const std::string& password,
                             const WaitLimit& limit = WaitLimit());

// Registration of a new account. Accepted only for acknowledgement 1, which also logs the
// account in. Nothing is sent when a text does not fit its field.
Acknowledgement UserReg(ServiceConnection& connection, uint32_t routerValue, int32_t gameId, const std::string& name,
                        const std::string& password, const std::string& email, const WaitLimit& limit = WaitLimit());

// True only for acknowledgement 1. No message box in any case.
bool UploadGameScore(ServiceConnection& connection, int32_t gameId, int32_t score, const char* account,
                     const WaitLimit& limit = WaitLimit());

}  // namespace scorelink
