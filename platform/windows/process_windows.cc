// platform/windows/process_windows.cc: Windows implementation of
// platform/process.h.
//
// The break signals of POSIX are the console's control events here:
// Ctrl+C and Ctrl+Break come as the interrupt (SIGINT), closing the console
// window, logging off and shutting down as the termination (SIGTERM). The
// system runs the control routine on a thread of its own; it sets the same
// flags a signal handler sets and cancels the main thread's waiting read, so
// that a wait that might never end (a pipe nobody writes) comes back with
// ERROR_OPERATION_ABORTED, as a read interrupted by a signal does on POSIX.
//
// Only a read or write marked by win32::BreakableCall is cancelled: every
// console call is synchronous I/O as well, and one cancelled fails as if
// the handle were no console (the display's bytes would then be written to
// it as text, escape sequences and all). The mark and the cancel exclude
// each other, so that a cancel never lands on the call after the marked one.

#include "platform/process.h"

#include <fcntl.h>
#include <io.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/windows/win32_calls.h"

namespace platform {
namespace {

std::atomic<bool> break_signal_seen{false};
void (*break_handler)(int) = nullptr;
HANDLE main_thread = nullptr;

// Windows gives a closing console about five seconds before it ends the
// process; the run's own ending takes far less.
constexpr DWORD kGraceForEndingMs = 4000;

// The main thread's marked call: none, under way, or being cancelled.
enum : int { kNoCall, kCallUnderWay, kCancelling };
std::atomic<int> main_call{kNoCall};
std::atomic<DWORD> main_thread_id{0};

// A marked call may not have reached the system yet (nothing to cancel):
// tried again until it is cancelled or over.
constexpr int kCancelTries = 2000;

void cancel_main_call() {
  for (int tries = 0; tries < kCancelTries; ++tries) {
    int under_way = kCallUnderWay;
    if (!main_call.compare_exchange_strong(under_way, kCancelling)) {
      if (under_way == kNoCall) return;
      continue;
    }
    bool cancelled = ::CancelSynchronousIo(main_thread) != 0;
    main_call.store(kCallUnderWay);
    if (cancelled) return;
    ::Sleep(1);
  }
}

void deliver(int signal_number) {
  break_signal_seen.store(true);
  if (break_handler != nullptr) break_handler(signal_number);
  if (main_thread != nullptr) cancel_main_call();
}

BOOL WINAPI on_console_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // While a command runs the keys are its own (the console sends them
      // to every process on it), as SIGINT is ignored around system().
      if (!win32::child_running()) deliver(SIGINT);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      deliver(SIGTERM);
      ::Sleep(kGraceForEndingMs);
      return TRUE;
    default:
      return FALSE;
  }
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return {};
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

// The environment as the services read it: Windows looks its names up
// without regard to case (the interpreter's entry is spelled "ComSpec"), so
// every name is given here in upper case; the values are unchanged (UTF-8,
// as every string of the tool that meets the system). The drive entries
// ("=C:=C:\...") are left out. Children get the process's own block,
// unchanged.
std::vector<std::string>& environment_strings() {
  static std::vector<std::string>* strings = [] {
    auto* v = new std::vector<std::string>;
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr) return v;
    for (const wchar_t* p = block; *p != L'\0'; p += std::char_traits<wchar_t>::length(p) + 1) {
      std::string entry = win32::to_bytes(p);
      if (entry.empty()) continue;
      if (entry.front() == '=') continue;
      std::size_t equals = entry.find('=');
      for (std::size_t i = 0; i < entry.size() && i < equals; ++i)
        if (entry[i] >= 'a' && entry[i] <= 'z') entry[i] = static_cast<char>(entry[i] - 'a' + 'A');
      v->push_back(std::move(entry));
    }
    ::FreeEnvironmentStringsW(block);
    return v;
  }();
  return *strings;
}

}  // namespace

std::string executable_path() {
  // The name may be longer than MAX_PATH (and then in the \\?\ form).
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return win32::without_long_prefix(win32::to_bytes(buffer));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string executable_directory() { return directory_of(executable_path()); }

char** environment_block() {
  static std::vector<char*>* block = [] {
    auto* b = new std::vector<char*>;
    for (std::string& s : environment_strings()) b->push_back(s.data());
    b->push_back(nullptr);
    return b;
  }();
  return block->data();
}

void install_break_handlers(void (*handler)(int)) {
  break_handler = handler;
  if (main_thread == nullptr) {
    HANDLE self = ::GetCurrentProcess();
    main_thread_id.store(::GetCurrentThreadId());
    (void)::DuplicateHandle(self, ::GetCurrentThread(), self, &main_thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
    (void)::SetConsoleCtrlHandler(on_console_control, TRUE);
  }
}

bool break_signal_arrived() { return break_signal_seen.load(); }

namespace win32 {

BreakableCall::BreakableCall() : marked_(::GetCurrentThreadId() == main_thread_id.load()) {
  if (marked_) main_call.store(kCallUnderWay);
}

// Waits out a cancel under way: it was meant for this call.
BreakableCall::~BreakableCall() {
  if (!marked_) return;
  for (;;) {
    int under_way = kCallUnderWay;
    if (main_call.compare_exchange_strong(under_way, kNoCall)) return;
    ::Sleep(0);
  }
}

}  // namespace win32

// Windows has neither SIGPIPE nor SIGXFSZ: a closed pipe and a full medium
// always show as failed writes.
void ignore_write_signals() {}

void open_missing_standard_descriptors() {
  static constexpr DWORD kStd[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd = 0; fd <= 2; ++fd) {
    if (win32::handle_of(fd) != INVALID_HANDLE_VALUE) continue;
    HANDLE null = ::CreateFileW(L"NUL", fd == 0 ? GENERIC_READ : GENERIC_WRITE, win32::kShareAll, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (null == INVALID_HANDLE_VALUE) continue;
    int opened = ::_open_osfhandle(reinterpret_cast<intptr_t>(null), _O_BINARY);
    if (opened < 0) {
      ::CloseHandle(null);
      continue;
    }
    if (opened != fd) {
      ::_dup2(opened, fd);
      ::_close(opened);
    }
    ::SetStdHandle(kStd[fd], win32::handle_of(fd));
  }
}

void sleep_milliseconds(int ms) { ::Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0); }

std::uint64_t monotonic_milliseconds() { return ::GetTickCount64(); }

void exit_process(int status) { std::exit(status); }

}  // namespace platform
