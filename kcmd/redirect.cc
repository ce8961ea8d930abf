// kcmd/redirect.cc: RedirectedStreams.

#include "kcmd/redirect.h"

#include "kcmd/file_names.h"
#include "platform/files.h"
#include "platform/interpreter_files.h"

namespace kcmd {
namespace {

platform::Result<int> open_target(const Redirection& r) {
  std::string path = path_of(r.name);
  if (r.kind == Redirection::Kind::input) return platform::open_read(path);
  return platform::open_output_target(path, r.kind == Redirection::Kind::append);
}

}  // namespace

RedirectedStreams::~RedirectedStreams() {
  for (int fd : opened_) (void)platform::close_fd(fd);
}

platform::ErrorKind RedirectedStreams::open(const std::vector<Redirection>& redirections) {
  for (const Redirection& r : redirections) {
    platform::Result<int> fd = open_target(r);
    if (!fd.ok()) return platform::kind_of(fd.error);
    opened_.push_back(fd.value);
    if (r.kind == Redirection::Kind::input)
      streams_.input = fd.value;
    else
      streams_.output = fd.value;
  }
  return platform::ErrorKind::none;
}

}  // namespace kcmd
