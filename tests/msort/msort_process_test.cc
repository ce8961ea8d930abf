// tests/msort/msort_process_test.cc: the built msort as a real process: its
// order against the system's sort, the tool's line rules that only it
// follows, its reports and exit statuses, and scratch files that are gone
// however the run ends.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "messages/cp437.h"
#include "platform/files.h"
#include "tests/msort/sort_test_inputs.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;

// Runs the built msort as a child process and checks its output, its reports, its exit status and
// what is left in its scratch directory. SortRun writes the input to a file and prepares options
// with a TMPDIR of its own; a test runs msort with them directly, or changes them first to go
// through a shell where it needs a redirection, a pipe or a mount. Expected reports are written in
// UTF-8 and converted to code page 437, as msort is expected to print them.
std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// A directory that cannot be read gives one made-up name instead of an empty list, so that a check
// for "nothing left" fails rather than passes.
std::vector<std::string> names_in(const std::string& dir) {
  auto r = platform::list_directory(dir);
  return r.ok() ? r.value : std::vector<std::string>{"<" + dir + " unreadable>"};
}

// A scratch directory for one run of msort, with a separate directory for
// its temporary files.
struct SortRun {
  // Must stay above tmp: members are initialised in the order they are declared, and the path of
  // tmp is made from dir.
  ScratchDir dir;
  std::string tmp = dir.file("tmp");

  SortRun() { ::mkdir(tmp.c_str(), 0777); }

  // Each call overwrites the same input file, and the options hold only its path. A program has to
  // be run before options for a different input are made, or it would read the newer one.
  RunOptions options(const std::string& input, std::vector<std::string> args = {}) {
    dir.write("input", input);
    RunOptions o;
    o.args = std::move(args);
    o.stdin_path = dir.file("input");
    o.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "TMPDIR=" + tmp};
    return o;
  }
  RunResult msort(const std::string& input, std::vector<std::string> args = {}) {
    return test_support::run_program(test_support::msort_exe(), options(input, std::move(args)));
  }
};

std::string report(const char* utf8) { return messages::to_cp437(utf8) + "\r\n"; }

// --- The system's sort as a peer --------------------------------------

struct PeerCase {
  const char* name;
  std::size_t lines, distinct, max_length;
  std::vector<std::string> args;
};

class AgainstSystemSort : public ::testing::TestWithParam<PeerCase> {};

TEST_P(AgainstSystemSort, SameLinesInTheSameOrder) {
  const PeerCase& c = GetParam();
  // Bytes from blank upwards: no line end, zero, 1Ah or other control byte
  // inside a line, where the two sorts' rules differ.
  const std::string input =
      crlf_lines(msort_test::pooled_lines(c.lines, c.distinct, c.max_length, 0x20, 0xFF, static_cast<unsigned>(c.lines)));
  SortRun run;
  RunResult ours = run.msort(input, c.args);
  // The peer does not get the case's own arguments: they set only memory and threads, which must
  // not change the order.
  RunOptions peer = run.options(input, {"-S", "16M"});
  // Makes the system's sort compare by byte value instead of by the rules of a language. It takes
  // the carriage return as part of the line, but as that is less than any byte from 20h on, "ab"
  // still comes before "ab " as it does in msort.
  peer.env->push_back("LC_ALL=C");
  RunResult theirs = test_support::run_program("/usr/bin/sort", peer);
  ASSERT_EQ(theirs.exit_status, 0) << theirs.err;
  EXPECT_EQ(ours.exit_status, 0) << ours.err;
  EXPECT_EQ(ours.err, "");
  // Compared inside EXPECT_TRUE so that a difference prints two sizes and not megabytes of lines.
  EXPECT_TRUE(ours.out == theirs.out) << "outputs differ (" << ours.out.size() << " and " << theirs.out.size()
                                      << " bytes)";
  EXPECT_TRUE(names_in(run.tmp).empty());
}

// The 150000 lines have 300000 bytes of line ends alone, so the input exceeds even the larger
// bound of 256K, which is 262144 bytes.
INSTANTIATE_TEST_SUITE_P(
    RandomInputs, AgainstSystemSort,
    ::testing::Values(PeerCase{"Small", 200, 150, 12, {}},
                      PeerCase{"ManyDuplicates", 20000, 300, 30, {}},
                      PeerCase{"LargerThanItsMemoryBound", 150000, 60000, 40, {"-S", "64K"}},
                      PeerCase{"LargerThanItsBoundOnFourThreads", 150000, 60000, 40, {"-S", "256K", "--parallel=4"}},
                      PeerCase{"ManyThreadsInMemory", 300000, 100000, 24, {"--parallel=8"}},
                      PeerCase{"OneThread", 50000, 20000, 60, {"--parallel=1"}},
                      PeerCase{"FewNamesManyTimesOnTwoThreads", 100000, 3000, 30, {"--parallel=2"}},
                      PeerCase{"FewNamesManyTimesBeyondItsBound", 200000, 24000, 40, {"-S", "1M", "--parallel=1"}}),
    [](const ::testing::TestParamInfo<PeerCase>& param) { return std::string(param.param.name); });

