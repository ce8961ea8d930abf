// services/names.cc: name resolution.

#include "services/names.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"

namespace services::names {
namespace {

// Turns a name into an upper-cased full name and a path to open. resolve picks the base directory
// and hands over to resolve_in, which extends the path one component at a time. For each ordinary
// component find_component searches the directory reached so far, so earlier choices decide where
// later ones are looked up.
bool equal_ignoring_ascii_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && upper_ascii(a) == upper_ascii(b);
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The entry of dir that component names: the upper-case spelling if it
// exists, else the first (in byte order) that differs only in ASCII case,
// else the upper-case spelling.
std::string find_component(const std::string& dir, const std::string& upper) {
  if (platform::exists(join(dir, upper))) return upper;
  platform::Result<std::vector<std::string>> entries = platform::list_directory(dir);
  // A directory that cannot be listed is no error here; the walk goes on with upper-case
  // spellings.
  if (!entries.ok()) return upper;
  std::vector<std::string> matches;
  for (const std::string& e : entries.value)
    if (equal_ignoring_ascii_case(e, upper)) matches.push_back(e);
  if (matches.empty()) return upper;
  // The minimum makes the choice independent of listing order: of "aB" and "Ab", "Ab" wins.
  return *std::min_element(matches.begin(), matches.end());
}

}  // namespace

Text upper_ascii(Text text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

Resolved resolve_in(const std::string& dir, const Text& name) {
  Text upper = upper_ascii(name);
  bool absolute = !upper.empty() && upper.front() == '/';
  Resolved r;
  // dir keeps its own case: "/home/x" and "a.b" give "/home/x/A.B".
  r.full_name = absolute ? upper : join(dir, upper);
  std::string path = absolute ? std::string(1, '/') : dir;
  std::size_t start = absolute ? 1 : 0;
  // An empty name, or the end after a trailing slash, gets one pass with an empty component,
  // leaving path unchanged.
  while (start <= upper.size()) {
    std::size_t slash = upper.find('/', start);
    std::size_t end = slash == std::string::npos ? upper.size() : slash;
    std::string component = upper.substr(start, end - start);
    if (component.empty() || component == "." || component == "..")
      path = component.empty() ? path : join(path, component);
    else
      path = join(path, find_component(path, component));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  r.path = path;
  return r;
}

Resolved resolve(const Text& name) {
  platform::Result<std::string> cwd = platform::current_directory();
  return resolve_in(cwd.ok() ? cwd.value : std::string("."), name);
}

}  // namespace services::names
