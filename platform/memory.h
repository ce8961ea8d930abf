// platform/memory.h: large blocks of memory straight from the system.
//
// For the sort's chunk: one block of tens of megabytes, reached at random
// addresses. It is mapped with transparent huge pages asked for, so that the
// random accesses do not also miss the address translation caches. Pages are
// only backed once they are touched.
#pragma once

#include <cstddef>

namespace platform {

// A zero-filled block of size bytes, aligned for any object (to 4096
// outside sanitizer builds); nullptr when
// the system has no memory for it.
void* map_block(std::size_t size);
// Gives a block from map_block back; size as it was asked for.
void unmap_block(void* block, std::size_t size);

}  // namespace platform
