// tests/support/process_runner.cc: fork, exec and wait, with captured output.

#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {
namespace {

// Starts a program in a child process and collects its output and the way it ended. run_program
// picks the capture files, opens a pipe if asked, and forks; the child goes into exec_child, which
// sets up descriptors, limits and user and then becomes the program. Meanwhile the parent polls
// for the child's end, with drain emptying the pipe on a second thread until the shared
// child_ended flag lets it stop. Exit statuses 250 to 253 mark a step that failed in the child
// before the program started.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// mkstemp creates the bare name to reserve it; the tagged path is a second file that the child
// creates, so both need removing.
std::string temp_path(const char* tag) {
  char name[] = "/tmp/krenvato-run-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd >= 0) ::close(fd);
  return std::string(name) + tag;
}

// Reads the pipe until its end, or until the child has ended and nothing
// more comes (a grandchild that outlived it may still hold the pipe).
void drain(int fd, const std::atomic<bool>& child_ended, std::string& into) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The 50 ms limit brings the loop back to child_ended even when nothing arrives.
    int ready = ::poll(&p, 1, 50);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (child_ended) break;
      continue;
    }
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    into.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
}

[[noreturn]] void exec_child(const std::string& executable, const RunOptions& o, const std::string& out,
                             const std::string& err, int out_pipe) {
  ::setsid();
  int in_fd = ::open(o.stdin_path.c_str(), O_RDONLY);
  int out_fd = out_pipe >= 0 ? out_pipe : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(250);
  ::dup2(in_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  // Changed only after the files are open, so a relative stdin_path is resolved against the
  // runner's directory.
  if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(251);
  if (o.file_size_limit) {
    rlimit rl{*o.file_size_limit, *o.file_size_limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
  }
  if (o.as_user) {
    // Group before user: once the user is changed, the right to change the group is gone.
    if (::setgid(*o.as_user) != 0 || ::setuid(*o.as_user) != 0) ::_exit(252);
  }
  // Default dispositions and an empty mask, whatever the test runner set.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // An ignored signal stays ignored across exec, so it has to be reset here.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(s, SIG_DFL);

  std::vector<std::string> argv_s{executable};
  argv_s.insert(argv_s.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_s, which must not change from here on.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = o.env ? *o.env : std::vector<std::string>{"PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Comes after the dup2 calls, which would fill these descriptors again.
  for (int fd : o.closed_descriptors) ::close(fd);
  ::execve(executable.c_str(), argv.data(), envp.data());
  ::_exit(253);
}

}  // namespace

RunResult run_program(const std::string& executable, const RunOptions& options) {
  std::string out = temp_path(".out");
  std::string err = temp_path(".err");
  RunResult result;
  int pipe_fds[2] = {-1, -1};
  bool piped_out = options.stdout_through_pipe || options.stdout_never_read;
  // Without a pipe, both ends are -1 and the output goes to the file instead.
  if (piped_out && ::pipe2(pipe_fds, O_CLOEXEC) != 0) pipe_fds[0] = pipe_fds[1] = -1;
  pid_t pid = ::fork();
  if (pid == 0) exec_child(executable, options, out, err, pipe_fds[1]);
  std::atomic<bool> child_ended{false};
  std::string piped;
  std::thread reader;
  // While the parent held a write end, the reader would never see the end of the pipe.
  if (pipe_fds[0] >= 0) ::close(pipe_fds[1]);
  // With stdout_never_read no thread starts, but the read end stays open, so the program's writes
  // block instead of raising SIGPIPE.
  if (pipe_fds[0] >= 0 && options.stdout_through_pipe)
    reader = std::thread(drain, pipe_fds[0], std::cref(child_ended), std::ref(piped));
  if (options.while_running) options.while_running(pid);
  // The time limit starts after while_running has returned.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Set once the waiting is over; the join must come before piped is read.
  child_ended = true;
  if (reader.joinable()) reader.join();
  if (pipe_fds[0] >= 0 && options.stdout_never_read) ::close(pipe_fds[0]);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = pipe_fds[0] >= 0 ? piped : slurp(out);
  result.err = slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  // Dropping the four characters of ".out" gives the name mkstemp reserved.
  std::remove(out.substr(0, out.size() - 4).c_str());
  std::remove(err.substr(0, err.size() - 4).c_str());
  return result;
}

std::string krenvato_exe() { return KRENVATO_EXE; }
std::string krenvato_budget_exe() { return KRENVATO_BUDGET_EXE; }
std::string msort_exe() { return MSORT_EXE; }
std::string kcmd_exe() { return KCMD_EXE; }

std::optional<uid_t> unprivileged_user_if_root() {
  if (::geteuid() != 0) return std::nullopt;
  return static_cast<uid_t>(65534);
}

}  // namespace test_support
