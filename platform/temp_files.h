// platform/temp_files.h: scratch files that cannot outlive the process, and
// the positioned reads and writes that work on them.
//
// A scratch file is created without a name in the directory for temporary
// files (O_TMPFILE), or, where the file system cannot do that, with mkstemp
// and unlinked at once while the break signals are held back. Either way no
// name is left behind after the descriptor is created: not after a normal
// end, a break signal or SIGKILL. The space is given back when the
// descriptor is closed or the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/result.h"

namespace platform {

// $TMPDIR when it is set and not empty, else "/tmp".
std::string temp_directory();

// A new scratch file in dir, open for reading and writing, mode 0600, with
// no name in any directory. value is the descriptor.
Result<int> create_scratch_file(const std::string& dir);

// pread(2) of at most size bytes at offset; 0 at the end of the file.
Result<std::size_t> read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset);
// pwrite(2) until all bytes are written at offset. value is the count
// written; a write accepted only in part fails as in write_all.
Result<std::size_t> write_all_at(int fd, const void* data, std::size_t size, std::uint64_t offset);

// Number of processors this process may run on (its affinity mask), at
// least 1.
unsigned available_processors();

}  // namespace platform
