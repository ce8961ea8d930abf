// tests/windows/platform/windows_platform_test.cc: the Windows platform
// layer against the real system (under Wine when cross-built): the
// GetLastError table by real failures, the lock that leaves the data
// readable, the environment's names, the command line of the interpreter,
// children's exit codes and streams, scratch files, and the console test.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_condition.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/temp_files.h"
#include "platform/terminal.h"
#include "platform/windows/win32_calls.h"
#include "services/command.h"
#include "services/line_reader.h"
#include "services/names.h"
#include "tests/support/scratch_dir.h"

namespace {

using platform::FileCondition;
using test_support::ScratchDir;

// A descriptor closed at the end of the scope.
struct Fd {
  int fd = -1;
  explicit Fd(platform::Result<int> r) : fd(r.ok() ? r.value : -1) {}
  ~Fd() {
    if (fd >= 0) platform::close_fd(fd);
  }
};

// ---- Failures and their conditions ----

// Holds path open with the given sharing, as another program would.
struct HeldElsewhere {
  HANDLE h;
  HeldElsewhere(const std::string& path, DWORD share)
      : h(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldElsewhere() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

TEST(WindowsFileCondition, RealFailuresGiveTheConditionsOfThePosixTable) {
  ScratchDir dir;
  dir.write("LOCKED.TXT", "x");
  dir.write("THERE.TXT", "x");
  HeldElsewhere held(dir.file("LOCKED.TXT"), 0);
  ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
  ::CreateDirectoryA(dir.file("SUB").c_str(), nullptr);
  // (A read-only file is not among the cases: Wine keeps the attribute as
  // the Unix write permission, which a test run as root does not feel.)

  struct Case {
    const char* what;
    platform::Result<int> (*open)(const std::string&);
    std::string path;
    FileCondition expected;
  };
  const std::vector<Case> cases = {
      {"missing file", platform::open_read, dir.file("NONE.TXT"), FileCondition::not_found},
      {"missing directory", platform::open_read, dir.file("NODIR/NONE.TXT"), FileCondition::path_not_found},
      {"a directory read as a file", platform::open_read, dir.file("SUB"), FileCondition::access_refused},
      {"a directory written as a file", platform::open_write, dir.file("SUB"), FileCondition::access_refused},
      {"held without sharing, read", platform::open_read, dir.file("LOCKED.TXT"), FileCondition::sharing_conflict},
      {"held without sharing, written", platform::open_write, dir.file("LOCKED.TXT"), FileCondition::sharing_conflict},
      {"an exclusive create of an existing file", platform::create_exclusive, dir.file("THERE.TXT"),
       FileCondition::already_exists},
  };
  for (const Case& c : cases) {
    platform::Result<int> r = c.open(c.path);
    EXPECT_FALSE(r.ok()) << c.what;
    if (r.ok()) platform::close_fd(r.value);
    EXPECT_EQ(r.error.condition, c.expected) << c.what << ", error " << r.error.system_number;
  }
}

TEST(WindowsFileCondition, OurOpensShareWithEveryoneAsPosixOpensDo) {
  ScratchDir dir;
  dir.write("LOG.TXT", "data");
  Fd reading(platform::open_read(dir.file("LOG.TXT")));
  ASSERT_GE(reading.fd, 0);
  Fd writing(platform::open_write(dir.file("LOG.TXT")));
  EXPECT_GE(writing.fd, 0);
  // Another program may still open it for writing and even delete it.
  HeldElsewhere other(dir.file("LOG.TXT"), platform::win32::kShareAll);
  EXPECT_NE(other.h, INVALID_HANDLE_VALUE);
}

TEST(WindowsFileCondition, CuttingAPipeDoesNotApply) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  platform::Result<int> r = platform::win32::descriptor_for(read_end);
  platform::Result<int> w = platform::win32::descriptor_for(write_end);
  ASSERT_TRUE(r.ok() && w.ok());
  EXPECT_EQ(platform::truncate_empty(w.value).condition, FileCondition::invalid);
  platform::Result<platform::FileLength> length = platform::length_of(r.value);
  ASSERT_TRUE(length.ok());
  EXPECT_FALSE(length.value.regular);
  // The writer gone: the reader sees the end of the data, not a failure.
  platform::close_fd(w.value);
  char buffer[4];
  platform::Result<std::size_t> n = platform::read_some(r.value, buffer, sizeof buffer);
  EXPECT_TRUE(n.ok());
  EXPECT_EQ(n.value, 0u);
  platform::close_fd(r.value);
}

// ---- The run's lock on the log ----

TEST(WindowsLock, ASecondRunIsRefusedWhileTheDataStaysReadable) {
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", "line one\r\n");
  Fd first(platform::open_read(dir.file("PUSALIDE.LOG")));
  ASSERT_GE(first.fd, 0);
  ASSERT_EQ(platform::hold_exclusive_lock(first.fd), platform::LockOutcome::held);

  // The run reads the log a second time through a new open.
  Fd again(platform::open_read(dir.file("PUSALIDE.LOG")));
  ASSERT_GE(again.fd, 0);
  char buffer[32];
  platform::Result<std::size_t> n = platform::read_some(again.fd, buffer, sizeof buffer);
  ASSERT_TRUE(n.ok()) << n.error.system_number;
  EXPECT_EQ(std::string(buffer, n.value), "line one\r\n");

  // Another run asking for the lock, through any open, is refused.
  EXPECT_EQ(platform::hold_exclusive_lock(again.fd), platform::LockOutcome::held_elsewhere);
}

// ---- Names and the environment ----

TEST(WindowsEnvironment, NamesAreLookedUpWithoutRegardToCase) {
  // Windows spells it "ComSpec"; the tool asks for COMSPEC.
  std::string path = services::command::interpreter_path(platform::environment_block(), "");
  char expected[MAX_PATH];
  DWORD n = ::GetEnvironmentVariableA("ComSpec", expected, sizeof expected);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(path, std::string(expected, n));
  for (char** e = platform::environment_block(); *e != nullptr; ++e) EXPECT_NE(**e, '=') << *e;
}

TEST(WindowsNames, TheSortsLowerCaseOutputIsTheToolsUpperCaseFile) {
  ScratchDir dir;
  dir.write("krenvato.tmp", "sorted\r\n");
  services::names::Resolved r = services::names::resolve_in(dir.path(), "krenvato.tmp");
  EXPECT_EQ(r.full_name, dir.path() + "/KRENVATO.TMP");
  Fd fd(platform::open_read(r.path));
  EXPECT_GE(fd.fd, 0);
  platform::Result<platform::FileIdentity> a = platform::identify_path(dir.file("KRENVATO.TMP"));
  platform::Result<platform::FileIdentity> b = platform::identify_path(dir.file("krenvato.tmp"));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value, b.value);
}

TEST(WindowsNames, CurrentDirectoryUsesTheServicesSeparator) {
  platform::Result<std::string> cwd = platform::current_directory();
  ASSERT_TRUE(cwd.ok());
  EXPECT_EQ(cwd.value.find('\\'), std::string::npos) << cwd.value;
  EXPECT_TRUE(platform::is_directory(cwd.value));
}

// A folder made by the wide call in its \\?\ form, whatever its length;
// path is the tool's UTF-8 with '/'.
bool make_folder(const std::string& path) {
  std::wstring wide = L"\\\\?\\" + platform::win32::to_wide(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return ::CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

TEST(WindowsNames, FoldersOutsideTheAnsiCodePageAndFullNamesBeyondMaxPath) {
  ScratchDir dir;
  std::string deep = dir.path();
  ASSERT_TRUE(deep.size() < 200);
  while (deep.size() + 1 + std::string("PUSALIDE.LOG").size() < 300) {
    deep += "/Tiefer";
    ASSERT_TRUE(make_folder(deep)) << deep;
  }
  deep.resize(300 - 1 - std::string("PUSALIDE.LOG").size());  // the log's full name: 300 characters
  ASSERT_TRUE(make_folder(deep)) << deep;
  std::vector<std::string> folders = {deep};
  for (const char* name : {"Łódź Logs", "日志", "Ärger Logs"}) {
    folders.push_back(dir.path() + "/" + name);
    ASSERT_TRUE(make_folder(folders.back())) << name;
  }
  wchar_t before[MAX_PATH + 1];
  ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH + 1, before), 0u);
  for (const std::string& folder : folders) {
    std::string log = folder + "/PUSALIDE.LOG";
    {
      Fd out(platform::create_exclusive(log));
      ASSERT_GE(out.fd, 0) << log;
      ASSERT_TRUE(platform::write_all(out.fd, "A 1\r\n", 5).ok());
    }
    EXPECT_TRUE(platform::exists(log)) << log;
    EXPECT_TRUE(platform::is_directory(folder)) << folder;
    EXPECT_TRUE(platform::identify_path(log).ok()) << log;
    platform::Result<std::vector<std::string>> names = platform::list_directory(folder);
    ASSERT_TRUE(names.ok()) << folder;
    EXPECT_EQ(names.value, std::vector<std::string>{"PUSALIDE.LOG"});
    // The log found from inside its folder, as a run finds it.
    ASSERT_TRUE(::SetCurrentDirectoryW(platform::win32::system_path(folder).c_str())) << folder;
    platform::Result<std::string> cwd = platform::current_directory();
    ASSERT_TRUE(cwd.ok());
    EXPECT_EQ(cwd.value, folder);
    services::names::Resolved r = services::names::resolve("pusalide.log");
    Fd in(platform::open_read(r.path));
    ASSERT_GE(in.fd, 0) << r.path;
    char buffer[8];
    platform::Result<std::size_t> got = platform::read_some(in.fd, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got.value), "A 1\r\n");
    ASSERT_TRUE(::SetCurrentDirectoryW(before));
  }
}

