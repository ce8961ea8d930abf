// platform/windows/spawn_windows.cc: Windows implementation of
// platform/spawn.h, on CreateProcess.
//
// Windows hands a program one command line, not an argv: it is built here
// by the rules the C runtime's parser undoes (CommandLineToArgvW), except
// after an interpreter's "/C", whose line the interpreter reads as it is.
//
// The interpreter (cmd.exe) looks a command up in the current directory
// before PATH, and the current directory is the log's: a program of the
// same name put there would run instead of ours. A line whose first word
// is a bare name (no drive, no folder) therefore runs only the program of
// that name beside the running executable (the sort, msort.exe), given to
// the interpreter by its full path; when there is none, the line is not
// run at all and ends as the interpreter ends a line whose program it
// cannot find. In the full path every '%' stands outside the quotes
// between two quoted pieces, so that no "%NAME%" in a folder's name is
// expanded; '&', '^', '(' and blanks are plain characters inside quotes.
// The whole line is quoted once more, as cmd.exe wants a line that begins
// with a quoted name.
//
// The child inherits exactly its three standard handles. While it runs,
// the console's Ctrl+C and Ctrl+Break are left to it (see
// process_windows.cc).

#include "platform/spawn.h"

#include <atomic>
#include <cstring>
#include <optional>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/windows/win32_calls.h"

namespace platform {
namespace win32 {
namespace {
std::atomic<bool> waiting_for_child{false};
}  // namespace

bool child_running() { return waiting_for_child.load(); }

}  // namespace win32

namespace {

using win32::error_of;
using win32::last_error;

// The NTSTATUS a process ended by Ctrl+C or Ctrl+Break exits with.
constexpr DWORD kControlCExit = 0xC000013Au;

// One argument as the C runtime's parser reads it back.
std::string quote_argument(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') q.append(backslashes * 2 + 1, '\\');
    else q.append(backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, '\\');
  q += '"';
  return q;
}

bool equal_ignoring_case(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
    if (x != y) return false;
  }
  return true;
}

// The status cmd.exe ends with when it finds no program for a line's
// first word.
constexpr int kNoSuchCommand = 9009;

// path inside double quotes as the interpreter reads a program's name,
// each '%' between two quoted pieces.
std::string quoted_for_interpreter(const std::string& path) {
  std::string q = "\"";
  for (char c : path) {
    if (c == '%') q += "\"%\"";
    else q += c;
  }
  q += '"';
  return q;
}

// The interpreter's line, with a first word that is a bare name replaced
// by the full path of our own program of that name (see above); empty when
// there is no such program.
std::optional<std::string> line_with_own_programs(const std::string& line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return line;
  std::size_t end = line.find_first_of(" \t<>|&", start);
  if (end == std::string::npos) end = line.size();
  std::string word = line.substr(start, end - start);
  if (word.find_first_of("\\/:") != std::string::npos) return line;  // a path, used as written
  std::string dir = executable_directory();
  if (dir.empty() || word.find('"') != std::string::npos) return std::nullopt;
  std::string own = dir;
  if (own.back() != '\\') own += '\\';
  own += word;
  if (word.find('.') == std::string::npos) own += ".exe";
  if (!is_executable_file(own)) return std::nullopt;
  std::string quoted = "\"";
  quoted += line.substr(0, start);
  quoted += quoted_for_interpreter(own);
  quoted += line.substr(end);
  quoted += '"';
  return quoted;
}

std::optional<std::string> command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line += ' ';
    if (i == 2 && equal_ignoring_case(argv[1], "/C")) {
      // The rest is the interpreter's line, read by it as it stands.
      std::optional<std::string> own = line_with_own_programs(argv[2]);
      if (!own) return std::nullopt;
      line += *own;
      for (std::size_t j = 3; j < argv.size(); ++j) {
        line += ' ';
        line += argv[j];
      }
      break;
    }
    line += quote_argument(argv[i]);
  }
  return line;
}

// An inheritable duplicate of a descriptor's handle; closed when it goes.
struct ChildHandle {
  HANDLE h = nullptr;
  explicit ChildHandle(HANDLE from) {
    HANDLE self = ::GetCurrentProcess();
    if (from != INVALID_HANDLE_VALUE && from != nullptr)
      (void)::DuplicateHandle(self, from, self, &h, 0, TRUE, DUPLICATE_SAME_ACCESS);
  }
  ~ChildHandle() {
    if (h != nullptr) ::CloseHandle(h);
  }
  ChildHandle(const ChildHandle&) = delete;
  ChildHandle& operator=(const ChildHandle&) = delete;
};

// The attribute list that limits what the child inherits to its standard
// handles; empty when the system cannot build one.
class InheritedHandles {
 public:
  InheritedHandles(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    (void)::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0) return;
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      storage_.clear();
      return;
    }
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                     nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(list);
      storage_.clear();
      return;
    }
    list_ = list;
  }
  ~InheritedHandles() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

struct WaitMark {
  WaitMark() { win32::waiting_for_child.store(true); }
  ~WaitMark() { win32::waiting_for_child.store(false); }
  WaitMark(const WaitMark&) = delete;
  WaitMark& operator=(const WaitMark&) = delete;
};

}  // namespace

namespace win32 {
// For tests of the line building.
std::optional<std::string> command_line_for(const std::vector<std::string>& argv) { return command_line(argv); }
}  // namespace win32

Result<int> run_and_wait(const std::string& path, const std::vector<std::string>& argv, ChildStreams streams,
                         ChildGroup) {
  ChildHandle input(win32::handle_of(streams.input));
  ChildHandle output(win32::handle_of(streams.output));
  ChildHandle error(win32::handle_of(2));
  HANDLE inherited[3];
  std::size_t count = 0;
  for (HANDLE h : {input.h, output.h, error.h})
    if (h != nullptr) inherited[count++] = h;
  InheritedHandles limit(inherited, count);

  std::optional<std::string> line = command_line(argv);
  if (!line) return {kNoSuchCommand, {}};  // nothing started: no program of ours by that name

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = input.h;
  info.StartupInfo.hStdOutput = output.h;
  info.StartupInfo.hStdError = error.h;
  info.lpAttributeList = limit.list();
  DWORD flags = limit.list() != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0;

  std::wstring program = win32::to_wide(path);
  std::wstring wide_line = win32::to_wide(*line);
  PROCESS_INFORMATION child{};
  WaitMark mark;
  if (!::CreateProcessW(program.c_str(), wide_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &info.StartupInfo, &child))
    return {0, last_error()};
  ::CloseHandle(child.hThread);
  DWORD waited = ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  Error e;
  if (waited != WAIT_OBJECT_0 || !::GetExitCodeProcess(child.hProcess, &code)) e = last_error();
  ::CloseHandle(child.hProcess);
  if (e.failed()) return {0, e};
  return {static_cast<int>(code), {}};
}

// The console's close and shutdown events reach the command directly.
bool termination_came_during_command() { return false; }

bool is_termination_status(int exit_code) { return exit_code == 128 + 15 || exit_code == 128 + 1; }

bool is_interrupt_status(int exit_code) {
  return static_cast<DWORD>(exit_code) == kControlCExit || exit_code == 128 + 2;
}

bool lacks_resources(const Error& start_error) {
  switch (static_cast<DWORD>(start_error.system_number)) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_MAX_THRDS_REACHED:
      return true;
    default:
      return false;
  }
}

}  // namespace platform
