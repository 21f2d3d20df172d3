// The page built from native controls: the same panels, element names and ids as the HTML page,
// for when the browser control cannot show the document.
#pragma once

#include "ui/page_host.h"

namespace scorelink {

class NativePageHost : public PageHost {
 public:
  NativePageHost() = default;
  ~NativePageHost() override;
  NativePageHost(const NativePageHost&) = delete;
  NativePageHost& operator=(const NativePageHost&) = delete;

  bool Create(HWND parent, PageEvents* events) override;
  void Destroy() override;
  std::string ReadValue(const char* name) override;

  // The page's own script: 0 shows the picture, 1 the login form, 2 the registration form. The
  // fields of the panel left behind are gone; a panel shown again starts empty.
  void ShowPanel(int panel);
  int Panel() const { return panel_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void OnClick(int controlId);
  void CreateButtonRow();

  HWND window_ = nullptr;
  PageEvents* events_ = nullptr;
  int panel_ = -1;
};

}  // namespace scorelink