TEST(WindowsNames, SystemPathsTakeTheLongFormOnlyNearMaxPath) {
  using platform::win32::system_path;
  using platform::win32::to_bytes;
  using platform::win32::to_wide;
  std::string long_part(260, 'x');
  struct Case {
    std::string path;
    std::wstring expected;
  };
  const std::vector<Case> cases = {
      {"KRENVATO.LOG", L"KRENVATO.LOG"},
      {"C:/Łódź Logs/PUSALIDE.LOG", L"C:/\u0141\u00f3d\u017a Logs/PUSALIDE.LOG"},
      {"C:/a/../" + long_part, L"\\\\?\\C:\\" + to_wide(long_part)},
      {"//server/share/" + long_part, L"\\\\?\\UNC\\server\\share\\" + to_wide(long_part)},
      {"\\\\?\\C:\\" + long_part, L"\\\\?\\C:\\" + to_wide(long_part)},
      {"NUL", L"NUL"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_bytes(system_path(c.path)), to_bytes(c.expected)) << c.path;
  EXPECT_EQ(platform::win32::without_long_prefix("\\\\?\\C:\\x"), "C:\\x");
  EXPECT_EQ(platform::win32::without_long_prefix("\\\\?\\UNC\\s\\x"), "\\\\s\\x");
  // Bytes that are not UTF-8 are no name of the system's.
  EXPECT_EQ(to_wide("\xff"), L"\ufffd");
}

// ---- The interpreter's command line ----

std::string comspec() { return services::command::interpreter_path(platform::environment_block(), ""); }

TEST(WindowsCommandLine, ArgumentsAreQuotedAsTheRuntimeReadsThemBack) {
  struct Case {
    std::vector<std::string> argv;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"C:\\a.exe"}, "C:\\a.exe"},
      {{"C:\\Program Files\\a.exe", "x y"}, "\"C:\\Program Files\\a.exe\" \"x y\""},
      {{"a", ""}, "a \"\""},
      {{"a", "say \"hi\""}, "a \"say \\\"hi\\\"\""},
      {{"a", "dir\\ end\\"}, "a \"dir\\ end\\\\\""},
      // After /C the interpreter reads its line as it stands; a program
      // named by its path is the caller's choice.
      {{"C:\\cmd.exe", "/C", "C:\\x\\nosuch <a >b"}, "C:\\cmd.exe /C C:\\x\\nosuch <a >b"},
      {{"C:\\cmd.exe", "/c", "..\\echo \"x\""}, "C:\\cmd.exe /c ..\\echo \"x\""},
      {{"C:\\cmd.exe", "/C", ""}, "C:\\cmd.exe /C "},
  };
  for (const Case& c : cases) {
    std::optional<std::string> line = platform::win32::command_line_for(c.argv);
    ASSERT_TRUE(line.has_value()) << c.line;
    EXPECT_EQ(*line, c.line);
  }
}

