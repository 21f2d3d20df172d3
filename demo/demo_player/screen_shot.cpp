/*
 * Copies a window's rectangle from the screen into a memory bitmap, reads it back as 24-bit rows
 * and writes them behind two BMP headers. SaveWindowShot releases its GDI objects before WriteBmp
 * opens the file. The pixels are written unchanged, so both functions rely on one layout:
 * bottom-up rows, padded to four bytes.
 */
#include "screen_shot.h"

#include <cstdio>
#include <vector>

namespace {

bool WriteBmp(const char* path, int width, int height, const std::vector<unsigned char>& pixels) {
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;  // bottom-up rows, as GetDIBits gives them
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1 &&
            std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
  // fclose comes first so that the file is closed even after a failed write; a failed final flush
  // also yields false.
  return std::fclose(out) == 0 && ok;
}

}  // namespace

bool SaveWindowShot(HWND window, const char* path) {
  RECT area;
  if (!GetWindowRect(window, &area)) return false;
  int width = area.right - area.left;
  int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return false;
  // From the screen rather than from the window: what the player sees, frame and children included.
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  bool copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != FALSE;
  // GetDIBits requires that the bitmap is not selected into a device context.
  SelectObject(memory, old);

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // Each row is rounded up to a multiple of four bytes: width 5 needs 15 bytes and gets 16.
  int stride = (width * 3 + 3) & ~3;
  std::vector<unsigned char> pixels(static_cast<size_t>(stride) * height);
  copied = copied && GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS) == height;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copied && WriteBmp(path, width, height, pixels);
}
