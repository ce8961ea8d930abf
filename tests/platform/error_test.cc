// tests/platform/error_test.cc: the Error that a refused call brings up from
// platform/: an open's condition, with the missing directory told from the
// missing file inside the open itself; the retry flag of a non-blocking
// read; and refusals of the fault seam, which must mean what the system's
// own refusals mean.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/interpreter_files.h"
#include "platform/result.h"
#include "tests/support/scratch_dir.h"

namespace {

using platform::FileCondition;
using test_support::ScratchDir;

using Open = platform::Result<int> (*)(const std::string& path);

// Fixes the remaining arguments, so that this open fits the one-argument Open pointer the case
// table calls through.
platform::Result<int> open_target(const std::string& path) {
  return platform::open_output_target(path, false, platform::Links::any);
}

// Does the same for the overload of open_read that takes a Links value; the plain open_read goes
// into the table as it is.
platform::Result<int> open_own_read(const std::string& path) {
  return platform::open_read(path, platform::Links::own_only);
}

// One refused open. The condition and the system's number are checked separately because one
// number can stand for two conditions: ENOENT is not_found for NONE.TXT but path_not_found for
// NODIR/NONE.TXT.
struct OpenCase {
  const char* what;
  Open open;
  const char* name;  // in the scratch directory
  FileCondition expected;
  int system_number;
};

TEST(OpenRefusal, TellsAMissingDirectoryFromAMissingFile) {
  ScratchDir dir;
  dir.write("THERE.TXT", "x");
  // SUB gives the EISDIR cases a real directory. THERE.TXT serves twice: as the existing file that
  // an exclusive create must refuse, and as a path component that is no directory, which gives
  // ENOTDIR. NONE.TXT and NODIR must stay absent.
  ASSERT_EQ(::mkdir(dir.file("SUB").c_str(), 0777), 0);
  const std::vector<OpenCase> cases = {
      {"missing file, read", platform::open_read, "NONE.TXT", FileCondition::not_found, ENOENT},
      {"missing file, written", platform::open_write, "NONE.TXT", FileCondition::not_found, ENOENT},
      {"missing file, links of the user only", open_own_read, "NONE.TXT", FileCondition::not_found, ENOENT},
      {"missing directory, read", platform::open_read, "NODIR/NONE.TXT", FileCondition::path_not_found, ENOENT},
      {"missing directory, written", platform::open_write, "NODIR/NONE.TXT", FileCondition::path_not_found, ENOENT},
      {"missing directory, created", platform::create_exclusive, "NODIR/NONE.TXT", FileCondition::path_not_found,
       ENOENT},
      {"missing directory, links of the user only", open_own_read, "NODIR/NONE.TXT", FileCondition::path_not_found,
       ENOENT},
      {"missing directory, command output", open_target, "NODIR/NONE.TXT", FileCondition::path_not_found, ENOENT},
      {"a file as a directory", platform::open_read, "THERE.TXT/NONE.TXT", FileCondition::path_not_found, ENOTDIR},
      {"a directory read as a file", platform::open_read, "SUB", FileCondition::access_refused, EISDIR},
      {"a directory written as a file", platform::open_write, "SUB", FileCondition::access_refused, EISDIR},
      {"an exclusive create of an existing file", platform::create_exclusive, "THERE.TXT",
       FileCondition::already_exists, EEXIST},
  };
  for (const OpenCase& c : cases) {
    platform::Result<int> r = c.open(dir.file(c.name));
    EXPECT_FALSE(r.ok()) << c.what;
    // An open that succeeds against expectation hands over a descriptor; it is closed here because
    // the loop goes on to the next case.
    if (r.ok()) platform::close_fd(r.value);
    EXPECT_EQ(r.error.condition, c.expected) << c.what;
    EXPECT_EQ(r.error.system_number, c.system_number) << c.what;
    EXPECT_FALSE(r.error.may_try_again) << c.what;
  }
}

// A relative name in a working directory that was removed while in use:
// the system reports the file missing, but it is the directory.
TEST(OpenRefusal, AMissingFileInARemovedWorkingDirectoryIsItsDirectory) {
  ScratchDir dir;
  // The working directory belongs to the whole process, so it is remembered here and restored
  // before the results are checked.
  char before[PATH_MAX];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  const std::string gone = dir.file("GONE");
  ASSERT_EQ(::mkdir(gone.c_str(), 0777), 0);
  ASSERT_EQ(::chdir(gone.c_str()), 0);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  // Both spellings are tried because the bare name has no directory part to look at, while the
  // dotted one names its directory. Both opens must come before the chdir back, or they would look
  // in a directory that exists.
  platform::Result<int> bare = platform::open_read("NONE.TXT");
  platform::Result<int> dotted = platform::open_read("./NONE.TXT");
  ASSERT_EQ(::chdir(before), 0);
  EXPECT_EQ(bare.error.condition, FileCondition::path_not_found);
  EXPECT_EQ(dotted.error.condition, FileCondition::path_not_found);
}

TEST(ErrorOfACall, ANonBlockingReadWithNothingYetMayBeTriedAgain) {
  int fds[2];
  // The write end stays open while the empty pipe is read. With it closed, the read would report
  // end of file instead of EAGAIN.
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
  char byte = 0;
  platform::Result<std::size_t> r = platform::read_some(fds[0], &byte, 1);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.error.may_try_again);
  EXPECT_EQ(r.error.condition, FileCondition::sharing_conflict);  // EAGAIN, as for a file's open
  ASSERT_EQ(::write(fds[1], "k", 1), 1);
  // The same call on the same descriptor now finds a byte. The whole result is replaced, so the
  // flag checked below belongs to this read and not to the refused one.
  r = platform::read_some(fds[0], &byte, 1);
  EXPECT_TRUE(r.ok());
  EXPECT_FALSE(r.error.may_try_again);
  EXPECT_EQ(r.value, 1u);
  ::close(fds[0]);
  ::close(fds[1]);
}

