#include "wirekit/window_base.h"

#include <cstdint>
#include <cstdio>

// The image this code is linked into: wirekit.dll, or the program that links the static core.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

HINSTANCE LibraryInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

bool RegisterSinkClass(const char* name, WNDPROC procedure) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = LibraryInstance();
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = name;
  return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

KWindowBase::KWindowBase(WNDPROC procedure) : window_(nullptr), procedure_(procedure) { CreateSinkWindow(); }

KWindowBase::~KWindowBase() { DestroySinkWindow(); }

void KWindowBase::OnUserNotify(unsigned int) {}

int KWindowBase::CreateSinkWindow() {
  if (window_ != nullptr) return 1;
  char name[128];
  // The whole address: in the x86_64 build the lower 32 bits may repeat between two objects.
  std::snprintf(name, sizeof(name), "WIREKIT_SINKER_%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
  if (!RegisterSinkClass(name, procedure_)) return 0;
  window_ = CreateWindowExA(0, name, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, LibraryInstance(), nullptr);
  if (window_ == nullptr) return 0;
  SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return 1;
}

int KWindowBase::DestroySinkWindow() {
  if (window_ == nullptr) return 0;
  SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
  SendMessageA(window_, WM_CLOSE, 0, 0);
  window_ = nullptr;
  return 1;
}

HWND KWindowBase::GetWindowHandle() const { return window_; }
