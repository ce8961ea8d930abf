// kcmd/redirect.cc: RedirectedStreams.

#include "kcmd/redirect.h"

#include "kcmd/file_names.h"
#include "platform/files.h"
#include "platform/interpreter_files.h"

namespace kcmd {
namespace {

// A symbolic link of another user in a redirection's place is not
// followed (platform/files.h): another user of the directory must not send
// the command's input or output elsewhere.
platform::Result<int> open_target(const Redirection& r, const std::string& path) {
  if (r.kind == Redirection::Kind::input) return platform::open_read(path, platform::Links::own_only);
  return platform::open_output_target(path, r.kind == Redirection::Kind::append, platform::Links::own_only);
}

}  // namespace

RedirectedStreams::~RedirectedStreams() {
  // Closes only what open() opened; descriptors that streams_ holds by default are left alone.
  for (int fd : opened_) (void)platform::close_fd(fd);
}

platform::FileCondition RedirectedStreams::open(const std::vector<Redirection>& redirections) {
  for (const Redirection& r : redirections) {
    std::string path = path_of(r.name);
    platform::Result<int> fd = open_target(r, path);
    if (!fd.ok()) return fd.error.condition;
    opened_.push_back(fd.value);
    if (r.kind == Redirection::Kind::input)
      streams_.input = fd.value;
    else
      streams_.output = fd.value;
  }
  return platform::FileCondition::none;
}

}  // namespace kcmd
