/*
 * Makes salted password hashes as text, checks passwords against them and tells which ones are
 * weaker than the policy asks. The policy picks the scheme and cost for new hashes only:
 * CheckPassword goes by the stored text, whose prefix selects Argon2id or PBKDF2 and which carries
 * its own salt and cost. The PBKDF2 work is done here through CNG, the Argon2id work by the
 * Argon2id functions.
 */
#include "password_hash.h"

#include <windows.h>
#include <bcrypt.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace score_service {
namespace {

// Sizes for new PBKDF2 hashes: 32 hex characters of salt and 64 of key. A stored salt may have
// another length, but a key of another length never matches.
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;
const char kScheme[] = "pbkdf2-sha256";
const char kArgon2Scheme[] = "$argon2id$";

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

bool FromHex(const std::string& text, std::vector<uint8_t>* bytes) {
  // Empty text is refused, so a stored hash with no salt or no key does not parse.
  if (text.empty() || text.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    unsigned long value = std::strtoul(pair, &end, 16);
    if (*end != '\0' || pair[0] == '+' || pair[0] == '-' || pair[0] == ' ') return false;
    bytes->push_back(static_cast<uint8_t>(value));
  }
  return true;
}

bool Derive(const std::string& password, const std::vector<uint8_t>& salt, unsigned iterations,
            std::vector<uint8_t>* key) {
  BCRYPT_ALG_HANDLE hmac = nullptr;
  // PBKDF2 runs on a keyed hash, hence the HMAC flag on the provider.
  if (!BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
    return false;
  key->assign(kKeyBytes, 0);
  // An empty password is a valid key; CNG wants a non-null pointer for it all the same.
  static UCHAR none = 0;
  PUCHAR secret = password.empty() ? &none : reinterpret_cast<PUCHAR>(const_cast<char*>(password.data()));
  // `iterations` must not be 0: ParsePbkdf2 rejects that count, and HashPassword takes this way
  // only with a non-zero one.
  NTSTATUS status = BCryptDeriveKeyPBKDF2(hmac, secret, static_cast<ULONG>(password.size()),
                                          const_cast<PUCHAR>(salt.data()), static_cast<ULONG>(salt.size()), iterations,
                                          key->data(), static_cast<ULONG>(key->size()), 0);
  BCryptCloseAlgorithmProvider(hmac, 0);
  return BCRYPT_SUCCESS(status);
}

// Compares every byte whatever the first difference, so the time says nothing of where it lies.
bool SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return false;
  uint8_t difference = 0;
  // A differing bit, once gathered, stays set: 0x41 against 0x43 leaves 0x02 to the end.
  for (size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}

bool RandomBytes(size_t count, std::string* bytes) {
  bytes->assign(count, '\0');
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&(*bytes)[0]), static_cast<ULONG>(count),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

// A PBKDF2 text's iteration count, salt and key; false when it is not one.
bool ParsePbkdf2(const std::string& stored, unsigned* iterations, std::vector<uint8_t>* salt,
                 std::vector<uint8_t>* key) {
  // In "pbkdf2-sha256$600000$..." a is 13 and b is 20, which leaves six digits between them. After
  // a missing '$', npos + 1 wraps to 0 and the next search merely starts over; the test below
  // refuses the text before a position is used.
  const size_t a = stored.find('$'), b = stored.find('$', a + 1), c = stored.find('$', b + 1);
  if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return false;
  if (stored.compare(0, a, kScheme) != 0) return false;
  const std::string count = stored.substr(a + 1, b - a - 1);
  // Nine digits at most, 999999999, fit a 32-bit unsigned. The digit test comes first because
  // strtoul would also take a sign or leading spaces.
  if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos) return false;
  *iterations = static_cast<unsigned>(std::strtoul(count.c_str(), nullptr, 10));
  return *iterations != 0 && FromHex(stored.substr(b + 1, c - b - 1), salt) && FromHex(stored.substr(c + 1), key);
}

std::string HashPbkdf2(const std::string& password, unsigned iterations) {
  std::string random;
  std::vector<uint8_t> key;
  if (!RandomBytes(kSaltBytes, &random)) return std::string();
  const std::vector<uint8_t> salt(random.begin(), random.end());
  if (!Derive(password, salt, iterations, &key)) return std::string();
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + Hex(salt) + "$" + Hex(key);
}

// Atomic, because several hash threads can check passwords at once.
std::atomic<unsigned long> checks{0};

}  // namespace

std::string HashPassword(const std::string& password, const PasswordPolicy& policy) {
  if (policy.pbkdf2Iterations != 0) return HashPbkdf2(password, policy.pbkdf2Iterations);
  std::string salt;
  if (!RandomBytes(kArgon2SaltBytes, &salt)) return std::string();
  return Argon2idHash(password, salt, policy.argon2MemoryKib, policy.argon2Passes);
}

unsigned long PasswordChecks() { return checks; }

bool CheckPassword(const std::string& password, const std::string& stored, bool* failed) {
  if (failed != nullptr) *failed = false;
  // The - 1 leaves out the terminating zero, so ten characters are compared. A shorter or empty
  // stored text simply compares unequal.
  if (stored.compare(0, sizeof kArgon2Scheme - 1, kArgon2Scheme) == 0) {
    Argon2Cost cost;
    // An unreadable hash counts as no check and leaves `*failed` false, so the caller sees it as a
    // wrong password.
    if (!Argon2idCost(stored, &cost)) return false;
    ++checks;
    return Argon2idCheck(password, stored, failed);
  }
  unsigned iterations = 0;
  std::vector<uint8_t> salt, expected, key;
  if (!ParsePbkdf2(stored, &iterations, &salt, &expected)) return false;
  ++checks;
  if (!Derive(password, salt, iterations, &key)) {
    if (failed != nullptr) *failed = true;
    return false;
  }
  return SameBytes(key, expected);
}

bool NeedsRehash(const std::string& stored, const PasswordPolicy& policy) {
  Argon2Cost cost;
  if (Argon2idCost(stored, &cost))
    return policy.pbkdf2Iterations == 0 &&
           (cost.memoryKib < policy.argon2MemoryKib || cost.passes < policy.argon2Passes);
  unsigned iterations = 0;
  std::vector<uint8_t> salt, key;
  // Text of neither form is not reported as weaker: CheckPassword accepts no password for it, so
  // there is never one to hash anew.
  if (!ParsePbkdf2(stored, &iterations, &salt, &key)) return false;
  // Lowering the policy replaces nothing: a hash of 600000 iterations stays under a policy of
  // 100000, while one of 50000 is due for replacement.
  return policy.pbkdf2Iterations == 0 || iterations < policy.pbkdf2Iterations;
}

}  // namespace score_service
