#include "ui/info_new.h"

#include <winsock2.h>

#include "config/settings.h"
#include "config/paths_log.h"
#include "ui/input_checks.h"
#include "ui/module_handle.h"
#include "ui/ui_resources.h"
#include "ui/warning_box.h"

namespace scorelink {
namespace {
constexpr UINT_PTR kCloseTimer = 0;
// The page's bottom strip (LOGIN_1_12.JPG), which holds nothing the player acts on.
constexpr int kStatusLineHeight = 21;
const wchar_t kTryingNextServer[] = L"无法连接到服务器，正在尝试下一个服务器，请稍候...";
}  // namespace

CInfoNew::CInfoNew() : HtmlDialog(IDD_LOGIN_WINDOW, IDR_LOGIN_PAGE, {LOGIN_PAGE_WIDTH, LOGIN_PAGE_HEIGHT}) {}

BOOL CInfoNew::OnInitDialog() {
  HtmlDialog::OnInitDialog();
  // A later showing of the same object starts nothing: one worker per process.
  if (workerThread_) return TRUE;
  SetTimer(Window(), kCloseTimer, CurrentSettings().closeTimerPeriodMs, nullptr);
  workerThread_ = CreateThread(nullptr, 0, workerRoutine_, Window(), 0, nullptr);
  return TRUE;
}

void CInfoNew::DoDataExchange() {
  ExchangeValue("UserName", userName_);
  ExchangeValue("UserPwd", userPwd_);
  ExchangeValue("RegName", regName_);
  ExchangeValue("RegPwd", regPwd_);
  ExchangeValue("CRegPwd", cRegPwd_);
  ExchangeValue("RegEmail", regEmail_);
}

bool CInfoNew::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_TIMER:
      if (wparam != kCloseTimer) return false;
      OnTimer(wparam);
      return true;
    case WM_SESSION_STATUS:
      OnSessionStatus(wparam);
      result = 0;
      return true;
    case WM_DESTROY:
      DestroyPage();
      KillTimer(Window(), kCloseTimer);
      return false;
    case WM_NCHITTEST:
      result = OnNcHitTest(wparam, lparam);
      return true;
    case WM_SIZE:
      result = DefWindowProcW(Window(), message, wparam, lparam);
      return true;
    case WM_CLOSE:
      OnCancel();
      return true;
    default:
      return false;  // WM_PAINT and the rest: base processing
  }
}

void CInfoNew::OnTimer(UINT_PTR) {
  if (!workerThread_ || WaitForSingleObject(workerThread_, 0) == WAIT_OBJECT_0) closing_ = true;
  if (closing_) PostMessageW(Window(), WM_CLOSE, 0, 0);
}

void CInfoNew::OnSessionStatus(WPARAM status) {
  switch (static_cast<SessionStatus>(status)) {
    case kStatusLoggedIn:
      OnOK();
      break;
    case kStatusFrontEndFailed:
      // The worker goes on with the next entry of the list; only status 7 says none is left.
      WriteLog("网络错误! dwError: %d!", WSAGetLastError());
      ShowStatusLine(kTryingNextServer);
      break;
    case kStatusRouterUnreachable:
    case kStatusNoRouterList:
    case kStatusNoFrontEnd:
      WriteLog("网络错误! dwError: %d!", WSAGetLastError());
      PostMessageW(Window(), WM_CLOSE, 0, 0);
      break;
    case kStatusConnected:
      ShowStatusLine(nullptr);
      break;
    case kStatusRequestFailed:
    case kStatusRegistered:
      break;
  }
}

// A child of the window above the page: each page host clips its siblings, so the line shows over
// the native page and the browser's alike. nullptr hides it.
void CInfoNew::ShowStatusLine(const wchar_t* text) {
  HWND line = GetDlgItem(Window(), kStatusLineId);
  if (!text) {
    if (line) ShowWindow(line, SW_HIDE);
    return;
  }
  if (!line) {
    RECT client;
    GetClientRect(Window(), &client);
    line = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_CENTER | SS_CENTERIMAGE, 0,
                           client.bottom - kStatusLineHeight, client.right, kStatusLineHeight, Window(),
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kStatusLineId)), ThisModule(), nullptr);
    if (!line) return;
    SendMessageW(line, WM_SETFONT, SendMessageW(Window(), WM_GETFONT, 0, 0), FALSE);
  }
  SetWindowTextW(line, text);
  SetWindowPos(line, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

LRESULT CInfoNew::OnNcHitTest(WPARAM wparam, LPARAM lparam) {
  // The whole window drags like a caption; the close box must still close it.
  LRESULT where = DefWindowProcW(Window(), WM_NCHITTEST, wparam, lparam);
  return where == HTCLOSE ? HTCLOSE : HTCAPTION;
}

void CInfoNew::OnElementClick(const std::string& id) {
  // Ids compare exactly and with case, as the page spells them.
  if (id == "ButtonLogin") {
    OnButtonLogin();
  } else if (id == "ButtonReg") {
    OnButtonReg();
  } else if (id == "Image4") {
    OnPlayNow();
  }
}

void CInfoNew::OnButtonLogin() {
  UpdateData();
  if (const char* message = CheckLogin({userName_, userPwd_})) {
    ShowWarning(message);
    return;
  }
  if (session_) session_->RequestLogin(userName_, userPwd_);
}

void CInfoNew::OnButtonReg() {
  UpdateData();
  if (const char* message = CheckRegistration({regName_, regPwd_, cRegPwd_, regEmail_})) {
    ShowWarning(message);
    return;
  }
  if (session_) session_->RequestRegistration(regName_, regPwd_, regEmail_);
}

void CInfoNew::OnPlayNow() {
  if (session_) session_->SwitchServiceOff();
  OnCancel();
}

}  // namespace scorelink