TEST(WindowsCommandLine, OurOwnProgramIsNamedByItsFullPath) {
  // The test program lies beside nothing called msort; its own name is one
  // of "our programs" by the same rule.
  std::string self = platform::executable_path();
  std::size_t slash = self.find_last_of("\\/");
  std::string stem = self.substr(slash + 1, self.size() - slash - 1 - 4);  // without ".exe"
  for (const std::string& word : {stem, stem + ".exe"}) {
    std::optional<std::string> line = platform::win32::command_line_for({"C:\\cmd.exe", "/C", word + " <IN >OUT"});
    ASSERT_TRUE(line.has_value()) << word;
    EXPECT_EQ(*line, "C:\\cmd.exe /C \"\"" + self + "\" <IN >OUT\"");
  }
}

TEST(WindowsCommandLine, ABareNameThatIsNotOursIsNeverLookedUpElsewhere) {
  // The interpreter would look for these in the current directory and on
  // PATH: there is no line to run.
  for (const char* line : {"nosuch <a >b", "msort <a >b", "  msort.bat", "cmd /c x", "\"msort\" <a"})
    EXPECT_FALSE(platform::win32::command_line_for({"C:\\cmd.exe", "/C", line}).has_value()) << line;
}

TEST(WindowsSpawn, ALineWithoutItsProgramStartsNothingAndEndsAsTheInterpreterWould) {
  ScratchDir dir;
  // Would the interpreter start, its own line would write the file.
  platform::Result<int> r = platform::run_and_wait(comspec(), {comspec(), "/C", "nosuch & echo x >" + dir.file("RAN")});
  ASSERT_TRUE(r.ok()) << r.error.system_number;
  EXPECT_EQ(r.value, 9009);
  EXPECT_FALSE(dir.exists("RAN"));
}

