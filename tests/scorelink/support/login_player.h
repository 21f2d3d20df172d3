// A player at the login window, driving it from another thread than the window's: finds it by
// its title, types into the native page's fields, clicks its elements and reads the warnings.
#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

constexpr wchar_t kLoginTitle[] = L"==游 戏 登 陆＝＝";
constexpr wchar_t kWarningCaption[] = L"警告";

// The top-level window of this process with that title: tests of other executables show the
// same window at the same time on the same display.
struct OwnWindowSearch {
  const wchar_t* title;
  HWND found;
};

inline BOOL CALLBACK MatchOwnWindow(HWND window, LPARAM param) {
  auto search = reinterpret_cast<OwnWindowSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t text[128] = {0};
  if (process != GetCurrentProcessId() || !GetWindowTextW(window, text, 128) || lstrcmpW(text, search->title) != 0)
    return TRUE;
  search->found = window;
  return FALSE;
}

inline HWND FindOwnWindow(const wchar_t* title) {
  OwnWindowSearch search = {title, nullptr};
  EnumWindows(MatchOwnWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Polls `ready` until it holds or the bound runs out: windows of another thread appear without
// an event of ours to wait on.
template <typename Ready>
bool WaitUntil(Ready ready, DWORD timeoutMs = 3000) {
  DWORD start = GetTickCount();
  while (!ready()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(5);
  }
  return true;
}

class LoginPlayer {
 public:
  // The login window with its native page; false when either does not show up in time.
  bool Find(DWORD timeoutMs = 5000);
  HWND Dialog() const { return dialog_; }
  HWND Page() const { return page_; }
  HWND Element(int id) const;

  // Clears the field, then types the text one character at a time.
  void Type(int element, const std::wstring& text);
  std::wstring Text(int element) const;
  // Clicks the element once it exists (a panel switch creates its elements a moment later).
  void Click(int element);
  // Clicks the login or register button and waits until its form is there.
  void ShowLoginPanel();
  void ShowRegistrationPanel();

  // The text of the warning box that shows up within the bound, after closing it; empty when
  // none appears.
  std::wstring TakeWarning(DWORD timeoutMs = 3000) { return TakeMessage(kWarningCaption, timeoutMs); }
  // The same for a message box of another caption.
  std::wstring TakeMessage(const wchar_t* caption, DWORD timeoutMs = 3000);
  bool WarningShown() const;

  void Close();
  bool WaitClosed(DWORD timeoutMs = 3000) const;

 private:
  // Clicks the panel's button and waits until the panel's `field` has been made anew.
  void ShowPanel(int button, int field);
  HWND dialog_ = nullptr;
  HWND page_ = nullptr;
};

// The bytes of a wide text in code page 936, as the library stores what the player typed.
std::string ToGbk(const std::wstring& text);

}  // namespace testing_support
