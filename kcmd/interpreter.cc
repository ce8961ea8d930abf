// kcmd/interpreter.cc: run_line, the /C form and the interactive form.

#include "kcmd/interpreter.h"

#include <new>
#include <optional>
#include <system_error>

#include "kcmd/copy.h"
#include "kcmd/parse.h"
#include "kcmd/redirect.h"
#include "kcmd/report.h"
#include "kcmd/search.h"
#include "messages/messages.h"
#include "platform/file_condition.h"
#include "platform/files.h"
#include "platform/spawn.h"
#include "platform/terminal.h"
#include "services/names.h"

namespace kcmd {
namespace {

using platform::FileCondition;

constexpr int kNothingRan = 1;
constexpr int kStandardInput = 0;

// Only the word is folded to upper case, so name must be given in capitals: "Exit" matches "EXIT",
// but nothing would match "exit".
bool word_is(const std::string& word, std::string_view name) {
  return services::names::upper_ascii(word) == name;
}

int not_found() {
  write_line(kStandardError, messages::text::command_not_found());
  return kNothingRan;
}

int run_external(const std::vector<std::string>& words, platform::ChildStreams streams,
                 const Environment& environment) {
  std::optional<std::string> path = find_command(words.front(), environment.own_directory,
                                                 environment.path_variable);
  if (!path) return not_found();
  // The command stays in the interpreter's process group, which the tool
  // gave it, so that the tool's signals reach the command too.
  platform::Result<int> ran = platform::run_and_wait(*path, words, streams, platform::ChildGroup::ours);
  if (ran.ok()) return ran.value;
  // Too little memory or no free process says nothing about the name, so it gets its own text.
  // Every other failure to start reads as a command not found; the exit code is 1 either way.
  if (platform::lacks_resources(ran.error)) {
    write_line(kStandardError, messages::text_of(messages::code::kOutOfMemory));
    return kNothingRan;
  }
  return not_found();
}

// The line as one text: the words after "/C" joined with blanks.
std::string joined(const std::vector<std::string>& arguments, std::size_t first) {
  std::string line;
  for (std::size_t i = first; i < arguments.size(); ++i) {
    // The words "/C", "copy", "a", "b" with first = 1 give "copy a b". The result is parsed
    // afresh, so a blank inside an argument separates words there too.
    if (i > first) line += ' ';
    line += arguments[i];
  }
  return line;
}

// One line of standard input without its line end; nullopt at the end.
std::optional<std::string> read_input_line() {
  std::string line;
  char c = 0;
  for (;;) {
    // One byte at a time, so that nothing after the line end is taken: the rest of the input stays
    // for a command that reads the same standard input.
    platform::Result<std::size_t> got = platform::read_some(kStandardInput, &c, 1);
    // A failed read counts as the end of the input. A last line without a line end is still
    // returned, and the next call then gives nullopt.
    if (!got.ok() || got.value == 0) {
      if (line.empty()) return std::nullopt;
      break;
    }
    if (c == '\n') break;
    line += c;
  }
  // An empty line, also one of only CR LF, comes back as an empty string and not as nullopt, so
  // the session goes on.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void show_prompt() {
  platform::Result<std::string> cwd = platform::current_directory();
  std::string prompt = (cwd.ok() ? cwd.value : std::string()) + ">";
  (void)platform::write_all(kStandardOutput, prompt.data(), prompt.size());
}

int run_interactive(const Environment& environment) {
  bool prompt = platform::is_terminal(kStandardInput);
  for (;;) {
    if (prompt) show_prompt();
    std::optional<std::string> line = read_input_line();
    if (!line) return 0;
    ParsedLine parsed = parse_command_line(*line);
    // Tested here because run_line answers exit with a plain 0, which would not end this loop.
    // Redirections on such a line are not opened.
    if (!parsed.words.empty() && word_is(parsed.words.front(), "EXIT")) return 0;
    (void)run_line(*line, environment);
  }
}

}  // namespace

int run_line(std::string_view line, const Environment& environment) {
  ParsedLine parsed = parse_command_line(line);
  // Checked before the redirections are opened, so a line with a missing file name touches no
  // file, even when its other redirections are complete.
  if (parsed.syntax_error) {
    write_line(kStandardError, messages::text::syntax_error());
    return kNothingRan;
  }
  RedirectedStreams redirected;
  FileCondition opened = redirected.open(parsed.redirections);
  if (opened != FileCondition::none) {
    write_line(kStandardError, text_for(opened));
    return kNothingRan;
  }
  // Comes after the opening, so a line of redirections alone, such as "> list.txt", still opens
  // its file and then gives 0.
  if (parsed.words.empty() || word_is(parsed.words.front(), "EXIT")) return 0;
  // The built-in is tried before the search, so a program with the bare name "copy" is not reached
  // from here.
  if (word_is(parsed.words.front(), "COPY"))
    return copy_command({parsed.words.begin() + 1, parsed.words.end()}, redirected.streams().output);
  return run_external(parsed.words, redirected.streams(), environment);
}

namespace {

int run_arguments(const std::vector<std::string>& arguments, const Environment& environment) {
  if (arguments.empty()) return run_interactive(environment);
  if (!word_is(arguments.front(), "/C")) {
    write_line(kStandardError, messages::text::syntax_error());
    return kNothingRan;
  }
  return run_line(joined(arguments, 1), environment);
}

// The text for the exception being handled.
const std::string& text_of_escaped() {
  // Throws the current exception again to sort it by type. This works only while a handler is
  // active; without one the bare throw ends the process.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return messages::text_of(messages::code::kOutOfMemory);
  } catch (const std::system_error& e) {
    const bool resources = e.code() == std::errc::resource_unavailable_try_again ||
                           e.code() == std::errc::not_enough_memory;
    return messages::text_of(resources ? messages::code::kOutOfMemory : messages::kInternalFailure);
  } catch (...) {
    return messages::text_of(messages::kInternalFailure);
  }
}

}  // namespace

int ended_by_exception() {
  // Making or writing the report can itself throw, for instance when memory is still short. That
  // second exception is dropped so the caller still gets its exit code.
  try {
    write_line(kStandardError, text_of_escaped());
  } catch (...) {
    // nowhere left to report it
  }
  return kNothingRan;
}

int run_interpreter(const std::vector<std::string>& arguments, const Environment& environment) {
  // The loop of run_interactive has no handler of its own, so an exception from one line ends the
  // whole session with code 1, not just that line.
  try {
    return run_arguments(arguments, environment);
  } catch (...) {
    return ended_by_exception();
  }
}

}  // namespace kcmd
