// The screen tests' own program: when KRENVATO_SCREEN_SCRIPT is set, this
// test binary does not run tests but plays the script through the console
// service, as the tool does, in whatever terminal it was started in.
//
// The script is a list of steps separated by blanks; texts are hexadecimal
// bytes. Every step is preceded by the statement check, and the script ends
// through end_program unless a step ends it first.
//   clear                 clear_screen
//   text:HEX  line:HEX    print_text / print_line
//   lines:N:HEX           N times print_line(text + number)
//   slow:N:MS             N times print_line("Zeile " + number), MS apart
//   until:PATH            statement checks until the file PATH exists
//   touch:PATH            creates the file PATH
//   cmd:HEX               a shell command run as run_command runs one
//   fail:CODE             fatal_error(CODE)
// KRENVATO_SCREEN_PIDFILE, when set, receives the process id at start.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "services/console/console.h"
#include "services/ending.h"

namespace {

namespace console = services::console;

std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<std::string> split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, separator))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

void run_shell_command(const std::string& command) {
  console::give_to_command();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0) {
  }
  console::take_back_from_command(services::CallSite::current());
}

void wait_for_file(const std::string& path) {
  while (::access(path.c_str(), F_OK) != 0) {
    console::statement_check();
    ::usleep(5000);
  }
}

void slow_lines(int count, int ms) {
  for (int i = 1; i <= count; ++i) {
    console::statement_check();
    console::print_line("Zeile " + std::to_string(i));
    if (ms > 0) ::usleep(static_cast<useconds_t>(ms) * 1000);
  }
}

void run_step(const std::string& step) {
  std::vector<std::string> p = split(step, ':');
  if (p.empty()) return;
  const std::string& op = p[0];
  std::string arg = p.size() > 1 ? p[1] : "";
  if (op == "clear") console::clear_screen();
  else if (op == "text") console::print_text(from_hex(arg));
  else if (op == "line") console::print_line(from_hex(arg));
  else if (op == "lines") {
    std::string prefix = p.size() > 2 ? from_hex(p[2]) : "";
    for (int i = 1; i <= std::stoi(arg); ++i) {
      console::statement_check();
      console::print_line(prefix + std::to_string(i));
    }
  } else if (op == "slow") slow_lines(std::stoi(arg), p.size() > 2 ? std::stoi(p[2]) : 1);
  else if (op == "until") wait_for_file(step.substr(6));
  else if (op == "touch") std::ofstream(step.substr(6)) << "";
  else if (op == "cmd") run_shell_command(from_hex(arg));
  else if (op == "fail") services::fatal_error(static_cast<services::Code>(std::stoi(arg)));
}

[[noreturn]] void run_script(const std::string& script) {
  if (const char* pidfile = std::getenv("KRENVATO_SCREEN_PIDFILE")) std::ofstream(pidfile) << ::getpid() << "\n";
  console::start();
  for (const std::string& step : split(script, ' ')) {
    console::statement_check();
    run_step(step);
  }
  console::statement_check();
  services::end_program();
}

const bool kScriptRan = [] {
  if (const char* script = std::getenv("KRENVATO_SCREEN_SCRIPT")) run_script(script);
  return false;
}();

}  // namespace