// The seam fails the first call of one kind with one number.
platform::fault::Kind failing_kind = platform::fault::Kind::open;
// Zero means that no refusal is pending. A test sets the number and can tell from a zero
// afterwards that the refusal was handed out.
int failing_number = 0;
// Returning 0 lets a call go ahead. Calls of other kinds leave the number untouched: with write
// and ENOSPC set, the open passes, the first write gets ENOSPC, and a second write would pass.
int fail_once(platform::fault::Kind kind) {
  if (kind != failing_kind) return 0;
  return std::exchange(failing_number, 0);
}

struct SeamCase {
  const char* what;
  platform::fault::Kind kind;
  // Both the number injected and the one expected back in the error's system_number.
  int number;
  FileCondition expected;
  bool may_try_again;
};

TEST(FaultSeam, InjectedRefusalsHaveTheSystemsConditions) {
  using platform::fault::Kind;
  ScratchDir dir;
  dir.write("THERE.TXT", "data");
  // The file must exist, since open_write refuses a missing one and the cases of the other kinds
  // need a descriptor. Its directory exists too, so the injected ENOENT stays not_found.
  const std::string there = dir.file("THERE.TXT");
  const std::vector<SeamCase> cases = {
      {"open, a missing file", Kind::open, ENOENT, FileCondition::not_found, false},
      {"open, held by another process", Kind::open, EAGAIN, FileCondition::sharing_conflict, true},
      {"open, no descriptor left", Kind::open, EMFILE, FileCondition::too_many_files, false},
      {"read, device failure", Kind::read, EIO, FileCondition::io_error, false},
      {"write, full medium", Kind::write, ENOSPC, FileCondition::no_space, false},
      {"write, reader gone", Kind::write, EPIPE, FileCondition::pipe_closed, false},
      {"close, quota", Kind::close, EDQUOT, FileCondition::no_space, false},
      {"truncate, read-only file system", Kind::truncate, EROFS, FileCondition::write_protected, false},
  };
  for (const SeamCase& c : cases) {
    failing_kind = c.kind;
    failing_number = c.number;
    platform::fault::hook = fail_once;
    platform::Error e;
    // Each case starts with this open. It takes the refusal itself when the kind is open;
    // otherwise it supplies the descriptor for the call under test.
    platform::Result<int> fd = platform::open_write(there);
    if (!fd.ok()) {
      e = fd.error;
    } else {
      char byte = 0;
      if (c.kind == Kind::read) e = platform::read_some(fd.value, &byte, 1).error;
      if (c.kind == Kind::write) e = platform::write_all(fd.value, "x", 1).error;
      if (c.kind == Kind::truncate) e = platform::truncate_empty(fd.value);
      // The descriptor is closed in every case, but the close's own error is kept only when close
      // is the kind under test. Otherwise it would replace the error of the read, write or
      // truncate.
      platform::Error closed = platform::close_fd(fd.value);
      if (c.kind == Kind::close) e = closed;
    }
    // The hook is shared by the process, so it comes out before the checks and before the scratch
    // directory is cleaned up.
    platform::fault::hook = nullptr;
    // A number left over means that no call of this kind asked the hook, so the error compared
    // below would not come from the injection.
    EXPECT_EQ(failing_number, 0) << c.what << ": the call was not made";
    EXPECT_EQ(e.condition, c.expected) << c.what;
    EXPECT_EQ(e.system_number, c.number) << c.what;
    EXPECT_EQ(e.may_try_again, c.may_try_again) << c.what;
  }
}

// An injected missing file where the directory is missing too is the
// directory, as the system's own refusal is.
TEST(FaultSeam, AnInjectedMissingFileTakesThePathRule) {
  ScratchDir dir;
  failing_kind = platform::fault::Kind::open;
  // The number is the one that gives not_found for THERE.TXT in the cases above; only the absent
  // NODIR makes the difference. It is handed out once, so a later open during the same call would
  // not be refused by the hook.
  failing_number = ENOENT;
  platform::fault::hook = fail_once;
  platform::Result<int> r = platform::open_read(dir.file("NODIR/NONE.TXT"));
  platform::fault::hook = nullptr;
  EXPECT_EQ(r.error.condition, FileCondition::path_not_found);
}

}  // namespace
