// platform/files.h: the file system calls the services use, and nothing else.
//
// Each function performs one system call (retrying only EINTR) and reports
// its failure as an Error (platform/result.h). A refused open's condition
// tells a missing directory on the path (path_not_found) from a missing
// file (not_found). Files are opened without locks of our own; output files
// are opened write-only and never truncated at open: the caller cuts them
// when it writes its first block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Which symbolic link in a file's own place an open follows: any, or only
// one that belongs to the user running the program (its effective user),
// as the system does for links in shared sticky directories, so that
// another user cannot send the program's writes or reads elsewhere with a
// link planted in its directory. A link of another owner is refused with
// FileCondition::foreign_link, before anything is opened. The link's owner is checked on
// the link itself, and again after the open, that the name is still that
// link.
enum class Links { any, own_only };

// open(2) read-only. A directory is refused with EISDIR, so that every
// opened input can be read. A FIFO is opened without waiting for a writer;
// without one it reads as empty.
Result<int> open_read(const std::string& path);
Result<int> open_read(const std::string& path, Links links);
// open(2) write-only, no O_CREAT, no O_TRUNC. A FIFO without a reader is
// refused with ENXIO instead of waited for.
Result<int> open_write(const std::string& path);
Result<int> open_write(const std::string& path, Links links);
// open(2) write-only with O_CREAT|O_EXCL, mode 0666 less the umask.
Result<int> create_exclusive(const std::string& path);

// read(2) of at most size bytes; 0 at the end of the file.
Result<std::size_t> read_some(int fd, void* buffer, std::size_t size);
// The descriptor's position in its file (lseek(2) SEEK_CUR), and setting it
// (SEEK_SET).
Result<std::uint64_t> position_of(int fd);
Error move_to(int fd, std::uint64_t offset);
// write(2) until all bytes are written or a call fails or writes nothing.
// value is the count written. A write that the system accepted only in part
// (a full medium) fails with ENOSPC, or with the full-medium errno it gave,
// so every caller sees it as FileCondition::no_space.
Result<std::size_t> write_all(int fd, const void* data, std::size_t size);
// ftruncate(2) to length 0.
Error truncate_empty(int fd);
// close(2). The descriptor is gone whatever the result; an interrupted
// close (EINTR) counts as success.
Error close_fd(int fd);

Result<FileIdentity> identify(int fd);
Result<FileIdentity> identify_path(const std::string& path);

// Whether path is a symbolic link that belongs to another user than the
// running one (its effective user), by lstat: what Links::own_only would
// refuse.
bool is_foreign_link(const std::string& path);

// The length of an open file, and whether it is a regular file (a pipe, a
// FIFO or a terminal has no length to compare); with it the time of its
// last change (in nanoseconds, as the system keeps it; 0 where unknown).
struct FileLength {
  std::uint64_t bytes = 0;
  bool regular = false;
  std::int64_t modified = 0;
};
Result<FileLength> length_of(int fd);

// How many more bytes the file open as fd, now `size` bytes long, can take
// as far as the system tells: the free space of its file system (for a
// writer without privileges) and the process's file-size limit, whichever
// is less. A bound to stay far from, no promise: other writers change it.
// 0 when either cannot be read.
std::uint64_t room_to_grow(int fd, std::uint64_t size);

// An exclusive lock on the file open as fd, taken without waiting (flock),
// on a descriptor of its own that stays open until the process ends: the
// lock lasts the whole process, whatever it closes, and the system drops it
// however the process ends (kill -9 included). Another process, or another
// open of the same file through any name, that asks for the lock meanwhile
// is refused.
enum class LockOutcome {
  held,            // the lock is ours
  held_elsewhere,  // another open of the file holds it
  not_supported,   // the file system keeps no such locks (nothing is held)
};
LockOutcome hold_exclusive_lock(int fd);

// getcwd(3).
Result<std::string> current_directory();
// The names in a directory, "." and ".." left out.
Result<std::vector<std::string>> list_directory(const std::string& path);
// Whether path names an existing directory (not one that was removed while
// still in use) / an existing file of any type.
bool is_directory(const std::string& path);
bool exists(const std::string& path);
// Whether path is a regular file that the caller may execute.
bool is_executable_file(const std::string& path);

}  // namespace platform
