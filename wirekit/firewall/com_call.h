// Holding COM interface pointers and making platform calls that must not throw past us.
#pragma once

#include <windows.h>

namespace wirekit {
namespace detail {

// One owned reference to an interface, released when the holder goes, so that every early
// return and every unwinding path gives back what was obtained.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already owns.
  explicit ComRef(T* owned) : p_(owned) {}
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T** Out() {
    Reset();
    return &p_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }

  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

  void Reset() {
    T* p = Detach();
    if (!p) return;
    try {
      p->Release();
    } catch (...) {
      // A foreign object's Release may throw; a destructor must not pass that on.
    }
  }

 private:
  T* p_ = nullptr;
};

// A call that reports success but hands back no pointer is a failure too: going on would
// dereference null.
template <class T>
bool Obtained(HRESULT hr, const ComRef<T>& ref) {
  return SUCCEEDED(hr) && ref;
}

// Runs a platform step; an exception raised inside it counts as a failure (0).
template <class F>
int NoThrow(F step) {
  try {
    return step();
  } catch (...) {
    return 0;
  }
}

}  // namespace detail
}  // namespace wirekit
