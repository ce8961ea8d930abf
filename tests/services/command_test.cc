// run_command in this process: the interpreter it starts and the argv it
// gives, the 124-byte limit, the start failures and their codes, and the
// signal state and descriptors the command starts with. The interpreters
// are small shell scripts that record what they were given.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "services/command.h"
#include "services/console/console.h"
#include "services/ending.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/exit_seam.h"

namespace {

using services::run_command;
using test_support::ScratchDir;


// Writes every argument after argv[0] to ARGS.TXT, one per line in
// brackets, after their number.
constexpr const char* kRecorder =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > ARGS.TXT\n";

class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    saved_cwd_ = buffer;
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    if (const char* c = std::getenv("COMSPEC")) saved_comspec_ = c;
    ::unsetenv("COMSPEC");
  }
  void TearDown() override {
    if (saved_comspec_) ::setenv("COMSPEC", saved_comspec_->c_str(), 1);
    else ::unsetenv("COMSPEC");
    ASSERT_EQ(::chdir(saved_cwd_.c_str()), 0);
  }

  // A script in the scratch directory, made executable.
  std::string script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    dir_.write(name, body);
    ::chmod(dir_.file(name).c_str(), mode);
    return dir_.file(name);
  }
  void use_interpreter(const std::string& path) { ::setenv("COMSPEC", path.c_str(), 1); }

  // The exit status when run_command ended the run, nullopt when it returned.
  std::optional<int> run(const std::string& line) {
    return test_support::exit_status_of([&] { run_command(line, services::console::for_command()); });
  }

  ScratchDir dir_;

 private:
  std::string saved_cwd_;
  std::optional<std::string> saved_comspec_;
};

struct ArgvCase {
  const char* name;
  std::string line;
  std::string recorded;
};
void PrintTo(const ArgvCase& c, std::ostream* os) { *os << c.name; }

class InterpreterArgv : public RunCommand, public ::testing::WithParamInterface<ArgvCase> {};

