// Whole committed pages of virtual memory, obtained from and returned to the platform directly.
#ifndef WIREKIT_SOCKET_PAGE_MEMORY_H
#define WIREKIT_SOCKET_PAGE_MEMORY_H

namespace wirekit_detail {

// Reserved and committed read-write in one call, rounded up to whole pages by the platform.
// Null for size 0 or when the platform refuses.
char* AllocatePages(unsigned long size);
// Releases a whole block from AllocatePages; null is ignored.
void ReleasePages(char* block);

}  // namespace wirekit_detail

#endif  // WIREKIT_SOCKET_PAGE_MEMORY_H
