// platform/windows/win32_calls.h: small pieces the Windows implementations
// in platform/windows/ share; nothing outside platform/ includes this header.
//
// Descriptors stay what the services know: small ints, from the C runtime's
// table, each over a Win32 handle that is read and written with ReadFile and
// WriteFile directly (never through the runtime's text mode). A failed call
// reports GetLastError() as its Error, made by file_condition_windows.cc.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Not in every SDK's headers.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/system_error.h"

namespace platform::win32 {

// The error of the calling thread's last failed call; ERROR_GEN_FAILURE
// where the system named none.
inline Error last_error() {
  DWORD e = ::GetLastError();
  return system_error(static_cast<int>(e == 0 ? ERROR_GEN_FAILURE : e));
}

inline Error error_of(DWORD e) { return system_error(static_cast<int>(e)); }

// The handle under fd, or INVALID_HANDLE_VALUE.
HANDLE handle_of(int fd);

// A descriptor for handle (which it then owns); on failure the handle is
// closed and error is ERROR_TOO_MANY_OPEN_FILES.
Result<int> descriptor_for(HANDLE handle);

// Whether the handle is a console (input or screen buffer).
bool is_console(HANDLE handle);

// The sharing every open of ours asks for: reading, writing, renaming and
// deleting by others stay possible, as without locks on POSIX.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The tool's strings are bytes; on Windows they are UTF-8 wherever they meet
// the system (paths, the environment, command lines), and every call to the
// system takes and gives UTF-16 (wide_text_windows.cc). Bytes that are not
// UTF-8 become U+FFFD on the way in.
std::wstring to_wide(std::string_view bytes);
std::string to_bytes(std::wstring_view wide);

// path as the wide file calls take it: UTF-16, and where its full name
// comes near MAX_PATH, that full name in the \\?\ form, which the system
// takes up to about 32 000 characters.
std::wstring system_path(const std::string& path);

// The value of one variable of the process's environment, in UTF-8.
std::optional<std::string> environment_variable(const wchar_t* name);

// A full name the system gave in the \\?\ form, in the usual one.
std::string without_long_prefix(std::string path);

// CreateFileW with our sharing, not inherited, made into a descriptor.
Result<int> open_handle(const std::string& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL,
                        DWORD share = kShareAll);

// '\' turned into '/', so that the services' joins see one separator.
std::string forward_slashes(std::string path);

// The event of a SelfPipe's descriptor, or nullptr for any other.
HANDLE event_of(int fd);

// Marks a read or write of the calling thread as one the break may cancel
// (process_windows.cc), for as long as the object lives: on the main thread
// only these are cancelled, never a console call made between them (a
// cancelled GetConsoleScreenBufferInfo would take the console for a file).
class BreakableCall {
 public:
  BreakableCall();
  ~BreakableCall();
  BreakableCall(const BreakableCall&) = delete;
  BreakableCall& operator=(const BreakableCall&) = delete;

 private:
  bool marked_ = false;
};

// Set while run_and_wait waits for a child: the console's break keys then
// belong to the child, not to us (as SIGINT is ignored around system()).
bool child_running();

}  // namespace platform::win32

namespace platform::win32 {
// The command line run_and_wait gives CreateProcess for argv; none where
// the interpreter's line names a program of ours that is not there.
std::optional<std::string> command_line_for(const std::vector<std::string>& argv);
}  // namespace platform::win32
