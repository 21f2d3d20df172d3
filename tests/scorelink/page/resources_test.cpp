// The login window's template and page read back out of the built DLL, as the window and the
// browser find them: dialog 5005, HTML resource 5007 and every picture the page names.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// A view into the loaded module, not a copy: it is valid until `FreeLibrary`, must not be freed,
// and null data means the resource was not found.
struct Bytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

class LoginResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading as a data file maps the DLL for its resources without running its entry point or
    // resolving its imports.
    dll_ = LoadLibraryExW(L"scorelink.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(dll_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (dll_) FreeLibrary(dll_);
  }

  Bytes Find(const wchar_t* name, const wchar_t* type) const {
    Bytes b;
    HRSRC found = FindResourceW(dll_, name, type);
    if (!found) return b;
    b.data = static_cast<const uint8_t*>(LockResource(LoadResource(dll_, found)));
    b.size = SizeofResource(dll_, found);
    return b;
  }

  // Type 23 is RT_HTML; the page and its pictures are both stored under it, which lets the browser
  // resolve the page's relative picture names.
  Bytes Html(const wchar_t* name) const { return Find(name, MAKEINTRESOURCEW(23)); }

  HMODULE dll_ = nullptr;
};

std::wstring FromGbk(const Bytes& b) {
  // The first call, without an output buffer, returns the number of characters needed; the second
  // fills the string. Since the byte count is passed explicitly, no terminator is expected or
  // added. Code page 936 is GBK.
  int n = MultiByteToWideChar(936, 0, reinterpret_cast<const char*>(b.data), static_cast<int>(b.size), nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, reinterpret_cast<const char*>(b.data), static_cast<int>(b.size), &text[0], n);
  return text;
}

// Copying byte by byte is right for ASCII alone; other bytes would need a code page conversion.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Width and height from the frame header of a JPEG; 0 x 0 when there is none.
std::pair<int, int> JpegSize(const Bytes& b) {
  if (b.size < 4 || b.data[0] != 0xFF || b.data[1] != 0xD8) return {0, 0};
  size_t at = 2;
  // The furthest byte read below is `at + 8`, so this condition keeps the reads inside the
  // resource and ends the walk on a truncated file.
  while (at + 9 < b.size && b.data[at] == 0xFF) {
    uint8_t marker = b.data[at + 1];
    // The length is big-endian and counts its own two bytes but not the two marker bytes, hence
    // the step of 2 + length: a segment at 2 with length 16 is followed by one at 20.
    size_t length = (size_t(b.data[at + 2]) << 8) | b.data[at + 3];
    // Markers C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding conditions).
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    // Height is stored before width, after the precision byte, and the pair is returned the other
    // way round. Width bytes 03 02 give 3 x 256 + 2 = 770.
    if (frame) return {(b.data[at + 7] << 8) | b.data[at + 8], (b.data[at + 5] << 8) | b.data[at + 6]};
    at += 2 + length;
  }
  return {0, 0};
}

// A null-terminated UTF-16 string inside a dialog template; moves past it.
std::wstring TakeString(const uint8_t*& at) {
  std::wstring s;
  for (;; at += 2) {
    wchar_t c = static_cast<wchar_t>(at[0] | (at[1] << 8));
    if (!c) break;
    s += c;
  }
  // The loop stops on the terminator, so it still has to be stepped over. An empty string
  // therefore takes two bytes, which also fits the template's single zero word for "no menu" or
  // "default class".
  at += 2;
  return s;
}

