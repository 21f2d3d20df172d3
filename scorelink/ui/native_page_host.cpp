/*
 * Builds the login page from child controls of one page window and reports clicks to the
 * PageEvents given to Create. Static tables describe the button row, which stays, and three
 * panels, of which one exists at a time; a switch destroys the old panel's controls, and the text
 * typed into them, before creating the new ones. A click travels from WM_COMMAND through a posted
 * WM_APP to OnClick, which changes the panel first and then tells the listener. Until Create
 * succeeds, reading a value gives an empty string and switching panels does nothing.
 */
#include "ui/native_page_host.h"

#include <shellapi.h>

#include <cstring>

#include "ui/account_page.h"
#include "ui/module_handle.h"
#include "ui/native_page_layout.h"
#include "ui/page_pictures.h"
#include "ui/text_codec.h"
#include "ui/ui_resources.h"

namespace scorelink {
namespace {

// Pixel layout after the HTML page: the pictures of its first six rows, a 56 px row of four
// 125 x 31 buttons, a 114 px panel row, then the footer.
struct PictureRow {
  const wchar_t* name;
  int height;
};
const PictureRow kHeaderRows[] = {
    {L"LOGIN_1_03.JPG", 78},  {L"LOGIN_1_05.JPG", 2},  {L"LOGIN_1_06.JPG", 23},
    {L"LOGIN_1_07.JPG", 192}, {L"LOGIN_1_08.JPG", 23}, {L"LOGIN_1_09.JPG", 2},
};
// The sum of the heights in kHeaderRows, 320 px, to be changed together with that table. The
// button row then starts at 332, the panel at 376, and the band ends at 490, leaving 21 px for the
// footer.
constexpr int kBandTop = 78 + 2 + 23 + 192 + 23 + 2;
constexpr int kButtonRowTop = kBandTop + 12;
constexpr int kPanelTop = kBandTop + 56;
constexpr int kBandBottom = kPanelTop + 114;
const wchar_t kFooter[] = L"LOGIN_1_12.JPG";
static_assert(kBandBottom + 21 == LOGIN_PAGE_HEIGHT, "the rows fill the page's height");

// The orange of the page's button and panel rows; made once, kept for the process.
HBRUSH BandBrush() {
  static HBRUSH brush = CreateSolidBrush(RGB(0xFF, 0x99, 0x00));
  return brush;
}

// Moves down by each row's listed height whether or not its picture was drawn, so a missing
// picture leaves a gap but shifts nothing below it. WS_CLIPCHILDREN on the page keeps the band's
// fill off the controls.
void PaintBand(HWND page) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(page, &paint);
  RECT client;
  GetClientRect(page, &client);
  int top = 0;
  for (const PictureRow& row : kHeaderRows) {
    DrawPagePicture(dc, row.name, 0, top);
    top += row.height;
  }
  RECT band = {0, kBandTop, client.right, kBandBottom};
  FillRect(dc, &band, BandBrush());
  DrawPagePicture(dc, kFooter, 0, kBandBottom);
  EndPaint(page, &paint);
}

struct Element {
  int id;  // 0 for labels
  const wchar_t* windowClass;
  const wchar_t* text;
  DWORD style;
  int x, y, width, height;
  // Drawn from the page's pictures: normally, and while pressed. Without them, a plain control.
  const wchar_t* picture = nullptr;
  const wchar_t* pressedPicture = nullptr;
};

constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
// Owner drawing makes Windows send WM_DRAWITEM to the page, where DrawPictureControl paints the
// control.
constexpr DWORD kPictureButton = BS_OWNERDRAW | WS_TABSTOP;
constexpr DWORD kLabel = SS_RIGHT;

// The step of 127 px leaves 2 px of band between buttons: the first ends at 130 + 125 = 255 and
// the next starts at 257.
const Element kButtonRow[] = {
    {kElementImage1, L"BUTTON", L"登 陆", kPictureButton, 130, kButtonRowTop, 125, 31, L"BT_01_RED.JPG",
     L"BT_01_BLACK.JPG"},
    {kElementImage2, L"BUTTON", L"注 册", kPictureButton, 257, kButtonRowTop, 125, 31, L"BT_02_RED.JPG",
     L"BT_02_BLACK.JPG"},
    {kElementImage3, L"BUTTON", L"积分查询", kPictureButton, 384, kButtonRowTop, 125, 31, L"BT_03_RED.JPG",
     L"BT_03_BLACK.JPG"},
    {kElementImage4, L"BUTTON", L"PLAY NOW", kPictureButton, 511, kButtonRowTop, 125, 31, L"BT_04_RED.JPG",
     L"BT_04_BLACK.JPG"},
};

const Element kPicturePanel[] = {
    {0, L"STATIC", L"", SS_OWNERDRAW, 33, kPanelTop + 13, 703, 88, L"PIC.JPG"},
};

// Tab visits the fields and buttons in table order. The buttons end 62 + 31 = 93 px down the 114
// px panel.
const Element kLoginPanel[] = {
    {0, L"STATIC", L"用户名:", kLabel, 120, kPanelTop + 20, 80, 22},
    {kElementUserName, L"EDIT", L"", kEdit, 205, kPanelTop + 18, 160, 22},
    {0, L"STATIC", L"密    码:", kLabel, 385, kPanelTop + 20, 80, 22},
    {kElementUserPwd, L"EDIT", L"", kEdit | ES_PASSWORD, 470, kPanelTop + 18, 160, 22},
    {kElementButtonLogin, L"BUTTON", L"提 交", kPictureButton, 280, kPanelTop + 62, 95, 31, L"BT_05.JPG"},
    {kElementButtonReset, L"BUTTON", L"重 填", kPictureButton, 390, kPanelTop + 62, 95, 31, L"BT_06.JPG"},
};

// The second line of fields pushes the buttons 8 px lower than in the login form; they end at 70 +
// 31 = 101 of 114 px. In table order, Tab reaches the e-mail before the password confirmation.
const Element kRegistrationPanel[] = {
    {0, L"STATIC", L"用户名:", kLabel, 120, kPanelTop + 8, 80, 22},
    {kElementRegName, L"EDIT", L"", kEdit, 205, kPanelTop + 6, 160, 22},
    {0, L"STATIC", L"密    码:", kLabel, 385, kPanelTop + 8, 80, 22},
    {kElementRegPwd, L"EDIT", L"", kEdit | ES_PASSWORD, 470, kPanelTop + 6, 160, 22},
    {0, L"STATIC", L"E-Mail:", kLabel, 120, kPanelTop + 38, 80, 22},
    {kElementRegEmail, L"EDIT", L"", kEdit, 205, kPanelTop + 36, 160, 22},
    {0, L"STATIC", L"确认密码:", kLabel, 385, kPanelTop + 38, 80, 22},
    {kElementCRegPwd, L"EDIT", L"", kEdit | ES_PASSWORD, 470, kPanelTop + 36, 160, 22},
    {kElementButtonReg, L"BUTTON", L"提 交", kPictureButton, 280, kPanelTop + 70, 95, 31, L"BT_05.JPG"},
    {kElementButtonReset, L"BUTTON", L"重 填", kPictureButton, 390, kPanelTop + 70, 95, 31, L"BT_06.JPG"},
};

struct ElementName {
  int id;
  const char* name;
};

// Element names (inputs) and ids (clickable elements) as the HTML page has them.
const ElementName kNames[] = {
    {kElementImage1, "Image1"},           {kElementImage2, "Image2"},           {kElementImage3, "Image3"},
    {kElementImage4, "Image4"},           {kElementButtonLogin, "ButtonLogin"}, {kElementButtonReg, "ButtonReg"},
    {kElementButtonReset, "ButtonReset"}, {kElementUserName, "UserName"},       {kElementUserPwd, "UserPwd"},
    {kElementRegName, "RegName"},         {kElementRegPwd, "RegPwd"},           {kElementCRegPwd, "CRegPwd"},
    {kElementRegEmail, "RegEmail"},
};

const char* NameOf(int id) {
  for (const ElementName& n : kNames)
    if (n.id == id) return n.name;
  return nullptr;
}

// Zero means an unknown name. Labels carry id 0 as well, so a caller must test for it before
// looking up a control, or it could get a label.
int IdOf(const char* name) {
  for (const ElementName& n : kNames)
    if (std::strcmp(n.name, name) == 0) return n.id;
  return 0;
}

// Panel controls carry this property so that a panel switch removes exactly them.
const wchar_t kPanelProperty[] = L"ScoreLinkPanelControl";
// Controls drawn from pictures carry the pictures' names (static texts of the element tables).
const wchar_t kPictureProperty[] = L"ScoreLinkPicture";
const wchar_t kPressedPictureProperty[] = L"ScoreLinkPressedPicture";

// A window property holds the bare pointer, not a copy of the text, so the strings must outlive
// the control.
void SetPictures(HWND control, const Element& e) {
  if (e.picture) SetPropW(control, kPictureProperty, const_cast<wchar_t*>(e.picture));
  if (e.pressedPicture) SetPropW(control, kPressedPictureProperty, const_cast<wchar_t*>(e.pressedPicture));
}

// Owner-drawn controls: their picture, or, when the module carries none, a plain push button.
void DrawPictureControl(const DRAWITEMSTRUCT& item) {
  auto picture = static_cast<const wchar_t*>(GetPropW(item.hwndItem, kPictureProperty));
  auto pressed = static_cast<const wchar_t*>(GetPropW(item.hwndItem, kPressedPictureProperty));
  bool down = (item.itemState & ODS_SELECTED) != 0;
  // A pressed control without a second picture, such as the submit button, keeps its normal one.
  const wchar_t* name = down && pressed ? pressed : picture;
  if (name && DrawPagePicture(item.hDC, name, item.rcItem.left, item.rcItem.top)) return;
  // Only buttons have a fallback; the static picture of panel 0 is then left undrawn.
  if (item.CtlType != ODT_BUTTON) return;
  RECT area = item.rcItem;
  DrawFrameControl(item.hDC, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
  wchar_t caption[64] = {0};
  GetWindowTextW(item.hwndItem, caption, 64);
  // `font` receives the font that was selected before, which is put back at the end because the DC
  // is only lent for this message.
  HGDIOBJ font = SelectObject(item.hDC, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
  SetBkMode(item.hDC, TRANSPARENT);
  DrawTextW(item.hDC, caption, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(item.hDC, font);
}

template <size_t N>
void CreateElements(HWND page, const Element (&elements)[N], bool panel) {
  // The font comes from the dialog above the page, since the page window keeps none of its own.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(GetParent(page), WM_GETFONT, 0, 0));
  for (const Element& e : elements) {
    HWND control =
        CreateWindowExW(0, e.windowClass, e.text, WS_CHILD | WS_VISIBLE | e.style, e.x, e.y, e.width, e.height, page,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(e.id)), ThisModule(), nullptr);
    // A control that cannot be created is left out, and the rest of the panel still appears.
    if (!control) continue;
    if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The value 1 is only a mark: it has to be non-null for DestroyPanelControl to see it.
    if (panel) SetPropW(control, kPanelProperty, reinterpret_cast<HANDLE>(1));
    SetPictures(control, e);
  }
}

// Properties are removed first, as Windows expects before a window is destroyed. Returning TRUE
// carries the enumeration on past the unmarked button row.
BOOL CALLBACK DestroyPanelControl(HWND control, LPARAM) {
  if (GetPropW(control, kPanelProperty)) {
    RemovePropW(control, kPanelProperty);
    RemovePropW(control, kPictureProperty);
    RemovePropW(control, kPressedPictureProperty);
    DestroyWindow(control);
  }
  return TRUE;
}

bool RegisterPageClass(WNDPROC proc) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = proc;
  wc.hInstance = ThisModule();
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kNativePageClass;
  // The class stays registered after a page is destroyed, so finding it there on a later Create
  // counts as success.
  return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

NativePageHost::~NativePageHost() { Destroy(); }

bool NativePageHost::Create(HWND parent, PageEvents* events) {
  // One host holds at most one window: a second Create without Destroy returns false and leaves
  // the first page untouched.
  if (window_ || !RegisterPageClass(WindowProc)) return false;
  RECT client;
  GetClientRect(parent, &client);
  // WS_EX_CONTROLPARENT lets the dialog's Tab handling reach the controls inside the page. Passing
  // `this` gives WindowProc its host during creation.
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kNativePageClass, L"",
                            WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, client.right,
                            client.bottom, parent, nullptr, ThisModule(), this);
  if (!window_) return false;
  // Borrowed, not owned: the listener must stay valid as long as the page can be clicked.
  events_ = events;
  CreateButtonRow();
  ShowPanel(0);
  return true;
}

void NativePageHost::Destroy() {
  if (!window_) return;
  HWND window = window_;
  // Both links are cut before DestroyWindow, so messages sent during destruction find no host and
  // a nested Destroy returns at once.
  window_ = nullptr;
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  panel_ = -1;
}

std::string NativePageHost::ReadValue(const char* name) {
  int id = IdOf(name);
  // Only the current panel's fields exist: asking for RegName while the login form shows gives an
  // empty string.
  HWND control = (window_ && id) ? GetDlgItem(window_, id) : nullptr;
  if (!control) return std::string();
  int length = GetWindowTextLengthW(control);
  // One extra place for the NUL: a 5-character name gets 6, GetWindowTextW returns 5, and the
  // resize cuts the string to that.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, &text[0], length + 1)));
  return WideToAnsi(text);
}

// Rebuilds even the panel already showing, which is how the reset button empties its fields.
void NativePageHost::ShowPanel(int panel) {
  if (!window_) return;
  EnumChildWindows(window_, DestroyPanelControl, 0);
  panel_ = panel;
  if (panel == 1) {
    CreateElements(window_, kLoginPanel, true);
  } else if (panel == 2) {
    CreateElements(window_, kRegistrationPanel, true);
  } else {
    // Any number other than 1 or 2 is stored as 0, so Panel() matches what is on screen.
    panel_ = 0;
    CreateElements(window_, kPicturePanel, true);
  }
}

void NativePageHost::CreateButtonRow() { CreateElements(window_, kButtonRow, false); }

void NativePageHost::OnClick(int controlId) {
  const char* id = NameOf(controlId);
  if (!id) return;
  // The page's script runs first, as in the browser; the window sees every click afterwards.
  switch (controlId) {
    case kElementImage1:
      ShowPanel(1);
      break;
    case kElementImage2:
      ShowPanel(2);
      break;
    case kElementButtonReset:
      ShowPanel(panel_);
      break;
    case kElementImage3:
      ShellExecuteA(nullptr, "open", AccountPageUrl().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      break;
    default:
      break;
  }
  // Submit buttons change no panel above, so their fields still hold the typed text when the
  // window reads it through ReadValue.
  if (events_) events_->OnElementClick(id);
}

LRESULT CALLBACK NativePageHost::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Stores the host passed by Create, then falls through to DefWindowProcW, whose result lets the
  // creation continue. Until then `self` is null, hence the tests below.
  if (message == WM_NCCREATE) {
    auto create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto self = reinterpret_cast<NativePageHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Edit controls send WM_COMMAND too, with other notification codes, and those go to the default
  // handling.
  if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED && self) {
    // A panel switch destroys the clicked control: handle the click after its own message.
    PostMessageW(window, WM_APP, LOWORD(wparam), 0);
    return 0;
  }
  if (message == WM_APP && self) {
    self->OnClick(static_cast<int>(wparam));
    return 0;
  }
  if (message == WM_DRAWITEM) {
    DrawPictureControl(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
    return TRUE;
  }
  if (message == WM_PAINT) {
    PaintBand(window);
    return 0;
  }
  if (message == WM_CTLCOLORSTATIC) {
    // Every label sits on the band.
    SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
    // Windows does not delete the returned brush, so the shared one can be handed out every time.
    return reinterpret_cast<LRESULT>(BandBrush());
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace scorelink