// ---- Children ----

TEST(WindowsSpawn, TheInterpretersExitCodeIsPassedOn) {
  for (int code : {0, 1, 3, 130, 255}) {
    platform::Result<int> r =
        platform::run_and_wait(comspec(), {comspec(), "/C", comspec() + " /C exit " + std::to_string(code)});
    ASSERT_TRUE(r.ok()) << r.error.system_number;
    EXPECT_EQ(r.value, code);
  }
  EXPECT_TRUE(platform::is_interrupt_status(static_cast<int>(0xC000013Au)));
  EXPECT_FALSE(platform::is_interrupt_status(1));
}

TEST(WindowsSpawn, AMissingProgramIsAFailedStartNotALackOfMemory) {
  platform::Result<int> r = platform::run_and_wait("C:\\no\\such\\program.exe", {"program"});
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(platform::lacks_resources(r.error));
}

TEST(WindowsSpawn, TheChildReadsAndWritesTheGivenStreams) {
  ScratchDir dir;
  dir.write("IN.TXT", "b\r\na\r\nc\r\n");
  dir.write("OUT.TXT", "");
  Fd in(platform::open_read(dir.file("IN.TXT")));
  Fd out(platform::open_write(dir.file("OUT.TXT")));
  ASSERT_TRUE(in.fd >= 0 && out.fd >= 0);
  platform::Result<int> r = platform::run_and_wait(MSORT_EXE, {MSORT_EXE}, {in.fd, out.fd});
  ASSERT_TRUE(r.ok()) << r.error.system_number;
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(dir.read("OUT.TXT"), "a\r\nb\r\nc\r\n");
}

// ---- Scratch files ----

TEST(WindowsScratchFile, ItsNameGoesWithItsLastHandle) {
  ScratchDir dir;
  platform::Result<int> fd = platform::create_scratch_file(dir.path());
  ASSERT_TRUE(fd.ok()) << fd.error.system_number;
  platform::Result<std::size_t> w = platform::write_all_at(fd.value, "abcdef", 6, 10);
  ASSERT_TRUE(w.ok());
  char buffer[6];
  platform::Result<std::size_t> r = platform::read_at(fd.value, buffer, 6, 10);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(std::string(buffer, r.value), "abcdef");
  // Nobody else may open it meanwhile.
  platform::Result<std::vector<std::string>> names = platform::list_directory(dir.path());
  ASSERT_TRUE(names.ok());
  ASSERT_EQ(names.value.size(), 1u);
  EXPECT_FALSE(platform::open_read(dir.file(names.value[0])).ok());
  platform::close_fd(fd.value);
  names = platform::list_directory(dir.path());
  ASSERT_TRUE(names.ok());
  EXPECT_TRUE(names.value.empty());
}

