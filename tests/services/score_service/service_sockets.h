// A test's side of the service's loopback connections: blocking sockets whose every receive
// gives up after a few seconds, so that a reply that never comes fails the test instead of
// hanging it.
#pragma once

#include <winsock2.h>

#include <string>

namespace testing_support {

constexpr DWORD kReplyWaitMs = 5000;

inline SOCKET Connect(uint16_t port, const char* host = "127.0.0.1") {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = inet_addr(host);
  to.sin_port = htons(port);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  DWORD timeout = kReplyWaitMs;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  return s;
}

inline bool SendAll(SOCKET s, const std::string& bytes) {
  return send(s, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
}

// Exactly n bytes, or what came before the peer closed or the wait ran out.
inline std::string Receive(SOCKET s, size_t n) {
  std::string got;
  char buffer[4096];
  while (got.size() < n) {
    const size_t want = n - got.size() < sizeof buffer ? n - got.size() : sizeof buffer;
    const int r = recv(s, buffer, static_cast<int>(want), 0);
    if (r <= 0) break;
    got.append(buffer, r);
  }
  return got;
}

// One web request; the whole response, up to the server's close.
inline std::string Get(uint16_t port, const std::string& target) {
  SOCKET s = Connect(port);
  if (s == INVALID_SOCKET) return "";
  std::string response;
  if (SendAll(s, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")) response = Receive(s, std::string::npos);
  closesocket(s);
  return response;
}

inline std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }
inline std::string Body(const std::string& response) {
  const size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? "" : response.substr(end + 4);
}

}  // namespace testing_support
