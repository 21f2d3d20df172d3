// Salted, slow password hashes, each in one text that names its scheme and carries its cost, so
// that raising the cost later leaves older accounts readable:
// - new ones Argon2id in the standard encoded form (argon2_hash.h), salt from the platform's
//   random source (CNG);
// - "pbkdf2-sha256$<iterations>$<salt, hex>$<key, hex>", PBKDF2 with HMAC-SHA-256 through CNG,
//   what the service made before; still read, and replaced at the account's next good login.
#pragma once

#include <cstdint>
#include <string>

#include "argon2_hash.h"

namespace score_service {

// How new hashes are made, and so which stored ones are weaker than that.
struct PasswordPolicy {
  uint32_t argon2MemoryKib = kArgon2MemoryKib;
  uint32_t argon2Passes = kArgon2Passes;
  // Non-zero: new hashes are PBKDF2 of this many iterations instead, the former scheme (for
  // comparing the two; today's guidance for it is 600,000).
  uint32_t pbkdf2Iterations = 0;
};

// Empty when the platform could not hash (no random salt, no memory, a cost out of bounds).
std::string HashPassword(const std::string& password, const PasswordPolicy& policy = PasswordPolicy());
// False for a wrong password and for a stored text that is not a hash of either form; also when
// the platform could not make the check (no memory for it), with `*failed` set then: a right
// password may have been given.
bool CheckPassword(const std::string& password, const std::string& stored, bool* failed = nullptr);
// True when `stored` (a hash of either form) is weaker than what `policy` makes now: PBKDF2
// while Argon2id is made, fewer PBKDF2 iterations, or Argon2id with less memory or fewer passes.
// A hash stronger in one respect and weaker in another counts as weaker. An Argon2id hash is
// never weaker than PBKDF2 ones.
bool NeedsRehash(const std::string& stored, const PasswordPolicy& policy);
// Hashes checked by CheckPassword since the process began (what logins cost, for tests and
// figures).
unsigned long PasswordChecks();

}  // namespace score_service
