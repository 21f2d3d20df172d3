/*
 * Maps the two page operations onto VirtualAlloc and VirtualFree; MEM_RELEASE demands size 0 and
 * the block's original base address.
 */
#include <windows.h>

#include "socket/page_memory.h"

namespace wirekit {
namespace detail {

char* AllocatePages(unsigned long size) {
  if (size == 0) return nullptr;
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void ReleasePages(char* block) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace detail
}  // namespace wirekit