TEST_P(InterpreterArgv, LineReachesInterpreterUnchangedAfterSlashC) {
  use_interpreter(script("recorder", kRecorder));
  EXPECT_EQ(run(GetParam().line), std::nullopt);
  EXPECT_EQ(dir_.read("ARGS.TXT"), GetParam().recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, InterpreterArgv,
    ::testing::Values(
        ArgvCase{"SortLine", "msort <krenvato.log >krenvato.tmp", "2\n[/C]\n[msort <krenvato.log >krenvato.tmp]\n"},
        ArgvCase{"BlanksKept", "  copy a  b  ", "2\n[/C]\n[  copy a  b  ]\n"},
        ArgvCase{"EmptyLineHasNoSlashC", "", "0\n"},
        ArgvCase{"Exactly124Bytes", std::string(124, 'x'), "2\n[/C]\n[" + std::string(124, 'x') + "]\n"}),
    [](const ::testing::TestParamInfo<ArgvCase>& p) { return std::string(p.param.name); });

TEST_F(RunCommand, LineOf125BytesIsCode5AndStartsNothing) {
  use_interpreter(script("recorder", kRecorder));
  EXPECT_EQ(run(std::string(125, 'x')), 5);
  EXPECT_FALSE(dir_.exists("ARGS.TXT"));
}

TEST_F(RunCommand, CommandsOutcomeIsNotExamined) {
  // A failing command and one killed by a signal both return normally.
  use_interpreter(script("fails", "#!/bin/sh\nexit 3\n"));
  EXPECT_EQ(run("anything"), std::nullopt);
  use_interpreter(script("killed", "#!/bin/sh\nkill -9 $$\n"));
  EXPECT_EQ(run("anything"), std::nullopt);
}

struct StartFailure {
  const char* name;
  const char* file;     // COMSPEC, relative to the scratch directory
  const char* content;  // nullptr: no such file; "/": a directory
  mode_t mode;
};
void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

class StartRefused : public RunCommand, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartRefused, IsCode5) {
  const StartFailure& c = GetParam();
  if (c.content && std::string(c.content) == "/") ::mkdir(dir_.file(c.file).c_str(), 0755);
  else if (c.content) script(c.file, c.content, c.mode);
  use_interpreter(dir_.file(c.file));
  EXPECT_EQ(run("msort <krenvato.log >krenvato.tmp"), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Interpreters, StartRefused,
    ::testing::Values(StartFailure{"MissingFile", "NOSUCH.EXE", nullptr, 0},
                      StartFailure{"NotExecutable", "plain", "#!/bin/sh\nexit 0\n", 0644},
                      StartFailure{"Directory", "adir", "/", 0},
                      StartFailure{"UnknownFormat", "noformat", "\x7f" "ELF garbage\n", 0755}),
    [](const ::testing::TestParamInfo<StartFailure>& p) { return std::string(p.param.name); });

TEST_F(RunCommand, EmptyComspecValueIsUsedAsItIs) {
  // An entry "COMSPEC=" names no program: the start fails, there is no
  // fallback to the bundled interpreter.
  ::setenv("COMSPEC", "", 1);
  EXPECT_EQ(run("copy a b"), 5);
}

// Runs a command as an unprivileged user allowed no further process.
void run_without_processes() {
  if (::geteuid() == 0 && ::setuid(65534) != 0) std::_Exit(99);
  rlimit none{0, 0};
  if (::setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(98);
  run_command("copy a b", services::console::for_command());
  std::_Exit(0);
}

TEST_F(RunCommand, LackOfProcessesIsCode7) {
  // A start refused for want of resources: EAGAIN at the fork, here from a
  // process limit of zero, which binds an unprivileged user only.
  use_interpreter("/bin/true");
  EXPECT_EXIT(run_without_processes(), ::testing::ExitedWithCode(7), "");
}

bool handler_equal(const struct sigaction& a, const struct sigaction& b) { return a.sa_handler == b.sa_handler; }

TEST_F(RunCommand, SignalStateIsRestoredAfterTheCommand) {
  struct sigaction before_int {}, before_quit {}, after_int {}, after_quit {};
  sigset_t before_mask, after_mask;
  ::sigaction(SIGINT, nullptr, &before_int);
  ::sigaction(SIGQUIT, nullptr, &before_quit);
  ::sigprocmask(SIG_SETMASK, nullptr, &before_mask);
  use_interpreter("/bin/true");
  EXPECT_EQ(run("x"), std::nullopt);
  use_interpreter(dir_.file("NOSUCH"));
  EXPECT_EQ(run("x"), 5);
  ::sigaction(SIGINT, nullptr, &after_int);
  ::sigaction(SIGQUIT, nullptr, &after_quit);
  ::sigprocmask(SIG_SETMASK, nullptr, &after_mask);
  EXPECT_TRUE(handler_equal(before_int, after_int));
  EXPECT_TRUE(handler_equal(before_quit, after_quit));
  EXPECT_EQ(sigismember(&before_mask, SIGCHLD), sigismember(&after_mask, SIGCHLD));
}

// The bit of signal s in the hexadecimal masks of /proc/PID/status.
unsigned long long bit(int s) { return 1ull << (s - 1); }

TEST_F(RunCommand, CommandStartsWithDefaultSignalsAndMask) {
  // As the tool has it during a run: write signals ignored, a break handler.
  struct sigaction old_pipe {}, old_int {}, ignore {}, flag {};
  ignore.sa_handler = SIG_IGN;
  flag.sa_handler = [](int) {};
  ::sigaction(SIGPIPE, &ignore, &old_pipe);
  ::sigaction(SIGINT, &flag, &old_int);
  // The shell replaces itself with grep, so the status read is that of the
  // process the interpreter started, not of a shell waiting for a child.
  use_interpreter(script("signals", "#!/bin/sh\nexec grep -E '^Sig(Ign|Blk)' /proc/self/status > SIGNALS.TXT\n"));
  EXPECT_EQ(run("x"), std::nullopt);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);

  std::string status = dir_.read("SIGNALS.TXT");
  unsigned long long blocked = 0, ignored = 0;
  ASSERT_EQ(std::sscanf(status.c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored), 2) << status;
  EXPECT_EQ(blocked & bit(SIGCHLD), 0u);
  EXPECT_EQ(ignored & (bit(SIGINT) | bit(SIGQUIT) | bit(SIGPIPE) | bit(SIGXFSZ)), 0u) << status;
}

TEST_F(RunCommand, CommandInheritsNoFileOfOurs) {
  dir_.write("OPEN.DAT", "x");
  platform::Result<int> open = platform::open_read(dir_.file("OPEN.DAT"));
  ASSERT_TRUE(open.ok());
  use_interpreter(script("fds", "#!/bin/sh\nls -l /proc/$$/fd/ > FDS.TXT\n"));
  EXPECT_EQ(run("x"), std::nullopt);
  (void)platform::close_fd(open.value);
  std::string fds = dir_.read("FDS.TXT");
  EXPECT_EQ(fds.find("OPEN.DAT"), std::string::npos) << fds;
}

TEST(InterpreterPath, FirstEntryBeginningExactlyWithComspecCounts) {
  struct Case {
    std::vector<const char*> entries;
    std::string own_directory;
    std::string path;
  } cases[] = {
      {{"PATH=/bin", "COMSPEC=/opt/cmd", "COMSPEC=/second"}, "/own", "/opt/cmd"},
      {{"comspec=/lower", "Comspec=/mixed", "COMSPECX=/other", " COMSPEC=/blank"}, "/own", "/own/kcmd"},
      {{"COMSPEC= /with blanks \t"}, "/own", " /with blanks \t"},
      {{"COMSPEC="}, "/own", ""},
      {{}, "/", "/kcmd"},
      {{}, "", ""},
  };
  for (Case& c : cases) {
    std::vector<char*> env;
    for (const char* e : c.entries) env.push_back(const_cast<char*>(e));
    env.push_back(nullptr);
    EXPECT_EQ(services::command::interpreter_path(env.data(), c.own_directory), c.path)
        << (c.entries.empty() ? "(none)" : c.entries.front());
  }
}

}  // namespace
