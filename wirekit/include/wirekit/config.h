// wirekit/config.h - export macro and platform headers shared by every wirekit header.
//
// wirekit is a C++ class library exported whole from wirekit.dll. Build programs that use it
// with the same toolchain (MinGW-w64 g++ -posix, C++17, i686 for the 32-bit DLL and x86_64 for
// the 64-bit one) and link the import library libwirekit.dll.a of the same architecture; class
// layouts and virtual-function order are part of the interface. Handles are the platform's types
// (SOCKET, HANDLE): 32 bits wide in the i686 build, 64 in the x86_64 build.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>

#if defined(WIREKIT_STATIC)
#define WIREKIT_API
#elif defined(WIREKIT_BUILDING)
#define WIREKIT_API __declspec(dllexport)
#else
#define WIREKIT_API __declspec(dllimport)
#endif