// --- The tool's line rules ----------------------------------------------

struct BytesCase {
  const char* name;
  // Strings with a length, since some inputs hold zero bytes. Such a literal needs the s suffix,
  // or it would end at its first zero.
  std::string input, output;
};

class LineRules : public ::testing::TestWithParam<BytesCase> {};

TEST_P(LineRules, ReadAsTheToolReadsWrittenWithCrLf) {
  SortRun run;
  RunResult r = run.msort(GetParam().input);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, GetParam().output);
}

using namespace std::string_literals;

// A carriage return ends a line, together with a line feed right after it; a lone line feed is
// data, and so is a carriage return that follows one. Thus "a\r\r\n" is the line "a" and an empty
// line, which sorts first. Byte 1Ah ends the input but keeps what its line already holds: "c\x1a"
// gives "c", while 1Ah alone gives no line at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineRules,
    ::testing::Values(
        BytesCase{"CrLfLines", "b\r\na\r\n", "a\r\nb\r\n"},
        BytesCase{"LoneLineFeedStaysInTheLine", "b\r\na\nz\r\n", "a\nz\r\nb\r\n"},
        BytesCase{"CarriageReturnAfterLineFeedStaysToo", "b\r\na\n\rc\r\n", "a\n\rc\r\nb\r\n"},
        BytesCase{"OnlyLineFeedsIsOneLine", "c\nb\na\n", "c\nb\na\n\r\n"},
        BytesCase{"ZeroBytesDropped", "b\0b\r\na\0\r\n"s, "a\r\nbb\r\n"},
        BytesCase{"EndOfDataByteEndsTheInput", "b\r\na\r\n\x1a" "aaa\r\n", "a\r\nb\r\n"},
        BytesCase{"EndOfDataByteInsideALine", "b\r\nc\x1a" "d\r\n", "b\r\nc\r\n"},
        BytesCase{"LastLineWithoutLineEnd", "b\r\na", "a\r\nb\r\n"},
        BytesCase{"CarriageReturnAloneEndsALine", "b\ra\r", "a\r\nb\r\n"},
        BytesCase{"CarriageReturnTwiceGivesAnEmptyLine", "a\r\r\n", "\r\na\r\n"},
        BytesCase{"EmptyLinesFirst", "b\r\n\r\na\r\n\r\n", "\r\n\r\na\r\nb\r\n"},
        BytesCase{"HighBytesAfterAscii", "\x81\r\nz\r\n\xe1\r\n", "z\r\n\x81\r\n\xe1\r\n"},
        BytesCase{"PrefixBeforeLongerLine", "ab\r\na\r\nab \r\n", "a\r\nab\r\nab \r\n"},
        BytesCase{"EmptyInput", "", ""},
        BytesCase{"OnlyAnEndOfDataByte", "\x1a", ""}),
    [](const ::testing::TestParamInfo<BytesCase>& param) { return std::string(param.param.name); });

TEST(MsortLineRules, ManyLinesWithLoneLineFeedsAcrossRuns) {
  // Lines holding lone line feeds, far more of them than the bound holds.
  std::vector<std::string> lines = msort_test::pooled_lines(40000, 5000, 20, 'a', 'c', 9);
  // The x is needed: after a bare line feed at the end, the carriage return of the line end would
  // count as data too, and the line would run on into the next one.
  for (std::size_t i = 0; i < lines.size(); i += 3) lines[i] += "\nx";
  SortRun run;
  RunResult r = run.msort(crlf_lines(lines), {"-S", "32K"});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, crlf_lines(msort_test::reference_sorted(lines)));
}

// --- Scratch files --------------------------------------------------------

TEST(MsortScratch, UsedOnlyWhenTheInputExceedsTheBound) {
  // With a scratch directory that does not exist, a run that fits does not
  // notice; one that does not fit fails to create its first scratch file.
  SortRun run;
  RunOptions small = run.options(crlf_lines(msort_test::path_lines(1000, 1)), {"-S", "1M"});
  small.env = std::vector<std::string>{"TMPDIR=" + run.dir.file("missing")};
  RunResult fits = test_support::run_program(test_support::msort_exe(), small);
  EXPECT_EQ(fits.exit_status, 0) << fits.err;

  RunOptions large = run.options(crlf_lines(msort_test::path_lines(100000, 1)), {"-S", "1M"});
  large.env = small.env;
  RunResult spills = test_support::run_program(test_support::msort_exe(), large);
  EXPECT_EQ(spills.exit_status, 1);
  EXPECT_EQ(spills.err, report("msort: Temporäre Datei kann nicht angelegt werden: Pfad nicht gefunden"));
  // No line can be put out before the whole input is read, as the last one might sort first, so a
  // failed spill leaves the output empty.
  EXPECT_EQ(spills.out, "");
}

