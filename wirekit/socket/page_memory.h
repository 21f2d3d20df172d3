// Whole committed pages of virtual memory, obtained from and returned to the platform directly.
#pragma once

namespace wirekit {
namespace detail {

// Reserved and committed read-write in one call, rounded up to whole pages by the platform.
// Null for size 0 or when the platform refuses.
char* AllocatePages(unsigned long size);
// Releases a whole block from AllocatePages; null is ignored.
void ReleasePages(char* block);

}  // namespace detail
}  // namespace wirekit
