// demo_player ACCOUNT PASSWORD [SHOT.bmp [REFUSED-SHOT.bmp]]
// Waits for the login window of the game running beside it, opens the login form, types the
// account as a player would, saves a picture of the window, submits, and waits until the window
// has closed. With REFUSED-SHOT it first submits the account with a wrong password, saves a
// picture of the message box that the refusal brings up and closes it. Exit code 0 only when
// all of that happened; a warning box counts as a failure.
#include <windows.h>

#include <cstdio>
#include <string>

#include "screen_shot.h"
#include "ui/native_page_layout.h"

namespace {

constexpr wchar_t kLoginTitle[] = L"==游 戏 登 陆＝＝";
constexpr wchar_t kWarningCaption[] = L"警告";
// Caption of the box that tells the player the service refused the login.
constexpr wchar_t kRefusedCaption[] = L"错误";
// The game starts Wine, loads the library and reads its configuration before the window shows.
constexpr DWORD kWindowBoundMs = 30000;
constexpr DWORD kStepBoundMs = 5000;
constexpr DWORD kCloseBoundMs = 20000;

// Another process's window appears and goes without an event of ours to wait on: poll it.
template <typename Ready>
bool WaitUntil(Ready ready, DWORD boundMs) {
  DWORD start = GetTickCount();
  while (!ready()) {
    if (GetTickCount() - start > boundMs) return false;
    Sleep(20);
  }
  return true;
}

std::wstring Widen(const char* text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
  wide.resize(wide.size() - 1);
  return wide;
}

std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

bool ShootWindow(HWND window, const char* path) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  // The window's thread has painted once it answers a message sent after the redraw.
  DWORD_PTR ignored;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, kStepBoundMs, &ignored);
  return SaveWindowShot(window, path);
}

class Player {
 public:
  bool FindWindowAndPage() {
    return WaitUntil(
        [&] {
          dialog_ = FindWindowW(nullptr, kLoginTitle);
          page_ = dialog_ ? FindWindowExW(dialog_, nullptr, scorelink::kNativePageClass, nullptr) : nullptr;
          return page_ != nullptr;
        },
        kWindowBoundMs);
  }

  HWND Element(int id) const { return GetDlgItem(page_, id); }

  bool Click(int id) {
    HWND element = nullptr;
    if (!WaitUntil([&] { return (element = Element(id)) != nullptr; }, kStepBoundMs)) return false;
    return PostMessageW(element, BM_CLICK, 0, 0) != FALSE;
  }

  // One character at a time, as the keyboard would deliver them.
  bool Type(int id, const std::wstring& text) {
    HWND field = nullptr;
    if (!WaitUntil([&] { return (field = Element(id)) != nullptr; }, kStepBoundMs)) return false;
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    for (wchar_t c : text) SendMessageW(field, WM_CHAR, c, 1);
    // A password field does not hand its text to another process; the line length it gives.
    return SendMessageW(field, EM_LINELENGTH, 0, 0) == static_cast<LRESULT>(text.size());
  }

  bool Shoot(const char* path) const { return ShootWindow(dialog_, path); }

  // Waits for the refusal's message box, saves a picture of it and closes it with its button.
  static bool ShootRefusal(const char* path) {
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = FindWindowW(nullptr, kRefusedCaption)) && IsWindowVisible(box); },
                   kCloseBoundMs))
      return false;
    bool shot = ShootWindow(box, path);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return WaitUntil([&] { return !IsWindow(box); }, kStepBoundMs) && shot;
  }

  bool WaitClosed() const {
    return WaitUntil([&] { return !IsWindow(dialog_) || Warning() != nullptr; }, kCloseBoundMs) && !Warning();
  }

  static HWND Warning() { return FindWindowW(nullptr, kWarningCaption); }

  HWND Dialog() const { return dialog_; }

 private:
  HWND dialog_ = nullptr;
  HWND page_ = nullptr;
};

int Fail(const char* what) {
  std::printf("demo player: %s\n", what);
  HWND box = Player::Warning();
  if (box) {
    wchar_t text[512] = {0};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    std::printf("demo player: the window warns: %s\n", Utf8(text).c_str());
  }
  std::fflush(stdout);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: demo_player ACCOUNT PASSWORD [SHOT.bmp [REFUSED-SHOT.bmp]]\n");
    return 2;
  }
  Player player;
  if (!player.FindWindowAndPage()) return Fail("the login window with its page did not show up");
  std::printf("demo player: the login window is up\n");
  if (!player.Click(scorelink::kElementImage1)) return Fail("no login button");
  if (argc > 4) {
    if (!player.Type(scorelink::kElementUserName, Widen(argv[1])) ||
        !player.Type(scorelink::kElementUserPwd, Widen(argv[2]) + L"-wrong") ||
        !player.Click(scorelink::kElementButtonLogin))
      return Fail("the login form did not take the wrong password");
    if (!Player::ShootRefusal(argv[4])) return Fail("no message box for the refused login");
    std::printf("demo player: a wrong password was refused; saved a picture of the message box\n");
  }
  if (!player.Type(scorelink::kElementUserName, Widen(argv[1])) ||
      !player.Type(scorelink::kElementUserPwd, Widen(argv[2])))
    return Fail("the login form did not take the account");
  std::printf("demo player: typed account '%s' and its password\n", argv[1]);
  if (argc > 3) {
    if (!player.Shoot(argv[3])) return Fail("could not take a picture of the window");
    std::printf("demo player: saved a picture of the window\n");
  }
  if (!player.Click(scorelink::kElementButtonLogin)) return Fail("no submit button");
  if (!player.WaitClosed()) return Fail("the window did not close after the login");
  std::printf("demo player: the login window closed\n");
  std::fflush(stdout);
  return 0;
}
