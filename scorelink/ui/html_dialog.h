// A modal dialog whose client area is a page: the small part of an HTML dialog class that the
// login window needs. It runs a dialog template of this module, shows the page in the browser
// control and falls back to the native page when the browser cannot show it, reads element
// values into fields (field exchange), and hands messages and page clicks to the derived class.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "ui/page_host.h"

namespace scorelink {

class HtmlDialog : protected PageEvents {
 public:
  // `pageSize`: the page's size in pixels, which the client area takes when the window initialises.
  HtmlDialog(UINT templateId, UINT pageResourceId, SIZE pageSize);
  virtual ~HtmlDialog();
  HtmlDialog(const HtmlDialog&) = delete;
  HtmlDialog& operator=(const HtmlDialog&) = delete;

  // Runs the dialog on the calling thread; IDOK or IDCANCEL, -1 when it could not be shown.
  INT_PTR DoModal();
  HWND Window() const { return window_; }
  // True once the native page stands in for the browser's.
  bool ShowsNativePage() const { return native_; }

 protected:
  // Base initialisation: sizes the client area to the page, centres the window on its monitor's
  // work area and shows the page. Derived classes call it first.
  virtual BOOL OnInitDialog();
  // The message map: true when handled, with the message's result in `result`.
  virtual bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // The event map: a click on the element with id `id`.
  void OnElementClick(const std::string& id) override {}
  // Field exchange, page to fields only.
  virtual void DoDataExchange() {}
  void ExchangeValue(const char* elementName, std::string& field);
  void UpdateData() { DoDataExchange(); }

  void OnOK();
  void OnCancel();
  // Base processing of WM_DESTROY: the page goes away with the window.
  void DestroyPage();

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR Dispatch(UINT message, WPARAM wparam, LPARAM lparam);
  void OnPageFailed() override;
  void ShowNativePage();
  void FitToPage();

  UINT templateId_;
  UINT pageResourceId_;
  SIZE pageSize_;
  HWND window_ = nullptr;
  std::unique_ptr<PageHost> page_;
  // Read by other threads (a test's player) while the window's thread switches pages.
  std::atomic<bool> native_{false};
};

}  // namespace scorelink
