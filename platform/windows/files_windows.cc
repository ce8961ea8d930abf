// platform/windows/files_windows.cc: Windows implementation of
// platform/files.h.

#include "platform/files.h"

#include <io.h>

#include <fcntl.h>

#include "platform/process.h"
#include "platform/windows/console_screen.h"
#include "platform/windows/win32_calls.h"

namespace platform {
namespace win32 {

HANDLE handle_of(int fd) {
  intptr_t h = ::_get_osfhandle(fd);
  if (h == -1 || h == -2) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(h);
}

Result<int> descriptor_for(HANDLE handle) {
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    ::CloseHandle(handle);
    return {-1, error_of(ERROR_TOO_MANY_OPEN_FILES)};
  }
  return {fd, {}};
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode) != 0;
}

Result<int> open_handle(const std::string& path, DWORD access, DWORD disposition, DWORD flags, DWORD share) {
  HANDLE h = ::CreateFileW(system_path(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {-1, last_error()};
  return descriptor_for(h);
}

std::string forward_slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace win32

namespace {

using win32::error_of;
using win32::handle_of;
using win32::last_error;

bool is_disk_file(HANDLE h) { return ::GetFileType(h) == FILE_TYPE_DISK; }

// A refused open of one of the services' files, its missing directory told
// from its missing file (platform/system_error.h).
Result<int> with_path_rule(const std::string& path, Result<int> r) {
  if (!r.ok()) r.error = open_refused(path, r.error.system_number);
  return r;
}

constexpr DWORD kChunk = 1u << 30;  // one ReadFile or WriteFile moves at most this much

DWORD chunk(std::size_t size) { return size > kChunk ? kChunk : static_cast<DWORD>(size); }

Result<FileIdentity> identity_of_handle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return {{}, last_error()};
  std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return {{info.dwVolumeSerialNumber, index}, {}};
}

// One ReadFile or WriteFile that a break may cancel (win32::BreakableCall):
// 0 where it succeeded, else its error, taken before the mark ends (whose
// end may wait out a cancel); a failure without one is ERROR_GEN_FAILURE.
template <class Call>
DWORD breakable(Call call) {
  win32::BreakableCall mark;
  if (call()) return 0;
  DWORD e = ::GetLastError();
  return e == 0 ? ERROR_GEN_FAILURE : e;
}

}  // namespace

// Symbolic links on Windows need a privilege to be made at all; the link
// rule is not applied there.
Result<int> open_read(const std::string& path, Links) {
  // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS: it is
  // refused with ERROR_ACCESS_DENIED, as EISDIR is on POSIX.
  return with_path_rule(path, win32::open_handle(path, GENERIC_READ, OPEN_EXISTING));
}

Result<int> open_write(const std::string& path, Links) {
  return with_path_rule(path, win32::open_handle(path, GENERIC_WRITE, OPEN_EXISTING));
}

Result<int> open_read(const std::string& path) { return open_read(path, Links::any); }

Result<int> open_write(const std::string& path) { return open_write(path, Links::any); }

Result<int> create_exclusive(const std::string& path) {
  return with_path_rule(path, win32::open_handle(path, GENERIC_WRITE, CREATE_NEW));
}

Result<std::size_t> read_some(int fd, void* buffer, std::size_t size) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return {0, error_of(ERROR_INVALID_HANDLE)};
  // A console screen buffer reads as the answers to the display's cursor
  // requests (console_screen_windows.cc).
  if (win32::is_screen_buffer(h)) return {win32::read_reply(static_cast<char*>(buffer), size), {}};
  DWORD n = 0;
  DWORD e = breakable([&] { return ::ReadFile(h, buffer, chunk(size), &n, nullptr) != 0; });
  if (e == 0) return {n, {}};
  // The writer of a pipe went away: the end of its data.
  if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return {0, {}};
  // A read that the break cancelled (see process_windows.cc) is given up,
  // as an interrupted read is on POSIX.
  return {0, error_of(e)};
}

Result<std::uint64_t> position_of(int fd) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return {0, error_of(ERROR_INVALID_HANDLE)};
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  if (!::SetFilePointerEx(h, zero, &at, FILE_CURRENT)) return {0, last_error()};
  return {static_cast<std::uint64_t>(at.QuadPart), {}};
}

Error move_to(int fd, std::uint64_t offset) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return error_of(ERROR_INVALID_HANDLE);
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) ? Error{} : last_error();
}

Result<std::size_t> write_all(int fd, const void* data, std::size_t size) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return {0, error_of(ERROR_INVALID_HANDLE)};
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    if (done > 0 && break_signal_arrived() && !is_disk_file(h)) return {done, error_of(ERROR_OPERATION_ABORTED)};
    DWORD n = 0;
    DWORD e = breakable([&] { return ::WriteFile(h, p + done, chunk(size - done), &n, nullptr) != 0; });
    if (e != 0) return {done, error_of(e)};
    if (n == 0) return {done, error_of(ERROR_DISK_FULL)};  // the medium took nothing more
    done += n;
  }
  return {done, {}};
}

