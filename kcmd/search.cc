// kcmd/search.cc: find_command.

#include "kcmd/search.h"

#include <vector>

#include "platform/files.h"
#include "services/names.h"

namespace kcmd {
namespace {

// The directories to search, in order.
std::vector<std::string> search_directories(const std::string& own_directory, std::string_view path_variable) {
  std::vector<std::string> dirs;
  // An empty own_directory adds nothing, so the list then holds PATH entries alone.
  if (!own_directory.empty()) dirs.push_back(own_directory);
  std::size_t start = 0;
  // start may equal the size after a trailing colon; find then returns npos and the loop ends.
  // "/bin::/usr/bin:" gives "/bin" at 0, nothing at 5, "/usr/bin" at 6, and stops at 15.
  while (start <= path_variable.size()) {
    std::size_t colon = path_variable.find(':', start);
    std::size_t end = colon == std::string_view::npos ? path_variable.size() : colon;
    if (end > start) dirs.emplace_back(path_variable.substr(start, end - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return dirs;
}

std::optional<std::string> executable(const std::string& path) {
  if (platform::is_executable_file(path)) return path;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> find_command(const std::string& word, const std::string& own_directory,
                                        std::string_view path_variable) {
  if (word.empty()) return std::nullopt;
  // A word with a slash gets one try: if its file is not executable, no directory is searched.
  if (word.find('/') != std::string::npos) return executable(services::names::resolve(word).path);
  for (const std::string& dir : search_directories(own_directory, path_variable)) {
    // A candidate that is not executable does not end the search; the next directory is tried.
    if (std::optional<std::string> found = executable(services::names::resolve_in(dir, word).path)) return found;
  }
  return std::nullopt;
}

}  // namespace kcmd
