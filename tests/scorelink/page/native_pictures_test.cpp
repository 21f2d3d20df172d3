// The native page drawn from the page's own pictures, decoded from the JPEGs the module carries
// (this executable carries the same resource script as the DLL).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/native_page_host.h"
#include "ui/native_page_layout.h"
#include "ui/page_pictures.h"

using namespace scorelink;

namespace {

// JPEG turns flat colours into near ones.
bool Near(COLORREF seen, COLORREF wanted) {
  // A tolerance of 24 per channel still keeps the test colours apart: red and black differ by 0xC8
  // - 0x1A = 174 in the red channel, grey and black by 112, and red and grey by 116 in the green
  // one.
  auto close = [](int a, int b) { return std::abs(a - b) <= 24; };
  return close(GetRValue(seen), GetRValue(wanted)) && close(GetGValue(seen), GetGValue(wanted)) &&
         close(GetBValue(seen), GetBValue(wanted));
}

COLORREF PixelOf(HWND window, int x, int y) {
  // A pending repaint would leave the old pixels in place; `UpdateWindow` has it painted now, so a
  // state change made just before is visible to `GetPixel`.
  UpdateWindow(window);
  HDC dc = GetDC(window);
  COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

constexpr COLORREF kRed = RGB(0xC8, 0x16, 0x1D);
constexpr COLORREF kBlack = RGB(0x1A, 0x1A, 0x1A);
constexpr COLORREF kGrey = RGB(0x8A, 0x8A, 0x8A);

TEST(PagePictures, DecodeAtTheirSizesByNameWithoutRegardToCase) {
  struct Case {
    const wchar_t* name;
    int width, height;
  } cases[] = {
      {L"LOGIN_1_03.JPG", 770, 78}, {L"pic.jpg", 703, 88}, {L"BT_04_BLACK.JPG", 125, 31}, {L"BT_06.JPG", 95, 31}};
  for (const Case& c : cases) {
    HBITMAP bitmap = PagePicture(c.name);
    ASSERT_NE(bitmap, nullptr) << testing::PrintToString(std::wstring(c.name));
    BITMAP info;
    ASSERT_TRUE(GetObjectW(bitmap, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, c.height);
  }
  EXPECT_EQ(PagePicture(L"MISSING.JPG"), nullptr);
  // Drawing needs a device context even for a missing name; a memory one is enough, since nothing
  // should be drawn.
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_FALSE(DrawPagePicture(dc, L"MISSING.JPG", 0, 0));
  DeleteDC(dc);
}

class NativePagePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parent is visible because a child of a hidden window has an empty visible region, and
    // `GetPixel` would then return no colour.
    parent_ = CreateWindowExW(0, L"STATIC", L"native page pictures", WS_POPUP | WS_VISIBLE, 0, 0, 780, 520, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    ASSERT_TRUE(page_.Create(parent_, nullptr));
    // The host is not asked for its window; it is looked up by class among the parent's children,
    // and the elements are then found in it by their control ids.
    pageWindow_ = FindWindowExW(parent_, nullptr, kNativePageClass, nullptr);
    ASSERT_NE(pageWindow_, nullptr);
  }
  void TearDown() override {
    // The page goes before its parent, since destroying the parent would destroy the child windows
    // under the host.
    page_.Destroy();
    if (parent_) DestroyWindow(parent_);
  }
  HWND Element(int id) const { return GetDlgItem(pageWindow_, id); }

  HWND parent_ = nullptr;
  HWND pageWindow_ = nullptr;
  NativePageHost page_;
};

TEST_F(NativePagePictures, BannerAndPictureButtonsShowTheirPictures) {
  EXPECT_TRUE(Near(PixelOf(pageWindow_, 4, 40), RGB(0x7A, 0x1E, 0x00))) << "banner";
  // The button pictures are 31 pixels high, so row 15 is their middle, and column 8 lies near the
  // left edge.
  for (int id : {kElementImage1, kElementImage2, kElementImage3, kElementImage4})
    EXPECT_TRUE(Near(PixelOf(Element(id), 8, 15), kRed)) << id;
  // The submit and reset buttons are sampled after panel 1 is shown, since a hidden window has no
  // pixels to read.
  page_.ShowPanel(1);
  EXPECT_TRUE(Near(PixelOf(Element(kElementButtonLogin), 8, 15), kRed)) << "submit";
  EXPECT_TRUE(Near(PixelOf(Element(kElementButtonReset), 8, 15), kGrey)) << "reset";
}

TEST_F(NativePagePictures, APressedButtonShowsItsBlackPicture) {
  HWND button = Element(kElementImage2);
  // `BM_SETSTATE` changes the pressed look without a click notification, so the button's action
  // does not run.
  SendMessageW(button, BM_SETSTATE, TRUE, 0);
  EXPECT_TRUE(Near(PixelOf(button, 8, 15), kBlack));
  SendMessageW(button, BM_SETSTATE, FALSE, 0);
  EXPECT_TRUE(Near(PixelOf(button, 8, 15), kRed));
}

}  // namespace
