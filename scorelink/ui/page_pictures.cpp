#include "ui/page_pictures.h"

#include <ole2.h>
#include <olectl.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/module_handle.h"

namespace scorelink {
namespace {

constexpr WORD kHtmlResourceType = 23;

// OleLoadPicture reads from a stream, which must own a movable copy of the bytes.
IStream* StreamOfResource(const wchar_t* name, DWORD* size) {
  HMODULE module = ThisModule();
  HRSRC found = FindResourceW(module, name, MAKEINTRESOURCEW(kHtmlResourceType));
  const void* bytes = found ? LockResource(LoadResource(module, found)) : nullptr;
  *size = found ? SizeofResource(module, found) : 0;
  if (!bytes || !*size) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, *size);
  void* target = copy ? GlobalLock(copy) : nullptr;
  if (!target) {
    if (copy) GlobalFree(copy);
    return nullptr;
  }
  std::memcpy(target, bytes, *size);
  GlobalUnlock(copy);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream))) {
    GlobalFree(copy);
    return nullptr;
  }
  return stream;
}

HBITMAP Decode(const wchar_t* name) {
  DWORD size = 0;
  IStream* stream = StreamOfResource(name, &size);
  if (!stream) return nullptr;
  // The JPEG decoder behind OleLoadPicture is a COM object: the thread needs COM for the call.
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HBITMAP bitmap = nullptr;
  IPicture* picture = nullptr;
  if (SUCCEEDED(
          OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture, reinterpret_cast<void**>(&picture))) &&
      picture) {
    SHORT type = 0;
    OLE_HANDLE handle = 0;
    // A copy of our own: the picture object's bitmap goes with the object.
    if (SUCCEEDED(picture->get_Type(&type)) && type == PICTYPE_BITMAP && SUCCEEDED(picture->get_Handle(&handle)))
      bitmap = static_cast<HBITMAP>(
          CopyImage(reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(handle)), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    picture->Release();
  }
  stream->Release();
  if (SUCCEEDED(com)) CoUninitialize();
  return bitmap;
}

struct CachedPicture {
  std::wstring name;
  HBITMAP bitmap;
};

}  // namespace

HBITMAP PagePicture(const wchar_t* name) {
  // Only the window's thread draws the page; a failed decode is remembered too.
  static std::vector<CachedPicture> cache;
  for (const CachedPicture& c : cache)
    if (lstrcmpiW(c.name.c_str(), name) == 0) return c.bitmap;
  cache.push_back({name, Decode(name)});
  return cache.back().bitmap;
}

bool DrawPagePicture(HDC dc, const wchar_t* name, int x, int y) {
  HBITMAP bitmap = PagePicture(name);
  BITMAP info;
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return false;
  HDC source = CreateCompatibleDC(dc);
  if (!source) return false;
  HGDIOBJ old = SelectObject(source, bitmap);
  BOOL drawn = BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
  return drawn != FALSE;
}

}  // namespace scorelink
