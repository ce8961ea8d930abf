// services/command.cc: run_command.

#include "services/command.h"

#include <string_view>

#include "messages/codes.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "services/ending.h"
#include "services/statement_check.h"

namespace services {
namespace command {
namespace {

constexpr std::string_view kInterpreterVariable = "COMSPEC=";
constexpr std::string_view kBundledInterpreter = "kcmd";
constexpr std::string_view kRunOneLine = "/C";

using messages::code::kIllegalFunctionCall;
using messages::code::kOutOfMemory;

Code code_for_start_failure(const platform::Error& error) {
  return platform::lacks_resources(error) ? kOutOfMemory : kIllegalFunctionCall;
}

}  // namespace

std::string interpreter_path(char** environment, const std::string& own_directory) {
  for (char** entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view e(*entry);
    // The first match wins and the name must be in upper case. An entry with nothing after the "="
    // yields an empty path, without falling back to the bundled interpreter.
    if (e.starts_with(kInterpreterVariable)) return std::string(e.substr(kInterpreterVariable.size()));
  }
  // Must come before path.back(), which needs a non-empty string.
  if (own_directory.empty()) return {};
  std::string path = own_directory;
  if (path.back() != '/') path += '/';
  return path + std::string(kBundledInterpreter);
}

std::vector<std::string> interpreter_arguments(const std::string& path, const Text& line) {
  // With no line the interpreter gets its path alone, without /C; kcmd then reads command lines
  // from standard input.
  if (line.empty()) return {path};
  return {path, std::string(kRunOneLine), line};
}

}  // namespace command

CommandEnd run_command(const Text& line, const CommandConsole& console, CallSite site) {
  service_check(site);
  if (line.size() > command::kMaxLineLength) fatal_error(command::kIllegalFunctionCall, site);
  std::string path =
      command::interpreter_path(platform::environment_block(), platform::executable_directory());
  console.give();
  platform::Result<int> ran = platform::run_and_wait(path, command::interpreter_arguments(path, line));
  console.take_back(site);
  if (!ran.ok()) fatal_error(command::code_for_start_failure(ran.error), site);
  // A SIGTERM or SIGHUP while the command ran was passed on to it and is
  // the run's break, however the command ended.
  if (platform::termination_came_during_command()) return CommandEnd::interrupted;
  if (ran.value == 0) return CommandEnd::succeeded;
  if (platform::is_interrupt_status(ran.value)) return CommandEnd::interrupted;
  // A command that a SIGTERM or SIGHUP ended while the tool's break was
  // pending (the signal reached the tool just before the command) went
  // with that break.
  if (platform::is_termination_status(ran.value) && console.break_requested()) return CommandEnd::interrupted;
  return CommandEnd::failed;
}

}  // namespace services
