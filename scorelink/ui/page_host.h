// What the login window needs from whatever shows its page: values of elements by name, and
// clicks on elements by id. Two hosts implement it: the system's browser control, and a page of
// native controls for when the browser cannot show the document.
#pragma once

#include <windows.h>

#include <string>

namespace scorelink {

class PageEvents {
 public:
  // `id` is the clicked element's id exactly as the page has it.
  virtual void OnElementClick(const std::string& id) = 0;
  // The host gave up on showing the page; the window may switch to another host. Called on the
  // window's thread, never from inside a call into the host.
  virtual void OnPageFailed() {}

 protected:
  ~PageEvents() = default;
};

class PageHost {
 public:
  virtual ~PageHost() = default;
  // Shows the page in `parent`'s client area. False when this host cannot be used at all.
  virtual bool Create(HWND parent, PageEvents* events) = 0;
  virtual void Destroy() = 0;
  // The "value" of the element with that name in the system's ANSI code page; empty when the
  // page has no such element now.
  virtual std::string ReadValue(const char* name) = 0;
};

}  // namespace scorelink
