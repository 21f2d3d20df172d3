/*
 * Drives the login window by sending and posting window messages to child controls looked up by
 * id. Find stores the dialog and page handles that the element methods start from, so it has to
 * succeed first. Steps that depend on the window's own thread poll through WaitUntil, and most
 * give up silently at the bound, leaving the test to notice the missing effect.
 */
#include "login_player.h"

#include "ui/native_page_layout.h"

namespace testing_support {

bool LoginPlayer::Find(DWORD timeoutMs) {
  bool found = WaitUntil(
      [&] {
        dialog_ = FindOwnWindow(kLoginTitle);
        page_ = dialog_ ? FindWindowExW(dialog_, nullptr, scorelink::kNativePageClass, nullptr) : nullptr;
        return page_ != nullptr;
      },
      timeoutMs);
  return found;
}

HWND LoginPlayer::Element(int id) const { return page_ ? GetDlgItem(page_, id) : nullptr; }

void LoginPlayer::Type(int element, const std::wstring& text) {
  HWND field = nullptr;
  WaitUntil([&] { return (field = Element(element)) != nullptr; });
  if (!field) return;
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
  // An edit control applies its text limit to typed characters but not to WM_SETTEXT, so the text
  // goes in as WM_CHAR.
  for (wchar_t c : text) SendMessageW(field, WM_CHAR, c, 1);
}

std::wstring LoginPlayer::Text(int element) const {
  HWND field = Element(element);
  if (!field) return L"<none>";
  wchar_t text[512] = {0};
  GetWindowTextW(field, text, 512);
  return text;
}

void LoginPlayer::Click(int element) {
  HWND button = nullptr;
  WaitUntil([&] { return (button = Element(element)) != nullptr; });
  // Posted, not sent: a click handler that opens a modal box would otherwise block this thread,
  // which is the one that has to close the box.
  if (button) PostMessageW(button, BM_CLICK, 0, 0);
}

void LoginPlayer::ShowLoginPanel() { ShowPanel(scorelink::kElementImage1, scorelink::kElementUserName); }

void LoginPlayer::ShowRegistrationPanel() { ShowPanel(scorelink::kElementImage2, scorelink::kElementRegName); }

void LoginPlayer::ShowPanel(int button, int field) {
  // The panel is built anew on each click: wait for a field that was not there before.
  HWND old = Element(field);
  Click(button);
  WaitUntil([&] {
    HWND shown = Element(field);
    return shown && shown != old;
  });
}

std::wstring LoginPlayer::TakeMessage(const wchar_t* caption, DWORD timeoutMs) {
  HWND box = nullptr;
  if (!WaitUntil([&] { return (box = FindOwnWindow(caption)) != nullptr; }, timeoutMs)) return L"";
  wchar_t text[512] = {0};
  // The text control appears with the box; read it once it holds something.
  WaitUntil([&] { return GetDlgItemTextW(box, 0xFFFF, text, 512) > 0; }, 1000);
  // Waiting for the box to vanish keeps the next search for the same caption from finding this one
  // again.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  WaitUntil([&] { return !IsWindow(box); });
  return text;
}

bool LoginPlayer::WarningShown() const { return FindOwnWindow(kWarningCaption) != nullptr; }

void LoginPlayer::Close() {
  if (dialog_ && IsWindow(dialog_)) PostMessageW(dialog_, WM_CLOSE, 0, 0);
}

bool LoginPlayer::WaitClosed(DWORD timeoutMs) const {
  // A dialog that was never found counts as closed.
  return WaitUntil([&] { return !dialog_ || !IsWindow(dialog_); }, timeoutMs);
}

std::string ToGbk(const std::wstring& text) {
  // The explicit length leaves the terminator out of n: the two characters of "警告" give 4 bytes,
  // and an empty text gives 0 and an empty string.
  int n = WideCharToMultiByte(936, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(936, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
  return out;
}

}  // namespace testing_support
