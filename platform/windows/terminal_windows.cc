// platform/windows/terminal_windows.cc: Windows implementation of
// platform/terminal.h, on the console API.
//
// A console is told from a redirected handle by GetConsoleMode (the C
// runtime's isatty also says yes for the null device). The terminal modes
// are the console input mode; waiting for input is a wait on the console
// input handle (events that bring no character are dropped first), on a
// pipe a look every few milliseconds (pipes cannot be waited on), on the
// wake-up event of self_pipe_windows.cc a wait on the event.
//
// The display is the console's screen buffer (CONOUT$); what is written to
// it is drawn through the console API by console_screen_windows.cc.

#include "platform/terminal.h"

#include <signal.h>

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/windows/console_screen.h"
#include "platform/windows/win32_calls.h"

namespace platform {

using win32::error_of;
using win32::handle_of;
using win32::last_error;

bool is_terminal(int fd) { return win32::is_console(handle_of(fd)); }

// The console of the process, if it has one, whatever its standard
// handles are.
Result<int> open_controlling_terminal() {
  return win32::open_handle("CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE);
}

Result<int> open_terminal_of(int fd) {
  if (!win32::is_screen_buffer(handle_of(fd))) return {-1, error_of(ERROR_INVALID_HANDLE)};
  return open_controlling_terminal();
}

// Windows has no job control: a process on a console may always read it.
bool is_foreground(int fd) { return is_terminal(fd); }

bool is_interrupt_signal(int signal_number) noexcept { return signal_number == SIGINT; }

Result<TerminalSize> terminal_size(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(handle_of(fd), &info)) return {{}, last_error()};
  return {{info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1}, {}};
}

Error write_fully(int fd, const void* data, std::size_t size) {
  HANDLE h = handle_of(fd);
  if (win32::is_screen_buffer(h)) return win32::draw_on_console(h, static_cast<const char*>(data), size);
  Result<std::size_t> r = write_all(fd, data, size);
  if (!r.ok()) return r.error;
  return r.value == size ? Error{} : error_of(ERROR_WRITE_FAULT);
}

Result<std::size_t> write_some(int fd, const void* data, std::size_t size) {
  HANDLE h = handle_of(fd);
  if (win32::is_screen_buffer(h)) {
    Error e = win32::draw_on_console(h, static_cast<const char*>(data), size);
    return {e.failed() ? 0 : size, e};
  }
  DWORD n = 0;
  DWORD ask = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (!::WriteFile(h, data, ask, &n, nullptr)) return {0, last_error()};
  return {n, {}};
}

// Console writes always wait for room.
Error set_nonblocking(int) { return {}; }

// The console mode of an input handle; a screen buffer's modes (read for
// the display, whose answers need no input modes) are kept as they are.
struct TerminalModes::Impl {
  DWORD mode = 0;
  bool input = false;
};

TerminalModes::TerminalModes() : impl_(std::make_unique<Impl>()) {}
TerminalModes::~TerminalModes() = default;
TerminalModes::TerminalModes(const TerminalModes& o) : impl_(std::make_unique<Impl>(*o.impl_)) {}
TerminalModes& TerminalModes::operator=(const TerminalModes& o) {
  *impl_ = *o.impl_;
  return *this;
}

Result<TerminalModes> TerminalModes::read(int fd) {
  TerminalModes m;
  HANDLE h = handle_of(fd);
  if (!::GetConsoleMode(h, &m.impl_->mode)) return {{}, last_error()};
  m.impl_->input = !win32::is_screen_buffer(h);
  return {m, {}};
}

Error TerminalModes::apply(int fd) const {
  return ::SetConsoleMode(handle_of(fd), impl_->mode) ? Error{} : last_error();
}

TerminalModes TerminalModes::for_single_keys(bool keep_signals) const {
  TerminalModes m(*this);
  if (!m.impl_->input) return m;
  m.impl_->mode &= ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  if (keep_signals) m.impl_->mode |= ENABLE_PROCESSED_INPUT;
  else m.impl_->mode &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
  return m;
}

// Without line input Ctrl+S reaches the program as a byte; Ctrl+C stays
// the console's control event. There is no suspend key to turn off.
TerminalModes TerminalModes::for_key_watch() const { return for_single_keys(true); }

TerminalModes TerminalModes::for_terminal_reply() const { return for_single_keys(false); }

Error discard_pending_input(int fd) {
  HANDLE h = handle_of(fd);
  if (!win32::is_console(h)) return {};
  return ::FlushConsoleInputBuffer(h) ? Error{} : last_error();
}

namespace {

constexpr DWORD kPipeLookMs = 10;

enum class Kind { console_input, console_screen, pipe, waitable, always_ready, invalid };

Kind kind_of(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return Kind::invalid;
  if (win32::is_screen_buffer(h)) return Kind::console_screen;  // readable: a reply of ours
  if (win32::is_console(h)) return Kind::console_input;
  switch (::GetFileType(h)) {
    case FILE_TYPE_PIPE: return Kind::pipe;
    case FILE_TYPE_DISK: return Kind::always_ready;
    case FILE_TYPE_CHAR: return Kind::always_ready;  // the null device, a port
    default: return Kind::waitable;                  // an event
  }
}

// Whether a console has a character to read; input records that bring
// none (a key let go, the mouse, a resize) are taken out of the way.
bool console_has_character(HANDLE h) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD n = 0;
    if (!::PeekConsoleInputW(h, &record, 1, &n) || n == 0) return false;
    bool character = record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
                     record.Event.KeyEvent.uChar.UnicodeChar != 0;
    if (character) return true;
    (void)::ReadConsoleInputW(h, &record, 1, &n);
  }
}

