// tests/support/pty_runner.cc: fork and exec on a pseudo-terminal.

#include "tests/support/pty_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace test_support {
namespace {

[[noreturn]] void exec_child(const std::string& executable, const PtyRun& run, const std::string& slave) {
  ::setsid();
  int tty = ::open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
  int null = ::open("/dev/null", O_RDWR);
  if (tty < 0 || null < 0) ::_exit(250);
  termios modes{};
  ::tcgetattr(tty, &modes);
  ::cfmakeraw(&modes);
  ::tcsetattr(tty, TCSANOW, &modes);
  int out = run.stdout_on_terminal ? tty : ::open(run.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  int err = run.stderr_on_terminal ? tty : ::open(run.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0 || err < 0) ::_exit(250);
  ::dup2(null, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  if (!run.cwd.empty() && ::chdir(run.cwd.c_str()) != 0) ::_exit(251);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<char*> argv{const_cast<char*>(executable.c_str())};
  for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The sanitizers' settings of the test run reach the program as well: the
  // suite turns leak checks off, and the C library keeps a few bytes of a
  // locale loaded through LOCPATH for good.
  std::vector<std::string> env = run.env;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  ::execve(executable.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

}  // namespace

PtyResult run_on_pty(const std::string& executable, const PtyRun& run) {
  PtyResult result;
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return result;
  std::string slave = ::ptsname(master);
  pid_t pid = ::fork();
  if (pid == 0) exec_child(executable, run, slave);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds);
  char buffer[4096];
  bool ended = false;
  int status = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    int ready = ::poll(&p, 1, 50);
    if (ready > 0) {
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        result.terminal.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
    }
    // The child's side closed (EIO) or nothing came: done once it has ended
    // and nothing is left to read.
    if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
    if (ended && ready <= 0) break;
    if (ended && ready > 0) break;  // EIO after the end: the slave is gone
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(master);
      return result;
    }
  }
  ::close(master);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

std::optional<std::string> latin9_locale_path() {
  static const std::optional<std::string> path = []() -> std::optional<std::string> {
    char name[] = "/tmp/krenvato-locale-XXXXXX";
    if (::mkdtemp(name) == nullptr) return std::nullopt;
    std::string dir = name;
    std::string command = "localedef -i de_DE -f ISO-8859-15 " + dir + "/" + kLatin9Locale + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(dir + "/" + kLatin9Locale)) return std::nullopt;
    // Removed when the test program ends.
    static const std::string keep = dir;
    std::atexit([] { std::filesystem::remove_all(keep); });
    return dir;
  }();
  return path;
}

}  // namespace test_support
