/*
 * Shows a notice through the settings' replacement function when one is set, else through
 * MessageBoxA; a notice without text shows nothing.
 */
#include "session/notice_box.h"

#include <windows.h>

namespace scorelink {

int ShowNoticeBox(const char* text, const char* title, unsigned type) {
  if (NoticeBoxFn box = CurrentSettings().noticeBox) return box(text, title, type);
  return MessageBoxA(nullptr, text, title, type);
}

void Tell(const Notice& notice) {
  if (notice.text) ShowNoticeBox(notice.text, notice.title, notice.type);
}

}  // namespace scorelink
