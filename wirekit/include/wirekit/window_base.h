// wirekit/window_base.h - a hidden window that carries notifications to its object.
//
// The window exists from construction to destruction. Each object registers its own window
// class, "WIREKIT_SINKER_<address in hex>", with the given window procedure; classes are never
// unregistered, so a later object at the same address reuses its class. The address is spelled
// in full, lower-case and without leading zeros: 8 digits at most in the i686 build, up to 16 in
// the x86_64 build (the lower 32 bits alone would give two objects 4 GiB apart one class). The window's user-data
// word holds the object's address until DestroySinkWindow clears it: messages that still arrive
// then find no object.
//
// Virtual operations in slot order: OnUserNotify, destructor.
#pragma once

#include "wirekit/config.h"

class WIREKIT_API KWindowBase {
 public:
  explicit KWindowBase(WNDPROC procedure);
  KWindowBase(const KWindowBase&) = delete;
  KWindowBase& operator=(const KWindowBase&) = delete;

  // An empty hook that the library never calls: a subclass's own code may use it to tell the
  // object's owner something, with a code of its choice.
  virtual void OnUserNotify(unsigned int code);
  virtual ~KWindowBase();

  // 1 when the window exists, else 0 (class or window refused).
  int CreateSinkWindow();
  // Detaches and closes the window; 1, or 0 when there was none.
  int DestroySinkWindow();
  HWND GetWindowHandle() const;

 protected:
  HWND window_;
  WNDPROC procedure_;
};
