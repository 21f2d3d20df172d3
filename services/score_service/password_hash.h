// Salted, slow password hashes (PBKDF2 with HMAC-SHA-256 through the platform's CNG), in one
// text: "pbkdf2-sha256$<iterations>$<salt, hex>$<key, hex>". The iteration count travels with
// the hash, so raising it later leaves older accounts readable.
#pragma once

#include <string>

namespace score_service {

constexpr unsigned kDefaultHashIterations = 10000;

// Empty when the platform could not hash (no random salt or no PBKDF2).
std::string HashPassword(const std::string& password, unsigned iterations = kDefaultHashIterations);
// False for a wrong password and for a stored text that is not a hash of this form.
bool CheckPassword(const std::string& password, const std::string& stored);
// Keys derived by CheckPassword since the process began (what a login costs, for tests and
// figures).
unsigned long PasswordChecks();

}  // namespace score_service
