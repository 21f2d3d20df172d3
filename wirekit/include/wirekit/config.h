// wirekit/config.h - export macro and platform headers shared by every wirekit header.
//
// wirekit is a C++ class library exported whole from wirekit.dll. Build programs that use it
// with the same toolchain (MinGW-w64 i686, g++ -posix, C++17) and link the import library
// libwirekit.dll.a; class layouts and virtual-function order are part of the interface.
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
