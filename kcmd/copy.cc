// kcmd/copy.cc: copy_command.

#include "kcmd/copy.h"

#include "kcmd/file_names.h"
#include "kcmd/report.h"
#include "messages/messages.h"
#include "platform/file_condition.h"
#include "platform/files.h"
#include "platform/interpreter_files.h"

namespace kcmd {
namespace {

using platform::FileCondition;

constexpr std::size_t kBlockSize = 64 * 1024;

// Closes the descriptor on every way out.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) (void)platform::close_fd(fd);
  }
  // Closes now and reports what the close said.
  FileCondition close() {
    // The member is cleared before the close, so the destructor finds -1 and does not close the
    // same number again, which by then could belong to another open file.
    int f = fd;
    fd = -1;
    return platform::close_fd(f).condition;
  }
};

int fail(FileCondition condition) {
  write_line(kStandardError, text_for(condition));
  return 1;
}

int fail(const std::string& text) {
  write_line(kStandardError, text);
  return 1;
}

// Compares what the descriptor and the path refer to, not the spelling of the names, so two names
// of one file count as the same. When either side cannot be identified the answer is false and the
// copy goes on.
bool same_file(int source_fd, const std::string& target_path) {
  platform::Result<platform::FileIdentity> source = platform::identify(source_fd);
  platform::Result<platform::FileIdentity> target = platform::identify_path(target_path);
  return source.ok() && target.ok() && source.value == target.value;
}

// Ends at a read of 0 bytes. With full reads, 150000 bytes go over as 65536, 65536 and 18928, then
// the 0 ends the loop.
FileCondition copy_bytes(int from, int to) {
  std::vector<char> block(kBlockSize);
  for (;;) {
    platform::Result<std::size_t> got = platform::read_some(from, block.data(), block.size());
    if (!got.ok()) return got.error.condition;
    if (got.value == 0) return FileCondition::none;
    platform::Result<std::size_t> put = platform::write_all(to, block.data(), got.value);
    if (!put.ok()) return put.error.condition;
  }
}

}  // namespace

int copy_command(const std::vector<std::string>& arguments, int output_fd) {
  if (arguments.size() != 2) return fail(messages::text::syntax_error());
  OpenFile source;
  std::string source_path = path_of(arguments[0]);
  // As for redirections, a link of another user is followed neither to
  // the source nor to the target.
  platform::Result<int> opened = platform::open_read(source_path, platform::Links::own_only);
  if (!opened.ok()) return fail(opened.error.condition);
  source.fd = opened.value;

  std::string target_path = path_of(arguments[1]);
  // Has to come before the target is opened, since opening empties it and the source would be
  // lost.
  if (same_file(source.fd, target_path)) return fail(messages::text::copy_onto_itself());
  OpenFile target;
  opened = platform::open_output_target(target_path, false, platform::Links::own_only);
  if (!opened.ok()) return fail(opened.error.condition);
  target.fd = opened.value;

  FileCondition copied = copy_bytes(source.fd, target.fd);
  // Closed by hand because a write error may show only at the close. A failure of the copying
  // itself is reported first, as the earlier cause.
  FileCondition closed = target.close();
  if (copied != FileCondition::none) return fail(copied);
  if (closed != FileCondition::none) return fail(closed);
  write_line(output_fd, messages::text::files_copied());
  return 0;
}

}  // namespace kcmd