TEST(MsortScratch, NotNeededOnManyThreadsForAFileThatFitsTheBound) {
  // Lines and records of 60 000 names take more than half of 4M: from a
  // file, whose size tells that they fit into the whole bound, four threads
  // sort them in memory.
  SortRun run;
  const std::vector<std::string> lines = msort_test::path_lines(60000, 9);
  RunOptions o = run.options(crlf_lines(lines), {"-S", "4M", "--parallel=4"});
  o.env = std::vector<std::string>{"TMPDIR=" + run.dir.file("missing")};
  RunResult r = test_support::run_program(test_support::msort_exe(), o);
  // A spill would have ended with status 1, as in the test above, so status 0 shows that none was
  // tried.
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, crlf_lines(msort_test::reference_sorted(lines)));
}

// Whether process pid holds an open file inside dir.
bool holds_file_in(pid_t pid, const std::string& dir) {
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(fds.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    char target[4096];
    // The entries "." and ".." are no links, so readlink returns -1 for them and they are passed
    // over. It adds no terminating zero either, hence the string built from n.
    ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
    // With the slash added, a neighbouring directory whose name only begins like dir does not
    // match.
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)).starts_with(dir + "/")) found = true;
  }
  ::closedir(d);
  return found;
}

class MsortStopped : public ::testing::TestWithParam<int> {};

TEST_P(MsortStopped, InTheMiddleLeavesNoScratchFile) {
  const int sig = GetParam();
  SortRun run;
  const std::string fifo = run.dir.file("fifo");
  // Input from a FIFO ends only when its writer closes it, which keeps the sort waiting for more
  // until the signal arrives.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  RunOptions o = run.options("", {"-S", "64K"});
  o.stdin_path = fifo;
  const std::string block = crlf_lines(msort_test::path_lines(4000, 2));
  bool held_scratch = false;
  // Not empty at first, so that the check below fails if the callback never gets as far as listing
  // the directory.
  std::vector<std::string> names_while_running{"<not looked at>"};
  o.while_running = [&](pid_t pid) {
    // If the sort dies early, a write to the FIFO must fail with an error and end the loop, not
    // kill the test process. The former handling is put back at the end.
    auto old_pipe = ::signal(SIGPIPE, SIG_IGN);
    // Waits until the other end is open for reading.
    int fd = ::open(fifo.c_str(), O_WRONLY);
    // Feed input until the sort has spilled into its scratch directory.
    for (int i = 0; i < 200 && fd >= 0 && !held_scratch; ++i) {
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
      // After each block the sort has about 20 ms to open a scratch file before more input is
      // written.
      for (int wait = 0; wait < 20 && !held_scratch; ++wait) {
        held_scratch = holds_file_in(pid, run.tmp);
        if (!held_scratch) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    // Listed while the sort still runs and holds its scratch file: the file must have no name even
    // then. SIGKILL gives a process no chance to clean up, so a named file would be left behind.
    names_while_running = names_in(run.tmp);
    ::kill(pid, sig);
    // Closed only after the signal is sent; closing first would end the input and let the sort
    // finish normally.
    if (fd >= 0) ::close(fd);
    ::signal(SIGPIPE, old_pipe);
  };
  RunResult r = test_support::run_program(test_support::msort_exe(), o);
  EXPECT_TRUE(held_scratch) << "the sort never opened a scratch file";
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(names_while_running.empty()) << names_while_running.front();
  // The sort must end by the signal itself, not with an exit status of its own.
  EXPECT_EQ(r.signal, sig);
  EXPECT_TRUE(names_in(run.tmp).empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, MsortStopped, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(param.param == SIGTERM  ? "Term"
                                              : param.param == SIGINT ? "Int"
                                              : param.param == SIGHUP ? "Hup"
                                                                      : "Kill");
                         });

TEST(MsortScratch, AFullScratchMediumIsReported) {
  SortRun run;
  RunOptions o = run.options(crlf_lines(msort_test::pooled_lines(100000, 100000, 30, 'a', 'z', 3)), {});
  // Runs in a private mount namespace, so the small tmpfs is seen by this process alone and goes
  // away with it. In the script $0 is msort and $1 the directory. Status 99 marks a failed mount,
  // apart from the 0, 1 and 2 these tests expect from msort, and exec makes the final status that
  // of msort.
  o.args = {"-m", "/bin/sh", "-c",
            "mount -t tmpfs -o size=128k none \"$1\" || exit 99; TMPDIR=\"$1\" exec \"$0\" -S 256K",
            test_support::msort_exe(), run.tmp};
  RunResult r = test_support::run_program("/usr/bin/unshare", o);
  if (r.exit_status == 99 || (r.exit_status != 1 && r.err.find("msort") == std::string::npos))
    GTEST_SKIP() << "no private tmpfs here: " << r.err;
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, report("msort: Fehler beim Schreiben einer temporären Datei: Diskette/Festplatte voll"));
}

// --- Failures and usage ---------------------------------------------------

TEST(MsortFailure, AFullOutputMediumIsReported) {
  SortRun run;
  RunOptions o = run.options("b\r\na\r\n");
  // Writing to /dev/full fails as on a full disk. Two short lines fit into any usual buffer, so an
  // error that comes only with the last flush must be reported as well.
  o.args = {"-c", "exec \"$0\" >/dev/full", test_support::msort_exe()};
  RunResult r = test_support::run_program("/bin/sh", o);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, report("msort: Fehler beim Schreiben der Ausgabe: Diskette/Festplatte voll"));
}

