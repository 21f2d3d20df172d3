// Little-endian integers of the wire format. Portable: no Windows headers.
#pragma once

#include <cstdint>
#include <string>

namespace scorelink {

// Each byte is widened to uint32_t before its shift, since a promoted int could overflow at << 24;
// bytes 01 02 00 00 give 0x0201 = 513.
inline uint32_t GetU32LE(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t GetU16LE(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

inline void PutU32LE(unsigned char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline std::string U32LE(uint32_t value) {
  unsigned char bytes[4];
  PutU32LE(bytes, value);
  // The explicit length keeps zero bytes: U32LE(1) is four characters, 01 00 00 00.
  return std::string(reinterpret_cast<const char*>(bytes), 4);
}

}  // namespace scorelink
