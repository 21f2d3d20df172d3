/*
 * Sends every message box through one replaceable function pointer, which starts out as the
 * Windows MessageBoxA.
 */
#include "protocol/notice_box.h"

#include <windows.h>

namespace scorelink {
namespace {

int SystemBox(const char* text, const char* title, unsigned type) { return MessageBoxA(nullptr, text, title, type); }

NoticeBoxFn g_box = SystemBox;

}  // namespace

// nullptr restores the system box, so g_box can be called without a check.
void SetNoticeBox(NoticeBoxFn box) { g_box = box ? box : SystemBox; }

int ShowNoticeBox(const char* text, const char* title, unsigned type) { return g_box(text, title, type); }

}  // namespace scorelink