bool pipe_has_data(HANDLE h) {
  DWORD available = 0;
  if (!::PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return true;  // gone: a read says so
  return available > 0;
}

bool ready_now(HANDLE h, Kind k) {
  switch (k) {
    case Kind::console_input: return console_has_character(h);
    case Kind::console_screen: return win32::reply_pending();
    case Kind::pipe: return pipe_has_data(h);
    case Kind::waitable: return ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
    case Kind::always_ready: return true;
    case Kind::invalid: return false;
  }
  return false;
}

// Waits until one of the handles is ready or timeout_ms passes (-1: no
// limit); ready[i] tells which.
void wait_any(const std::vector<HANDLE>& handles, std::vector<bool>& ready, int timeout_ms) {
  std::vector<Kind> kinds;
  std::vector<HANDLE> waitable;
  bool look_again = false;
  for (HANDLE h : handles) {
    kinds.push_back(kind_of(h));
    if (kinds.back() == Kind::console_input || kinds.back() == Kind::waitable) waitable.push_back(h);
    if (kinds.back() == Kind::pipe || kinds.back() == Kind::console_screen) look_again = true;
  }
  ULONGLONG until = timeout_ms < 0 ? 0 : ::GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  for (;;) {
    bool any = false;
    for (std::size_t i = 0; i < handles.size(); ++i) {
      ready[i] = ready_now(handles[i], kinds[i]);
      any = any || ready[i];
    }
    if (any) return;
    DWORD slice = INFINITE;
    if (timeout_ms >= 0) {
      ULONGLONG now = ::GetTickCount64();
      if (now >= until) return;
      slice = static_cast<DWORD>(until - now);
    }
    if (look_again || waitable.empty()) slice = std::min<DWORD>(slice, kPipeLookMs);
    if (waitable.empty()) ::Sleep(slice);
    else (void)::WaitForMultipleObjects(static_cast<DWORD>(waitable.size()), waitable.data(), FALSE, slice);
  }
}

// What to wait on for fd: a SelfPipe's event, else the handle itself.
HANDLE waitable_of(int fd) {
  if (fd < 0) return INVALID_HANDLE_VALUE;
  if (HANDLE event = win32::event_of(fd)) return event;
  return handle_of(fd);
}

}  // namespace

Result<bool> wait_readable(int fd, int timeout_ms) {
  std::vector<HANDLE> handles{waitable_of(fd)};
  std::vector<bool> ready(1);
  wait_any(handles, ready, timeout_ms);
  return {ready[0], {}};
}

Result<bool> wait_writable(int, int) { return {true, {}}; }

Result<Readiness> wait_readable_either(int first, int second, int timeout_ms) {
  std::vector<HANDLE> handles;
  handles.push_back(waitable_of(first));
  handles.push_back(waitable_of(second));
  std::vector<bool> ready(2);
  wait_any(handles, ready, timeout_ms);
  return {{ready[0], ready[1]}, {}};
}

}  // namespace platform
