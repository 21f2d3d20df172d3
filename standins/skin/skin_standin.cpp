// The skin library's two operations, doing nothing: windows keep the system's look.
#include <windows.h>

extern "C" {
int WINAPI SkinStart(const char*, const char*, const char*) { return 1; }
int WINAPI SkinStop() { return 1; }
}