std::uint64_t room_to_grow(int fd, std::uint64_t /*size*/) {
  // The free space of the file's volume for this user; Windows has no
  // file-size limit of the process.
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  // The file's full name may be longer than MAX_PATH; its volume's is not.
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_GUID;
  DWORD needed = ::GetFinalPathNameByHandleW(h, nullptr, 0, kFlags);
  if (needed == 0) return 0;
  std::wstring path(needed, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), needed, kFlags);
  if (n == 0 || n >= needed) return 0;
  wchar_t volume[MAX_PATH + 1];
  if (!::GetVolumePathNameW(path.c_str(), volume, MAX_PATH)) return 0;
  ULARGE_INTEGER available{};
  if (!::GetDiskFreeSpaceExW(volume, &available, nullptr, nullptr)) return 0;
  return available.QuadPart;
}

Error truncate_empty(int fd) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return error_of(ERROR_INVALID_HANDLE);
  // A pipe, a console or a device has nothing to cut: the caller is told
  // the call does not apply, as ftruncate's EINVAL says on POSIX.
  if (!is_disk_file(h)) return error_of(ERROR_INVALID_PARAMETER);
  // SetEndOfFile cuts at the file pointer; the pointer is put back, so
  // that the cut leaves the offset as ftruncate does.
  LARGE_INTEGER zero{};
  LARGE_INTEGER here{};
  if (!::SetFilePointerEx(h, zero, &here, FILE_CURRENT)) return last_error();
  if (!::SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) return last_error();
  Error e = ::SetEndOfFile(h) ? Error{} : last_error();
  ::SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
  return e;
}

Error close_fd(int fd) {
  if (::_close(fd) == 0) return {};
  return error_of(ERROR_INVALID_HANDLE);
}

Result<FileIdentity> identify(int fd) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return {{}, error_of(ERROR_INVALID_HANDLE)};
  return identity_of_handle(h);
}

Result<FileIdentity> identify_path(const std::string& path) {
  // No access asked for: the identity of a file held without sharing by
  // another program can still be read.
  HANDLE h = ::CreateFileW(win32::system_path(path).c_str(), 0, win32::kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {{}, last_error()};
  Result<FileIdentity> r = identity_of_handle(h);
  ::CloseHandle(h);
  return r;
}

Result<FileLength> length_of(int fd) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return {{}, error_of(ERROR_INVALID_HANDLE)};
  if (!is_disk_file(h)) return {{0, false}, {}};
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(h, &size)) return {{}, last_error()};
  FILETIME written{};
  std::int64_t modified = 0;
  if (::GetFileTime(h, nullptr, nullptr, &written))
    modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) |
                                         written.dwLowDateTime) * 100;
  return {{static_cast<std::uint64_t>(size.QuadPart), true, modified}, {}};
}

LockOutcome hold_exclusive_lock(int fd) {
  // Windows locks are mandatory: a lock on the data would stop our own
  // second open of the log from reading it. The lock is therefore taken on
  // one byte far beyond any end of file, which no read reaches and which
  // every run asks for. It is held by a duplicate of the handle that is
  // never closed (the same file object, so closing fd keeps it); the system
  // drops it when the process ends, however it ends.
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE || !is_disk_file(h)) return LockOutcome::not_supported;
  HANDLE own = nullptr;
  HANDLE self = ::GetCurrentProcess();
  if (!::DuplicateHandle(self, h, self, &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) return LockOutcome::not_supported;
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFEu;
  at.OffsetHigh = 0x7FFFFFFFu;
  if (::LockFileEx(own, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return LockOutcome::held;
  DWORD e = ::GetLastError();
  ::CloseHandle(own);
  return e == ERROR_LOCK_VIOLATION ? LockOutcome::held_elsewhere : LockOutcome::not_supported;
}

Result<std::string> current_directory() {
  DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {{}, last_error()};
  std::wstring buffer(needed, L'\0');
  DWORD n = ::GetCurrentDirectoryW(needed, buffer.data());
  if (n == 0 || n >= needed) return {{}, last_error()};
  buffer.resize(n);
  return {win32::forward_slashes(win32::without_long_prefix(win32::to_bytes(buffer))), {}};
}

Result<std::vector<std::string>> list_directory(const std::string& path) {
  std::string pattern = path;
  if (pattern.empty() || (pattern.back() != '/' && pattern.back() != '\\')) pattern += '/';
  pattern += '*';
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(win32::system_path(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND) return {{}, {}};
    return {{}, error_of(e)};
  }
  std::vector<std::string> names;
  do {
    std::string name = win32::to_bytes(found.cFileName);
    if (name != "." && name != "..") names.push_back(std::move(name));
  } while (::FindNextFileW(search, &found));
  DWORD e = ::GetLastError();
  ::FindClose(search);
  if (e != ERROR_NO_MORE_FILES) return {{}, error_of(e)};
  return {std::move(names), {}};
}

namespace {
DWORD attributes_of(const std::string& path) { return ::GetFileAttributesW(win32::system_path(path).c_str()); }
}  // namespace

bool is_directory(const std::string& path) {
  DWORD a = attributes_of(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_foreign_link(const std::string&) { return false; }

bool exists(const std::string& path) { return attributes_of(path) != INVALID_FILE_ATTRIBUTES; }

bool is_executable_file(const std::string& path) {
  DWORD a = attributes_of(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace platform
