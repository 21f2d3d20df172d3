// echo_ceiling READY_FILE [LIFETIME_MS] [THREADS] [raw|skip]
// The load benchmark's ceiling: the hand-written completion-port echo server of the echo
// benchmark (`raw`), or its twin that skips the port for requests that finish at once (`skip`),
// on THREADS completion threads (default 2), on a loopback port of the platform's choice, which
// it writes into READY_FILE as "port=N". Ends after LIFETIME_MS (default 10 minutes).
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "echo_server.h"

int main(int argc, char** argv) {
  const long threads = argc > 3 ? std::atol(argv[3]) : 2;
  const char* kind = argc > 4 ? argv[4] : "raw";
  const bool skip = std::strcmp(kind, "skip") == 0;
  if (argc < 2 || threads < 1 || threads > 64 || (!skip && std::strcmp(kind, "raw") != 0)) {
    std::fprintf(stderr, "usage: echo_ceiling READY_FILE [LIFETIME_MS] [THREADS 1-64] [raw|skip]\n");
    return 2;
  }
  const DWORD lifetime = argc > 2 ? static_cast<DWORD>(std::atol(argv[2])) : 600000;
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  std::unique_ptr<echo_bench::EchoServer> server(echo_bench::NewRawEcho(skip));
  if (!server->Start(static_cast<unsigned>(threads))) {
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
