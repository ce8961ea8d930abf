// platform/windows/memory_windows.cc: Windows implementation of
// platform/memory.h, on VirtualAlloc (zero-filled, page aligned, pages
// backed once touched). Large pages need a privilege that ordinary users
// lack, so none are asked for.

#include "platform/memory.h"

#include "platform/windows/win32_calls.h"

namespace platform {

void* map_block(std::size_t size) { return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void unmap_block(void* block, std::size_t) {
  if (block != nullptr) ::VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace platform
