// kcmd/search.h: where the interpreter finds an external command.
//
// A word with a '/' in it names its file directly (relative to the current
// directory). Any other word is looked for, by the tool's name resolution
// (services/names.h), first in the interpreter's own directory, so that the
// bundled msort is the one that runs, then in each directory of PATH in
// order. The current directory is searched only where PATH names it (".");
// empty PATH entries are skipped, so no program planted in the log's
// directory runs by accident. Only executable regular files count.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kcmd {

std::optional<std::string> find_command(const std::string& word, const std::string& own_directory,
                                        std::string_view path_variable);

}  // namespace kcmd