template <typename T>
T Take(const uint8_t*& at) {
  T value;
  // Copying avoids reading through a misaligned pointer. There is no bounds check, so the caller
  // must know that the bytes are there.
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

TEST_F(LoginResources, DialogTemplateHasTheWindowsSizeStylesTitleAndFontAndNoControls) {
  Bytes b = Find(MAKEINTRESOURCEW(5005), MAKEINTRESOURCEW(5));  // RT_DIALOG
  ASSERT_NE(b.data, nullptr);
  const uint8_t* at = b.data;
  // The `Take` calls follow the template's field order, and each moves `at` by the size of its
  // type. Dropping a call or changing its type shifts everything read after it, so unchecked
  // fields are read too.
  EXPECT_EQ(Take<uint16_t>(at), 1);  // extended template
  EXPECT_EQ(Take<uint16_t>(at), 0xFFFF);
  Take<uint32_t>(at);  // help id
  Take<uint32_t>(at);  // extended style
  uint32_t style = Take<uint32_t>(at);
  const uint32_t wanted = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
  // The mask lets other style bits be set without failing; the wanted ones must all be present.
  EXPECT_EQ(style & wanted, wanted);
  EXPECT_EQ(style & WS_THICKFRAME, 0u) << "no resizing border";
  EXPECT_EQ(Take<uint16_t>(at), 0) << "no controls";
  int16_t box[4];
  for (int16_t& v : box) v = Take<int16_t>(at);
  EXPECT_EQ(std::vector<int16_t>(box, box + 4), (std::vector<int16_t>{0, 0, 510, 310}));
  EXPECT_EQ(TakeString(at), L"") << "no menu";
  EXPECT_EQ(TakeString(at), L"") << "the standard dialog class";
  EXPECT_EQ(TakeString(at), L"==游 戏 登 陆＝＝");
  // The point size and the font fields after it exist because the style includes `DS_SETFONT`.
  EXPECT_EQ(Take<uint16_t>(at), 8);
  Take<uint16_t>(at);  // weight
  Take<uint16_t>(at);  // italic, character set
  EXPECT_EQ(TakeString(at), L"MS Shell Dlg");
}

TEST_F(LoginResources, PageIsDeclaredGb2312AndCarriesGbkTextsAndTheBuiltAccountPage) {
  Bytes b = Html(MAKEINTRESOURCEW(5007));
  ASSERT_NE(b.data, nullptr);
  std::string bytes(reinterpret_cast<const char*>(b.data), b.size);
  // The markup and the first label are searched as raw bytes, which checks the stored encoding
  // itself; the later texts are searched after decoding.
  EXPECT_NE(bytes.find("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"), std::string::npos);
  EXPECT_NE(bytes.find("\xD3\xC3\xBB\xA7\xC3\xFB:"), std::string::npos) << "用户名: as GBK bytes";
  std::wstring page = FromGbk(b);
  for (const wchar_t* text : {L"<body id=\"CInfoNew\"", L"密&nbsp;&nbsp;&nbsp; 码:", L"确认密码:", L"E-Mail:"})
    EXPECT_NE(page.find(text), std::wstring::npos) << testing::PrintToString(std::wstring(text));
  // The host comes from a build definition, so the test follows whatever the build was given. The
  // check below makes sure no placeholder was left unreplaced.
  EXPECT_NE(page.find(L"\"" + Widen(SCORELINK_ACCOUNT_WEB_HOST) + L"/Myhouse/Index.asp\""), std::wstring::npos);
  EXPECT_EQ(page.find(L"@ACCOUNT_WEB_HOST@"), std::wstring::npos);
}

TEST_F(LoginResources, EveryPictureThePageNamesIsAJpegResourceOfItsListedSize) {
  const std::map<std::wstring, std::pair<int, int>> listed = {
      {L"LOGIN_1_03.JPG", {770, 78}},  {L"LOGIN_1_05.JPG", {770, 2}},   {L"LOGIN_1_09.JPG", {770, 2}},
      {L"LOGIN_1_06.JPG", {770, 23}},  {L"LOGIN_1_08.JPG", {770, 23}},  {L"LOGIN_1_07.JPG", {770, 192}},
      {L"LOGIN_1_12.JPG", {770, 21}},  {L"PIC.JPG", {703, 88}},         {L"BT_01_RED.JPG", {125, 31}},
      {L"BT_01_BLACK.JPG", {125, 31}}, {L"BT_02_RED.JPG", {125, 31}},   {L"BT_02_BLACK.JPG", {125, 31}},
      {L"BT_03_RED.JPG", {125, 31}},   {L"BT_03_BLACK.JPG", {125, 31}}, {L"BT_04_RED.JPG", {125, 31}},
      {L"BT_04_BLACK.JPG", {125, 31}}, {L"BT_05.JPG", {95, 31}},        {L"BT_06.JPG", {95, 31}},
  };
  std::wstring page = FromGbk(Html(MAKEINTRESOURCEW(5007)));
  std::set<std::wstring> named;
  std::wregex picture(L"[A-Za-z0-9_]+\\.[Jj][Pp][Gg]");
  // The set collapses pictures named more than once. Spelling is kept, so the page must write the
  // names in capitals exactly as listed.
  for (std::wsregex_iterator it(page.begin(), page.end(), picture), end; it != end; ++it) named.insert(it->str());
  std::set<std::wstring> expected;
  for (const auto& entry : listed) expected.insert(entry.first);
  // Equality works both ways: a picture named by the page but not listed fails, and so does a
  // listed one the page no longer uses.
  EXPECT_EQ(named, expected);
  for (const auto& entry : listed) {
    Bytes b = Html(entry.first.c_str());
    ASSERT_NE(b.data, nullptr) << testing::PrintToString(entry.first);
    EXPECT_EQ(JpegSize(b), entry.second) << testing::PrintToString(entry.first);
  }
  std::wstring lower = L"bt_05.jpg";
  EXPECT_NE(Html(lower.c_str()).data, nullptr) << "the browser's relative names match without regard to case";
}

}  // namespace