// ---- Reading a file ahead ----

// A file many requests long is read ahead on a thread of the reader's with
// positional reads; the lines are those of reading it in turn, and the
// handle's position is set to the bytes the reader took, as on POSIX.
TEST(WindowsReadAhead, LinesAndPositionAreThoseOfReadingInTurn) {
  ScratchDir dir;
  std::string bytes;
  std::vector<std::string> lines;
  for (int i = 0; bytes.size() < 20 * services::LineReader::kRequestSize + 17; ++i) {
    lines.push_back("Zeile " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 29), '-'));
    bytes += lines.back() + "\r\n";
  }
  dir.write("LANG.LOG", bytes);
  Fd in(platform::open_read(dir.file("LANG.LOG")));
  ASSERT_GE(in.fd, 0);
  std::vector<std::string> got;
  {
    services::LineReader reader(in.fd);
    std::string line;
    while (reader.read_line(line)) got.push_back(line);
    EXPECT_FALSE(reader.error().failed());
    EXPECT_EQ(reader.consumed(), bytes.size());
  }
  EXPECT_EQ(got, lines);
  platform::Result<std::uint64_t> at = platform::position_of(in.fd);
  ASSERT_TRUE(at.ok());
  EXPECT_EQ(at.value, bytes.size());
  EXPECT_FALSE(platform::move_to(in.fd, 3).failed());
  char first[4] = {};
  ASSERT_TRUE(platform::read_some(in.fd, first, 3).ok());
  EXPECT_EQ(std::string(first), "le ");
}

// ---- Consoles ----

TEST(WindowsConsole, TheNullDeviceAndFilesAreNoConsole) {
  ScratchDir dir;
  dir.write("F.TXT", "");
  Fd file(platform::open_read(dir.file("F.TXT")));
  Fd null(platform::open_read("NUL"));
  ASSERT_TRUE(file.fd >= 0 && null.fd >= 0);
  EXPECT_FALSE(platform::is_terminal(file.fd));
  EXPECT_FALSE(platform::is_terminal(null.fd));
}

// ---- Whole runs of krenvato.exe against a log another program holds ----

namespace run_with_held_log {

// Runs krenvato.exe in dir with its standard streams on the null device;
// its exit code.
int run_tool_in(const ScratchDir& dir) {
  char here[MAX_PATH];
  DWORD n = ::GetCurrentDirectoryA(sizeof here, here);
  EXPECT_GT(n, 0u);
  EXPECT_TRUE(::SetCurrentDirectoryA(dir.path().c_str()));
  Fd in(platform::open_read("NUL"));
  Fd out(platform::open_write("NUL"));
  platform::Result<int> r = platform::run_and_wait(KRENVATO_EXE, {KRENVATO_EXE}, {in.fd, out.fd});
  ::SetCurrentDirectoryA(here);
  EXPECT_TRUE(r.ok()) << r.error.system_number;
  return r.value;
}

constexpr char kLog[] = "====\r\nDatei: A\r\nbody\r\n====\r\nDatei: A\r\nbody 2\r\n";

TEST(WindowsRun, ALogHeldWithoutSharingEndsTheRunWith70) {
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", kLog);
  HeldElsewhere held(dir.file("PUSALIDE.LOG"), 0);
  ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(run_tool_in(dir), 70);
}

TEST(WindowsRun, ALogAnotherRunHoldsEndsTheRunWith70AndOneSharedForReadingDoesNot) {
  ScratchDir dir;
  dir.write("PUSALIDE.LOG", kLog);
  {
    // Another run: the log open, its lock taken.
    Fd other(platform::open_read(dir.file("PUSALIDE.LOG")));
    ASSERT_EQ(platform::hold_exclusive_lock(other.fd), platform::LockOutcome::held);
    EXPECT_EQ(run_tool_in(dir), 70);
  }
  ScratchDir again;
  again.write("PUSALIDE.LOG", kLog);
  HeldElsewhere reader(again.file("PUSALIDE.LOG"), FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(reader.h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(run_tool_in(again), 0);
  EXPECT_EQ(again.read("KRENVATO.LOG"), "====\r\nDatei: A\r\nbody 2\r\n");
}

}  // namespace run_with_held_log

}  // namespace
