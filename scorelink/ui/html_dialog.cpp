#include "ui/html_dialog.h"

#include <algorithm>

#include "config/settings.h"
#include "ui/browser_page_host.h"
#include "ui/module_handle.h"
#include "ui/native_page_host.h"

namespace scorelink {
namespace {
// Posted to the dialog itself, so the failed host is never torn down from inside its own call.
constexpr UINT kSwitchToNativePage = WM_APP + 2;
}  // namespace

HtmlDialog::HtmlDialog(UINT templateId, UINT pageResourceId, SIZE pageSize)
    : templateId_(templateId), pageResourceId_(pageResourceId), pageSize_(pageSize) {}

HtmlDialog::~HtmlDialog() { DestroyPage(); }

INT_PTR HtmlDialog::DoModal() {
  return DialogBoxParamW(ThisModule(), MAKEINTRESOURCEW(templateId_), nullptr, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

BOOL HtmlDialog::OnInitDialog() {
  native_ = false;
  // Before the hosts are made: each fills the client area as it finds it.
  FitToPage();
  auto browser = std::make_unique<BrowserPageHost>(ResourcePageUrl(pageResourceId_), CurrentSettings().pageLoadBoundMs);
  if (browser->Create(window_, this)) {
    page_ = std::move(browser);
  } else {
    ShowNativePage();
  }
  return TRUE;
}

void HtmlDialog::FitToPage() {
  RECT frame = {0, 0, pageSize_.cx, pageSize_.cy};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE)));
  int width = frame.right - frame.left;
  int height = frame.bottom - frame.top;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  // On a screen smaller than the window the caption stays on it, so the window can be dragged.
  int x = work.left + std::max(0L, (work.right - work.left - width) / 2);
  int y = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
  SetWindowPos(window_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool HtmlDialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void HtmlDialog::ExchangeValue(const char* elementName, std::string& field) {
  field = page_ ? page_->ReadValue(elementName) : std::string();
}

void HtmlDialog::OnOK() {
  UpdateData();
  EndDialog(window_, IDOK);
}

void HtmlDialog::OnCancel() { EndDialog(window_, IDCANCEL); }

void HtmlDialog::DestroyPage() {
  if (page_) page_->Destroy();
  page_.reset();
}

void HtmlDialog::OnPageFailed() {
  if (window_) PostMessageW(window_, kSwitchToNativePage, 0, 0);
}

void HtmlDialog::ShowNativePage() {
  DestroyPage();
  auto native = std::make_unique<NativePageHost>();
  if (native->Create(window_, this)) {
    page_ = std::move(native);
    native_ = true;
  }
}

INT_PTR CALLBACK HtmlDialog::DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto self = reinterpret_cast<HtmlDialog*>(lparam);
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    self->window_ = window;
    return self->OnInitDialog();
  }
  auto self = reinterpret_cast<HtmlDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return FALSE;
  INT_PTR handled = self->Dispatch(message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, DWLP_USER, 0);
    self->window_ = nullptr;
  }
  return handled;
}

INT_PTR HtmlDialog::Dispatch(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kSwitchToNativePage) {
    if (!native_) ShowNativePage();
    return TRUE;
  }
  LRESULT result = 0;
  if (OnMessage(message, wparam, lparam, result)) {
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
    return TRUE;
  }
  switch (message) {
    case WM_COMMAND:
      // Escape and the close box arrive as IDCANCEL. The Enter key's IDOK is not taken as a
      // success: only the session's own report ends the window with IDOK.
      if (LOWORD(wparam) == IDCANCEL) OnCancel();
      return TRUE;
    case WM_DESTROY:
      DestroyPage();
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace scorelink
