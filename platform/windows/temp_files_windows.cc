// platform/windows/temp_files_windows.cc: Windows implementation of
// platform/temp_files.h.
//
// Windows has no files without a name: a scratch file is created with a
// fresh name, shared with nobody, and deleted by the system when its last
// handle closes (FILE_FLAG_DELETE_ON_CLOSE), which also happens when the
// process is killed. While it is open the name stays in the directory.

#include "platform/temp_files.h"

#include <cstdlib>

#include "platform/windows/win32_calls.h"

namespace platform {
namespace {

using win32::error_of;
using win32::handle_of;
using win32::last_error;

// Splits a 64-bit position into the two 32-bit halves Win32 wants: 0x100000005 gives Offset 5 and
// OffsetHigh 1. Passing it makes a read or write start there, wherever the file pointer stands.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

// Win32 counts bytes in 32 bits, so a plain cast would turn 4 GiB into 0. Capped at 1 GiB, a
// larger read comes back short and write_all_at loops for the rest.
DWORD chunk(std::size_t size) { return size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size); }

}  // namespace

std::string temp_directory() {
  std::optional<std::string> dir = win32::environment_variable(L"TMPDIR");
  if (dir && !dir->empty()) return *dir;
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return ".";
  std::string path = win32::to_bytes(std::wstring_view(buffer, n));
  if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

Result<int> create_scratch_file(const std::string& dir) {
  constexpr int kAttempts = 100;
  static LONG counter = 0;
  for (int i = 0; i < kAttempts; ++i) {
    LONG n = ::InterlockedIncrement(&counter);
    std::string name = dir + "\\msort-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(n) +
                       "-" + std::to_string(::GetTickCount64() & 0xFFFF) + ".tmp";
    HANDLE h = ::CreateFileW(win32::system_path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) return win32::descriptor_for(h);
    DWORD e = ::GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return {-1, error_of(e)};
  }
  return {-1, error_of(ERROR_FILE_EXISTS)};
}

Result<std::size_t> read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  OVERLAPPED o = at(offset);
  DWORD n = 0;
  if (::ReadFile(handle_of(fd), buffer, chunk(size), &n, &o)) return {n, {}};
  DWORD e = ::GetLastError();
  if (e == ERROR_HANDLE_EOF) return {0, {}};
  return {0, error_of(e)};
}

Result<std::size_t> write_all_at(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED o = at(offset + done);
    DWORD n = 0;
    if (!::WriteFile(handle_of(fd), p + done, chunk(size - done), &n, &o)) {
      DWORD e = ::GetLastError();
      return {done, error_of(e)};
    }
    if (n == 0) return {done, error_of(ERROR_DISK_FULL)};
    done += n;
  }
  return {done, {}};
}

unsigned available_processors() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
    unsigned n = 0;
    // Each step clears the lowest set bit, so the loop runs once per allowed processor: 1011,
    // 1010, 1000, 0 gives 3.
    for (DWORD_PTR m = process_mask; m != 0; m &= m - 1) ++n;
    return n;
  }
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1u;
}

}  // namespace platform
