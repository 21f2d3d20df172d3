// echo_ceiling READY_FILE [LIFETIME_MS]
// The load benchmark's ceiling: the hand-written completion-port echo server of the echo
// benchmark on two threads, on a loopback port of the platform's choice, which it writes into
// READY_FILE as "port=N". Ends after LIFETIME_MS (default 10 minutes).
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "echo_server.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: echo_ceiling READY_FILE [LIFETIME_MS]\n");
    return 2;
  }
  const DWORD lifetime = argc > 2 ? static_cast<DWORD>(std::atol(argv[2])) : 600000;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  std::unique_ptr<echo_bench::EchoServer> server(echo_bench::NewRawEcho());
  if (!server->Start(2)) {
    std::fprintf(stderr, "echo_ceiling: the echo server did not start\n");
    return 1;
  }
  {
    std::ofstream ready(argv[1], std::ios::trunc);
    ready << "port=" << server->Port() << "\n";
  }
  Sleep(lifetime);
  server->Stop();
  WSACleanup();
  return 0;
}
