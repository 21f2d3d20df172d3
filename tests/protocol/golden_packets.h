// Packets of the score service's protocol written out byte by byte from the field tables of
// docs/protocol.md, with the fields they carry. Both of our codecs (scorelink's, which the
// client and the service share, and the load client's own) are held against this one table, so
// that a mistake they share cannot pass unseen. Header-only and portable: no Windows headers, no
// test framework.
//
// Bytes are written as space-separated tokens: "6C" one byte in hex, "00*19" nineteen of them,
// 'alice' the ASCII bytes between the quotes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace golden {

inline std::string Bytes(const std::string& spelled) {
  std::string bytes;
  size_t at = 0;
  while (at < spelled.size()) {
    if (spelled[at] == ' ') {
      ++at;
    } else if (spelled[at] == '\'') {
      const size_t end = spelled.find('\'', at + 1);
      bytes += spelled.substr(at + 1, end - at - 1);
      at = end + 1;
    } else {
      const size_t end = spelled.find(' ', at);
      const std::string token = spelled.substr(at, end == std::string::npos ? std::string::npos : end - at);
      const size_t star = token.find('*');
      const char byte = static_cast<char>(std::strtoul(token.substr(0, 2).c_str(), nullptr, 16));
      bytes.append(star == std::string::npos ? 1 : std::strtoul(token.c_str() + star + 1, nullptr, 10), byte);
      at = end == std::string::npos ? spelled.size() : end;
    }
  }
  return bytes;
}

struct Login {
  uint32_t routerValue;
  int32_t game;
  std::string name, password;
  std::string bytes;
};

// The protocol's own example (account "alice", empty password: length 20), and a GBK name.
inline const std::vector<Login>& Logins() {
  static const std::vector<Login> table = {
      {0x04030201, 31, "alice", "", "14 00 00 00 6C 01 02 03 04 1F 00 00 00 'alice' 00 00"},
      {0xA1B2C3D4, -2, "\xC9\xE1", "pw", "13 00 00 00 6C D4 C3 B2 A1 FE FF FF FF C9 E1 00 'pw' 00"},
  };
  return table;
}

struct Upload {
  int32_t game, score;
  std::string account;
  std::string bytes;
};

inline const std::vector<Upload>& Uploads() {
  static const std::vector<Upload> table = {
      {31, -5, "alice", "13 00 00 00 6D 1F 00 00 00 FB FF FF FF 'alice' 00"},
      {7, 0x01020304, "", "0E 00 00 00 6D 07 00 00 00 04 03 02 01 00"},
  };
  return table;
}

struct Registration {
  uint32_t routerValue;
  int32_t game;
  std::string name, password, email;
  std::string bytes;
};

// A fixed record of 141 bytes, every byte behind a text's NUL 0.
inline const std::vector<Registration>& Registrations() {
  static const std::vector<Registration> table = {
      {7, 31, "bob", "pw", "b@x.cn", "8D 00 00 00 6E 07 00 00 00 1F 00 00 00 'bob' 00*29 'pw' 00*30 'b@x.cn' 00*58"},
  };
  return table;
}

struct RouterReply {
  std::vector<std::pair<std::string, uint16_t>> entries;
  uint32_t routerValue;  // the value the router means to hand out
  // What a client reads at offset 23: the router value with at most one entry; with two or more,
  // the first four bytes of the second entry's host field.
  uint32_t readAt23;
  std::string bytes;
};

inline const std::vector<RouterReply>& RouterReplies() {
  static const std::vector<RouterReply> table = {
      {{{"127.0.0.1", 7001}}, 0x0A0B0C0D, 0x0A0B0C0D, "1B 00 00 00 01 '127.0.0.1' 00*7 59 1B 0D 0C 0B 0A"},
      {{}, 0x0A0B0C0D, 0x0A0B0C0D, "1B 00 00 00 00 00*18 0D 0C 0B 0A"},
      {{{"10.0.0.1", 7001}, {"10.0.0.2", 0x1234}},
       0x0A0B0C0D,
       0x302E3031,  // "10.0"
       "2D 00 00 00 02 '10.0.0.1' 00*8 59 1B '10.0.0.2' 00*8 34 12 0D 0C 0B 0A"},
  };
  return table;
}

struct Ack {
  uint8_t type, code;
  std::string bytes;
};

inline const std::vector<Ack>& Acks() {
  static const std::vector<Ack> table = {
      {0x6C, 1, "06 00 00 00 6C 01"},
      {0x6D, 3, "06 00 00 00 6D 03"},
      {0x6E, 6, "06 00 00 00 6E 06"},
  };
  return table;
}

}  // namespace golden
