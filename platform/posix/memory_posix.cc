// platform/posix/memory_posix.cc: POSIX implementation of platform/memory.h.

#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdlib>

#include "platform/fault_injection.h"

namespace platform {

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the block comes from the checked heap instead, so
// that a step past either end of it is caught.
void* map_block(std::size_t size) {
  if (fault::injected(fault::Kind::allocation) != 0) return nullptr;
  return std::calloc(size, 1);
}
void unmap_block(void* block, std::size_t) { std::free(block); }
#else

void* map_block(std::size_t size) {
  if (fault::injected(fault::Kind::allocation) != 0) return nullptr;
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
#endif

}  // namespace platform
