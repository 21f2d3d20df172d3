/*
 * Makes and checks encoded password hashes, holding the cost within fixed limits both ways.
 * Argon2idCost walks one position through the stored text with Literal and Number, which move it
 * past what they match. Argon2idCheck runs that parser before the library sees the text, so
 * WithinBounds governs checking as well as hashing.
 */
#include "argon2_hash.h"

#include <argon2.h>

namespace score_service {
namespace {

// A decimal number from `text` at `*at` up to the first byte that is no digit; no sign, no
// leading zero, no more than fits.
bool Number(const std::string& text, size_t* at, uint32_t* value) {
  const size_t start = *at;
  uint64_t n = 0;
  // Ten digits cover the range of uint32_t and cannot overflow `n`; an eleventh stays unread, so
  // the Literal that follows in Argon2idCost fails on it.
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && *at - start < 10) {
    n = n * 10 + static_cast<uint64_t>(text[*at] - '0');
    ++*at;
  }
  // "0" passes but "019" does not, and 4294967296 is one too many.
  if (*at == start || (text[start] == '0' && *at - start > 1) || n > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(n);
  return true;
}

bool Literal(const std::string& text, size_t* at, const char* literal) {
  const std::string expected(literal);
  if (text.compare(*at, expected.size(), expected) != 0) return false;
  *at += expected.size();
  return true;
}

bool WithinBounds(uint32_t memoryKib, uint32_t passes, uint32_t lanes) {
  // Lanes are bounded before 8 * lanes is computed, so the product cannot wrap; 16 lanes need at
  // least 128 KiB.
  return lanes >= 1 && lanes <= kArgon2MaxLanes && passes >= 1 && passes <= kArgon2MaxPasses &&
         memoryKib >= kArgon2MinMemoryKib && memoryKib >= 8 * lanes && memoryKib <= kArgon2MaxMemoryKib;
}

}  // namespace

std::string Argon2idHash(const std::string& password, const std::string& salt, uint32_t memoryKib, uint32_t passes) {
  if (!WithinBounds(memoryKib, passes, 1) || salt.size() < ARGON2_MIN_SALT_LENGTH) return std::string();
  std::string encoded(argon2_encodedlen(passes, memoryKib, 1, static_cast<uint32_t>(salt.size()),
                                        static_cast<uint32_t>(kArgon2HashBytes), Argon2_id),
                      '\0');
  // The library takes passes before memory, the reverse of this function's order; both are
  // uint32_t, so a swap would still compile.
  if (argon2id_hash_encoded(passes, memoryKib, 1, password.data(), password.size(), salt.data(), salt.size(),
                            kArgon2HashBytes, &encoded[0], encoded.size()) != ARGON2_OK)
    return std::string();
  const size_t end = encoded.find('\0');
  if (end != std::string::npos) encoded.resize(end);
  return encoded;
}

bool Argon2idCost(const std::string& stored, Argon2Cost* cost) {
  size_t at = 0;
  uint32_t version = 0;
  Argon2Cost c;
  // "$argon2id$v=19$m=19456,t=2,p=1$" yields 19456, 2 and 1; on failure `*cost` stays untouched.
  if (!Literal(stored, &at, "$argon2id$v=") || !Number(stored, &at, &version) || version != ARGON2_VERSION_13 ||
      !Literal(stored, &at, "$m=") || !Number(stored, &at, &c.memoryKib) || !Literal(stored, &at, ",t=") ||
      !Number(stored, &at, &c.passes) || !Literal(stored, &at, ",p=") || !Number(stored, &at, &c.lanes) ||
      !Literal(stored, &at, "$") || !WithinBounds(c.memoryKib, c.passes, c.lanes))
    return false;
  *cost = c;
  return true;
}

bool Argon2idCheck(const std::string& password, const std::string& stored, bool* failed) {
  if (failed != nullptr) *failed = false;
  Argon2Cost cost;
  if (!Argon2idCost(stored, &cost)) return false;
  // The library decodes the rest (salt and hash) and compares in constant time.
  const int result = argon2id_verify(stored.c_str(), password.data(), password.size());
  if (failed != nullptr) *failed = result == ARGON2_MEMORY_ALLOCATION_ERROR;
  return result == ARGON2_OK;
}

}  // namespace score_service
