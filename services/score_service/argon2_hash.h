// Argon2id password hashes in the reference library's standard encoded form,
// "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<hash>" (both in unpadded base64), which
// carries its own cost: raising the cost later leaves older hashes readable. Portable: the salt
// comes from the caller (the platform's random source), so this is also built natively and
// checked under the sanitizers.
#pragma once

#include <cstdint>
#include <string>

namespace score_service {

struct Argon2Cost {
  uint32_t memoryKib = 0;
  uint32_t passes = 0;
  uint32_t lanes = 0;
};

// Today's recommended strength for password storage: 19 MiB, 2 passes, 1 lane.
constexpr uint32_t kArgon2MemoryKib = 19456;
constexpr uint32_t kArgon2Passes = 2;
// What a hash may ask for, made or read: a stored text beyond these is refused rather than
// allowed to take a gibibyte per check or hold a hash thread for minutes.
constexpr uint32_t kArgon2MinMemoryKib = 8;
constexpr uint32_t kArgon2MaxMemoryKib = 1024 * 1024;
constexpr uint32_t kArgon2MaxPasses = 100;
constexpr uint32_t kArgon2MaxLanes = 16;
constexpr size_t kArgon2SaltBytes = 16;
constexpr size_t kArgon2HashBytes = 32;

// The encoded hash of `password` with `salt` (kArgon2SaltBytes of the caller's random bytes) at
// one lane; empty when the cost is out of bounds or the library failed (its memory could not
// be had).
std::string Argon2idHash(const std::string& password, const std::string& salt, uint32_t memoryKib, uint32_t passes);
// The cost `stored` asks for; false when it is not an Argon2id hash of the current version in
// the encoded form, or asks for more than the bounds above.
bool Argon2idCost(const std::string& stored, Argon2Cost* cost);
// False for a wrong password and for a text that Argon2idCost refuses; also when the check
// could not be made (its memory could not be had), with `*failed` set then.
bool Argon2idCheck(const std::string& password, const std::string& stored, bool* failed = nullptr);

}  // namespace score_service
