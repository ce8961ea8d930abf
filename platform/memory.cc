// platform/memory.cc: POSIX implementation of platform/memory.h.

#include "platform/memory.h"

#include <sys/mman.h>

namespace platform {

void* map_block(std::size_t size) {
  void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the block works the same, a bit slower.
  (void)::madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

void unmap_block(void* block, std::size_t size) {
  if (block != nullptr) ::munmap(block, size);
}

}  // namespace platform