TEST(MsortFailure, AMediumFullAfterManyBuffersKeepsWhatFitted) {
  // An output of several buffers, the limit within the third: the file
  // holds the sorted lines up to the limit, nothing of what came after.
  const std::vector<std::string> lines = msort_test::path_lines(150000, 8);
  const std::string sorted = crlf_lines(msort_test::reference_sorted(lines));
  const std::size_t limit = 1500001;
  // Makes sure that the limit is met well before the end of the output.
  ASSERT_GT(sorted.size(), 2 * limit);
  SortRun run;
  RunOptions o = run.options(crlf_lines(lines));
  o.args = {"-c", "exec \"$0\" >\"$1\"", test_support::msort_exe(), run.dir.file("out")};
  // The limit on the file's size takes the place of a full disk, and the same report is expected.
  o.file_size_limit = limit;
  RunResult r = test_support::run_program("/bin/sh", o);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, report("msort: Fehler beim Schreiben der Ausgabe: Diskette/Festplatte voll"));
  // The file must end exactly at the limit, even in the middle of a line: the part of the last
  // buffer that still fits is kept.
  EXPECT_EQ(run.dir.read("out"), sorted.substr(0, limit));
}

TEST(MsortFailure, AClosedOutputPipeIsReportedNotFatal) {
  SortRun run;
  RunOptions o = run.options(crlf_lines(msort_test::path_lines(200000, 5)));
  // Needs bash for PIPESTATUS, since the status of a pipeline is otherwise that of head. Once head
  // has its 10 bytes it exits, and msort writes to a pipe without a reader. Killed by SIGPIPE, it
  // would show as status 141 with no report.
  o.args = {"-c", "\"$0\" | head -c 10 >/dev/null; exit \"${PIPESTATUS[0]}\"", test_support::msort_exe()};
  RunResult r = test_support::run_program("/bin/bash", o);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, report("msort: Fehler beim Schreiben der Ausgabe: Ausgabe wurde geschlossen"));
}

TEST(MsortFailure, AnUnreadableInputIsReported) {
  SortRun run;
  RunOptions o = run.options("");
  o.stdin_path = run.tmp;  // a directory: opened, but every read fails
  RunResult r = test_support::run_program(test_support::msort_exe(), o);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, report("msort: Fehler beim Lesen der Eingabe: Pfad-/Datei-Zugriffsfehler"));
  EXPECT_EQ(r.out, "");
}

class MsortUsage : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(MsortUsage, RefusedWithStatusTwo) {
  SortRun run;
  // The input is a good one, so the refusal can come only from the arguments.
  RunResult r = run.msort("b\r\na\r\n", GetParam());
  // Wrong usage has a status of its own, apart from the 1 of a run that failed.
  EXPECT_EQ(r.exit_status, 2);
  EXPECT_EQ(r.out, "");
  // The report names the part that is wrong: of "-S" and "viel" it is the value, while a single
  // argument is named itself.
  const std::string refused = GetParam().size() == 2 ? GetParam()[1] : GetParam()[0];
  // Only the beginning is compared, so the usage text may go on after this line.
  EXPECT_TRUE(r.err.starts_with(report(("msort: Unbekannte oder falsche Angabe: " + refused).c_str()) +
                                messages::to_cp437("Aufruf: msort [-S GRÖSSE] [--parallel=N]")))
      << r.err;
}

INSTANTIATE_TEST_SUITE_P(Arguments, MsortUsage,
                         ::testing::Values(std::vector<std::string>{"-r"}, std::vector<std::string>{"--helpx"},
                                           std::vector<std::string>{"KRENVATO.LOG"},
                                           std::vector<std::string>{"-S", "viel"},
                                           std::vector<std::string>{"--parallel=0"}));

}  // namespace
