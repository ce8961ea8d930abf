// tests/screen/tmux_session.h: a program run in a real terminal: a tmux
// pane of a fixed size on a tmux server of its own, read back with
// capture-pane and driven with send-keys.
//
// The program runs from a small shell script that records the terminal's
// modes before it, its exit status and the modes after it, and then leaves
// the pane as the program left it, or runs the test's own lines after it.
// The server is killed when the session object goes.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "messages/cp437.h"
#include "tests/support/scratch_dir.h"

namespace screen_test {

inline constexpr const char* kEndedTitle = "krenvato-test-ended";

// Hexadecimal form of bytes, for the helper program's scripts.
inline std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char byte : bytes) {
    unsigned char c = static_cast<unsigned char>(byte);
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Code page 437 bytes as the terminal shows them.
inline std::string glyphs(const std::string& bytes) {
  std::string out;
  for (char c : bytes) out += messages::glyph_utf8(static_cast<unsigned char>(c));
  return out;
}

// Rows of a text printed at column 1 on a display w columns wide: the text
// wraps character by character, with no empty row after a full one.
inline std::vector<std::string> wrapped(const std::string& text, int w) {
  std::vector<std::string> rows;
  std::size_t width = static_cast<std::size_t>(w);
  for (std::size_t i = 0; i < text.size(); i += width) rows.push_back(text.substr(i, width));
  if (rows.empty()) rows.emplace_back();
  return rows;
}

// Runs a shell command line, returns its standard output.
inline std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

inline std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

inline std::string screen_tests_exe() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

struct Program {
  std::string command_line;            // shell words, already quoted
  std::vector<std::string> env;        // NAME=value for the program
  std::string stdout_redirect;         // a file for standard output, or empty
  std::string stdin_redirect;          // a file for standard input, or empty
  std::string before;                  // shell lines run in the pane first
  // Shell lines run in the pane once the program has ended and its status
  // and modes are recorded (ended() already holds while they run).
  std::string after;
};

// The helper program (screen_helper_test.cc) playing script.
inline Program helper(const std::string& script) {
  Program p;
  p.command_line = quoted(screen_tests_exe());
  p.env.push_back("KRENVATO_SCREEN_SCRIPT=" + script);
  return p;
}

class TmuxSession {
 public:
  TmuxSession(int columns, int rows, const Program& program)
      : columns_(columns), rows_(rows), socket_("krenvato-screen-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(counter()++)) {
    write_script(program);
    std::string cmd = tmux() + " -f /dev/null new-session -d -x " + std::to_string(columns) + " -y " +
                      std::to_string(rows) + " -c " + quoted(dir_.path()) + " " +
                      quoted("sh " + quoted(dir_.file("run.sh")));
    shell_output("TERM=xterm " + cmd + " 2>&1");
    running_ = true;
  }
  ~TmuxSession() {
    if (running_) shell_output(tmux() + " kill-server 2>/dev/null");
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  const test_support::ScratchDir& dir() const { return dir_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // The pane's rows as text, trailing blanks dropped, exactly rows() of them.
  std::vector<std::string> screen() const {
    std::vector<std::string> lines;
    std::stringstream in(shell_output(tmux() + " capture-pane -p -t 0"));
    std::string line;
    while (std::getline(in, line)) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
    }
    lines.resize(static_cast<std::size_t>(rows_));
    return lines;
  }
  // capture-pane -e: with the escape sequences of the cells' attributes.
  std::string screen_with_attributes() const { return shell_output(tmux() + " capture-pane -p -e -t 0"); }
  std::string row(int n) const { return screen()[static_cast<std::size_t>(n - 1)]; }
  std::string format(const std::string& f) const {
    std::string out = shell_output(tmux() + " display-message -p -t 0 " + quoted(f));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  bool cursor_visible() const { return format("#{cursor_flag}") == "1"; }
  // The cursor, 1-based row and column.
  std::pair<int, int> cursor() const {
    std::string xy = format("#{cursor_y} #{cursor_x}");
    int y = 0, x = 0;
    std::sscanf(xy.c_str(), "%d %d", &y, &x);
    return {y + 1, x + 1};
  }
  // Every byte the pane's programs write from now on, as they wrote them
  // (before the terminal interprets them), appended to the file at path.
  void record_output(const std::string& path) const {
    shell_output(tmux() + " pipe-pane -o -t 0 " + quoted("cat >> " + quoted(path)));
  }
  void send_keys(const std::string& keys) const { shell_output(tmux() + " send-keys -t 0 " + keys); }
  // Sends keys once the program waits for a key (its main thread in poll):
  // keys typed before the key prompt's wait are discarded by the prompt.
  void answer_prompt(const std::string& keys) const {
    if (dir_.exists("pid")) {
      std::string wchan = "/proc/" + std::to_string(pid()) + "/wchan";
      eventually([&] { return test_support::read_file(wchan).find("poll") != std::string::npos; }, 5000);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    send_keys(keys);
  }

  // Polls until done() holds; false after timeout.
  static bool eventually(const std::function<bool()>& done, int timeout_ms = 15000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  bool screen_shows(const std::string& text, int timeout_ms = 15000) const {
    return eventually([&] {
      for (const std::string& l : screen())
        if (l.find(text) != std::string::npos) return true;
      return false;
    }, timeout_ms);
  }

  // The program's exit status once it has ended; nothing on timeout.
  std::optional<int> exit_status(int timeout_ms = 15000) const {
    if (!eventually([&] { return ended(); }, timeout_ms)) return std::nullopt;
    return std::stoi(dir_.read("status"));
  }
  bool ended() const { return dir_.exists("status") && format("#{pane_title}") == kEndedTitle; }
  std::string modes_before() const { return dir_.read("stty.before"); }
  std::string modes_after() const { return dir_.read("stty.after"); }
  // The program's process id, from KRENVATO_SCREEN_PIDFILE.
  pid_t pid() const {
    eventually([&] { return dir_.exists("pid") && !dir_.read("pid").empty(); });
    return static_cast<pid_t>(std::stoi(dir_.read("pid")));
  }

 private:
  static std::atomic<int>& counter() {
    static std::atomic<int> n{0};
    return n;
  }
  std::string tmux() const { return "tmux -L " + socket_; }

  void write_script(const Program& p) {
    // The interrupt key reaches the whole foreground group: the script keeps
    // running (a trap, not an ignored signal, which the program would inherit).
    std::string s = "trap : INT\nsaved_path=$PATH\ncd " + quoted(dir_.path()) + "\n" + p.before;
    s += "stty -a > stty.before\n";
    for (const std::string& e : p.env) s += "export " + quoted(e) + "\n";
    s += "export KRENVATO_SCREEN_PIDFILE=" + quoted(dir_.file("pid")) + "\n";
    s += p.command_line;
    if (!p.stdin_redirect.empty()) s += " <" + quoted(p.stdin_redirect);
    if (!p.stdout_redirect.empty()) s += " >" + quoted(p.stdout_redirect);
    // The pane title, set after the program, tells when the terminal has
    // taken everything the program wrote; it changes nothing on the screen.
    s += "\nstatus=$?\nPATH=$saved_path\nstty -a > stty.after\necho $status > status.tmp\n";
    s += "printf '\\033]2;" + std::string(kEndedTitle) + "\\033\\\\'\nmv status.tmp status\n" + p.after;
    s += "\nexec sleep 3600\n";
    dir_.write("run.sh", s);
  }

  int columns_;
  int rows_;
  std::string socket_;
  test_support::ScratchDir dir_;
  bool running_ = false;
};

}  // namespace screen_test
