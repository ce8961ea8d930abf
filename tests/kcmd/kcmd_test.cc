// The bundled interpreter as a real process: redirections, nul, the
// built-in copy, the command search and its order, the not-found message,
// names in any case, exit codes and the form without /C.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;

// Runs the interpreter as a child process in a scratch directory and judges it by its exit status,
// its two output streams and the files it leaves behind. run() puts a line behind /C and hands it
// to run_args(), which joins the fixture's directory and stdin_path_ with the given PATH; tests
// that need other arguments or a copied interpreter call run_args() themselves. RedirectRefused
// fills its own RunOptions, because it also chooses the user. Expected texts are taken from the
// message table with CR LF added, so a new wording there needs no change here.
const std::string kNotFound = messages::text::command_not_found() + "\r\n";
const std::string kCopied = messages::text::files_copied() + "\r\n";

class Kcmd : public ::testing::Test {
 protected:
  // kcmd /C line in the scratch directory, with PATH as given.
  RunResult run(const std::string& line, const std::string& path = "/usr/bin:/bin") {
    // The line travels as a single argument, so its blanks, tabs and signs reach the interpreter's
    // parser unchanged.
    return run_args({"/C", line}, path);
  }
  // The interpreter can be replaced by a copy elsewhere, which changes the directory it searches
  // as its own.
  RunResult run_args(const std::vector<std::string>& args, const std::string& path = "/usr/bin:/bin",
                     const std::string& interpreter = test_support::kcmd_exe()) {
    RunOptions o;
    o.args = args;
    o.cwd = dir_.path();
    // An empty path still sets the variable, as "PATH=", which is not the same as leaving PATH
    // out.
    o.env = std::vector<std::string>{"PATH=" + path};
    o.stdin_path = stdin_path_;
    return test_support::run_program(interpreter, o);
  }
  // A shell script, executable, at name under the scratch directory.
  void script(const std::string& name, const std::string& body) {
    dir_.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(dir_.file(name).c_str(), 0755);
  }
  // The mode is reduced by the umask, so a test that depends on exact permissions sets them with
  // chmod afterwards.
  void subdirectory(const std::string& name) { ::mkdir(dir_.file(name).c_str(), 0777); }
  // A copy of the interpreter alone in a subdirectory; returns its path.
  std::string lone_interpreter(const std::string& subdir) {
    // The directory holds nothing but the copy, so a program found there can only be one the test
    // has added. The directory must not exist in the scratch directory yet.
    subdirectory(subdir);
    std::string copy = dir_.file(subdir + "/kcmd");
    std::filesystem::copy_file(test_support::kcmd_exe(), copy);
    ::chmod(copy.c_str(), 0755);
    return copy;
  }
  // Keeps the nine permission bits and drops the file type. The structure starts zeroed, so a name
  // that does not exist gives mode 0.
  mode_t mode_of(const std::string& name) {
    struct stat st {};
    ::stat(dir_.file(name).c_str(), &st);
    return st.st_mode & 0777;
  }

  // googletest builds a new fixture for each test, so no files carry over from one test to the
  // next.
  ScratchDir dir_;
  // Gives end of file at once, so a command that reads its input cannot wait for a keyboard. A
  // test that feeds lines sets this before its run.
  std::string stdin_path_ = "/dev/null";
};

// --- Redirections ---

struct RedirectCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and made of
  // letters and digits.
  const char* name;
  std::string line;
  std::string file;      // the file to look at afterwards
  std::string expected;  // its bytes
};
// Lets googletest show the case by its name in place of a dump of the structure's bytes.
void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

class Redirect : public Kcmd, public ::testing::WithParamInterface<RedirectCase> {};

// Names are lower case in the lines and upper case on disk, so each case also needs the existing
// file to be found in another case and a new file to be created in upper case.
TEST_P(Redirect, TargetsAreOpenedAsWritten) {
  dir_.write("IN.TXT", "line one\nline two\n");
  // The old content tells appending from emptying: ">>log.txt" must keep "old" in front, while
  // ">log.txt" must drop it.
  dir_.write("LOG.TXT", "old\n");
  RunResult r = run(GetParam().line);
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir_.read(GetParam().file), GetParam().expected);
}

// With two outputs, as in ">a.txt >b.txt", both files are created but the bytes go to the last:
// A.TXT ends empty and B.TXT holds both lines.
INSTANTIATE_TEST_SUITE_P(
    Forms, Redirect,
    ::testing::Values(RedirectCase{"InAndOut", "cat <in.txt >out.txt", "OUT.TXT", "line one\nline two\n"},
                      RedirectCase{"NoBlanks", "cat<in.txt>out.txt", "OUT.TXT", "line one\nline two\n"},
                      RedirectCase{"BlanksAfterSigns", "cat <  in.txt >\tout.txt", "OUT.TXT", "line one\nline two\n"},
                      RedirectCase{"Append", "cat <in.txt >>log.txt", "LOG.TXT", "old\nline one\nline two\n"},
                      RedirectCase{"AppendWithBlank", "cat < in.txt >> log.txt", "LOG.TXT", "old\nline one\nline two\n"},
                      RedirectCase{"AppendCreates", "cat <in.txt >>new.txt", "NEW.TXT", "line one\nline two\n"},
                      RedirectCase{"OutputEmptiesFirst", "cat <nul >log.txt", "LOG.TXT", ""},
                      RedirectCase{"LastOutputWins", "cat <in.txt >a.txt >b.txt", "B.TXT", "line one\nline two\n"},
                      RedirectCase{"EarlierOutputIsCreated", "cat <in.txt >a.txt >b.txt", "A.TXT", ""}),
    [](const ::testing::TestParamInfo<RedirectCase>& p) { return std::string(p.param.name); });

TEST_F(Kcmd, NulInAnySpellingIsTheNullDevice) {
  dir_.write("IN.TXT", "data\n");
  for (const char* nul : {"nul", "NUL", "Nul:", "nul:"}) {
    RunResult r = run(std::string("cat <in.txt >") + nul);
    EXPECT_EQ(r.exit_status, 0) << nul;
    EXPECT_EQ(r.out, "") << nul;
  }
  // A spelling taken for an ordinary name would leave a file of its own here and make the count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), std::filesystem::directory_iterator{}), 1) << "only IN.TXT";
}

struct RefusedCase {
  const char* name;
  std::string line;
  messages::Code code;  // the tool's code whose text is shown
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RedirectRefused : public Kcmd, public ::testing::WithParamInterface<RefusedCase> {};

// prog can be found through PATH=., so a missing RAN.TXT shows that the failed redirection stopped
// the command, not a failed search.
TEST_P(RedirectRefused, RunsNothingAndSaysWhy) {
  script("prog", "echo ran > RAN.TXT");
  subdirectory("locked");
  ::chmod(dir_.file("locked").c_str(), 0555);
  RunOptions o;
  o.args = {"/C", GetParam().line};
  o.cwd = dir_.path();
  o.env = std::vector<std::string>{"PATH=."};
  // Root may write to a directory of mode 0555, so under root the run needs another user for the
  // refusal to happen.
  o.as_user = test_support::unprivileged_user_if_root();
  RunResult r = test_support::run_program(test_support::kcmd_exe(), o);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, messages::text_of(GetParam().code) + "\r\n");
  EXPECT_FALSE(dir_.exists("RAN.TXT"));
  // Targets are opened from left to right and the first failure ends the work, so out.txt, second
  // in each line, must not appear.
  EXPECT_FALSE(dir_.exists("OUT.TXT")) << "the later target is not opened";
}

// The three codes separate the causes: 53 for a file that is not there, 76 for a directory that is
// not there, 75 for a directory that refuses the new file.
INSTANTIATE_TEST_SUITE_P(
    Targets, RedirectRefused,
    ::testing::Values(RefusedCase{"MissingInput", "prog <none.txt >out.txt", 53},
                      RefusedCase{"MissingDirectory", "prog >nodir/x.txt >out.txt", 76},
                      RefusedCase{"DirectoryNotWritable", "prog >locked/x.txt >out.txt", 75}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

// The script would leave RAN.TXT if it ran, so its absence shows that the whole line is parsed
// before anything starts.
TEST_F(Kcmd, SignWithoutNameIsSyntaxError) {
  script("RAN", "echo ran > RAN.TXT");
  RunResult r = run("./ran >");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, messages::text::syntax_error() + "\r\n");
  EXPECT_FALSE(dir_.exists("RAN.TXT"));
}

// Covers both ways a file is made, by redirection and by copy. The umask can be read only by
// setting it, so it is set to 022 and put back before the first run.
TEST_F(Kcmd, NewFilesGetMode0666LessUmask) {
  // The test runner's umask, which the interpreter inherits.
  mode_t mask = ::umask(022);
  ::umask(mask);
  dir_.write("A.TXT", "x");
  ASSERT_EQ(run("cat <a.txt >out.txt").exit_status, 0);
  ASSERT_EQ(run("copy a.txt b.txt").exit_status, 0);
  // With a umask of 022 this expects 0644, with 077 it expects 0600.
  EXPECT_EQ(mode_of("OUT.TXT"), 0666 & ~mask);
  EXPECT_EQ(mode_of("B.TXT"), 0666 & ~mask);
}

// --- copy ---

TEST_F(Kcmd, CopyMakesAByteCopyAndReportsIt) {
  // The length is given because the data holds a zero byte, which would end a plain C string. The
  // literal is split after \x1a, since the d that follows would be read as another hex digit.
  std::string bytes("a\r\nb\0c\x1a" "d\n\xff", 10);
  dir_.write("SRC.DAT", bytes);
  // Without emptying, 90 of the 100 old bytes would remain behind the 10 new ones.
  dir_.write("DST.DAT", std::string(100, 'z'));  // longer: emptied first
  RunResult r = run("copy src.dat dst.dat");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, kCopied);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir_.read("DST.DAT"), bytes);
}

// Redirection applies to the built-in's report as well, while the copied data still goes to the
// named target.
TEST_F(Kcmd, CopyToNulShowsNothing) {
  dir_.write("KRENVATO.TMP", "A =1\r\n");
  RunResult r = run("copy krenvato.tmp krenvato.anz >nul");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir_.read("KRENVATO.ANZ"), "A =1\r\n");
}

TEST_F(Kcmd, CopyOfLargeFileIsComplete) {
  std::string bytes;
  // The values wrap modulo 256 and, 7 being odd, run through all byte values. The size is no
  // multiple of 4096, so a copy in such blocks has a partial last one.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7);
  dir_.write("BIG", bytes);
  ASSERT_EQ(run("copy big big2 >nul").exit_status, 0);
  EXPECT_EQ(dir_.read("BIG2"), bytes);
}

// The two spellings lead to the same file. It has to be recognised before the target is emptied,
// or the source would be lost.
TEST_F(Kcmd, CopyOntoItselfIsRefusedAndKeepsTheFile) {
  dir_.write("KRENVATO.ANZ", "A =2\r\n");
  RunResult r = run("copy krenvato.anz KRENVATO.ANZ");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, messages::text::copy_onto_itself() + "\r\n");
  EXPECT_EQ(dir_.read("KRENVATO.ANZ"), "A =2\r\n");
}

// The source must be opened before the target is created, or a failed copy would leave an empty
// NEW.TXT.
TEST_F(Kcmd, CopyOfMissingFileCreatesNothing) {
  RunResult r = run("copy none.txt new.txt");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, messages::text_of(53) + "\r\n");
  EXPECT_FALSE(dir_.exists("NEW.TXT"));
}

TEST_F(Kcmd, CopyNeedsTwoNames) {
  dir_.write("A.TXT", "x");
  for (const char* line : {"copy", "copy a.txt", "copy a.txt b.txt c.txt"}) {
    RunResult r = run(line);
    EXPECT_EQ(r.exit_status, 1) << line;
    EXPECT_EQ(r.err, messages::text::syntax_error() + "\r\n") << line;
  }
  // Checked after the line with three names, which must not be carried out for its first two.
  EXPECT_FALSE(dir_.exists("B.TXT"));
}

TEST_F(Kcmd, NamesInAnyCaseReachOneFile) {
  // Existing spellings are found whatever the case; new files get upper case.
  dir_.write("krenvato.tmp", "sorted\r\n");
  // The mixed case matters: the copy has to write into this file and not create KRENVATO.ANZ
  // beside it.
  dir_.write("Krenvato.Anz", "old\r\n");
  ASSERT_EQ(run("COPY KRENVATO.TMP krenvato.ANZ >nul").exit_status, 0);
  EXPECT_EQ(dir_.read("Krenvato.Anz"), "sorted\r\n");
  ASSERT_EQ(run("copy KRENVATO.tmp fresh.txt >nul").exit_status, 0);
  EXPECT_EQ(dir_.read("FRESH.TXT"), "sorted\r\n");
  EXPECT_FALSE(dir_.exists("fresh.txt"));
  EXPECT_FALSE(dir_.exists("KRENVATO.ANZ"));
}

// --- The command search ---

TEST_F(Kcmd, OwnDirectoryIsSearchedBeforePath) {
  std::string kcmd = lone_interpreter("own");
  subdirectory("path");
  script("own/prog", "echo own");
  script("path/prog", "echo path");
  RunResult r = run_args({"/C", "prog"}, dir_.file("path"), kcmd);
  EXPECT_EQ(r.out, "own\n");
  // With its own copy gone, the same command must fall through to PATH. This shows that the first
  // result came from the order and not from an unusable PATH.
  std::filesystem::remove(dir_.file("own/prog"));
  r = run_args({"/C", "prog"}, dir_.file("path"), kcmd);
  EXPECT_EQ(r.out, "path\n");
}

// First a miss in the first directory must lead on to the second, then a program added to the
// first must win.
TEST_F(Kcmd, PathDirectoriesAreSearchedInOrder) {
  subdirectory("one");
  subdirectory("two");
  script("two/prog", "echo two");
  RunResult r = run("prog", dir_.file("one") + ":" + dir_.file("two"));
  EXPECT_EQ(r.out, "two\n");
  script("one/prog", "echo one");
  r = run("prog", dir_.file("one") + ":" + dir_.file("two"));
  EXPECT_EQ(r.out, "one\n");
}

TEST_F(Kcmd, CurrentDirectoryOnlyWherePathNamesIt) {
  script("planted", "echo planted");
  // POSIX shells take an empty PATH entry for the current directory. Here neither an empty PATH
  // nor the empty entries at both ends of ":/usr/bin:" may do so.
  for (const char* path : {"/usr/bin:/bin", "", ":/usr/bin:"}) {
    RunResult r = run("planted >out.txt", path);
    EXPECT_EQ(r.exit_status, 1) << path;
    EXPECT_EQ(r.err, kNotFound) << path;
    EXPECT_EQ(dir_.read("OUT.TXT"), "") << "created before the search, PATH=" << path;
  }
  RunResult r = run("planted", "/usr/bin:.");
  EXPECT_EQ(r.out, "planted\n");
}

TEST_F(Kcmd, CommandWordInAnyCaseFindsTheProgram) {
  subdirectory("bin");
  script("bin/Prog", "echo found");
  EXPECT_EQ(run("PROG", dir_.file("bin")).out, "found\n");
  EXPECT_EQ(run("prog", dir_.file("bin")).out, "found\n");
}

// The content would run as a script, so the missing execute permission alone has to rule the file
// out.
TEST_F(Kcmd, NonExecutableFilesAreNoCommands) {
  subdirectory("bin");
  dir_.write("bin/prog", "#!/bin/sh\necho no\n");
  ::chmod(dir_.file("bin/prog").c_str(), 0644);
  RunResult r = run("prog", dir_.file("bin"));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, kNotFound);
}

// PATH is empty, so the word must be used as a path without a search, though its case is still
// matched: sub/PROG reaches sub/prog.
TEST_F(Kcmd, WordWithSlashNamesItsFile) {
  subdirectory("sub");
  script("sub/prog", "echo direct");
  EXPECT_EQ(run("sub/PROG", "").out, "direct\n");
  EXPECT_EQ(run("./sub/prog", "").out, "direct\n");
}

// Neither PATH nor the current directory can supply msort here, which leaves the directory of the
// interpreter.
TEST_F(Kcmd, BundledSortRunsFromOwnDirectoryWithNoPath) {
  dir_.write("KRENVATO.LOG", "b\r\na\r\n");
  RunResult r = run("msort <krenvato.log >krenvato.tmp", "");
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(dir_.read("KRENVATO.TMP"), "a\r\nb\r\n");
}

// --- Arguments, exit codes, the form without /C ---

TEST_F(Kcmd, ArgumentsAndExitCodeOfTheCommand) {
  // printf repeats its format for each argument, so the bars show where arguments end; an empty
  // one between the blanks would appear as "||".
  script("args", "printf '%s|' \"$@\"; exit 3");
  RunResult r = run("./args  one\ttwo >out.txt");
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(dir_.read("OUT.TXT"), "one|two|");
}

// Words after /c are joined with blanks into one line, here "copy a.txt b.txt". The dash form is
// no substitute for the slash.
TEST_F(Kcmd, SlashCInEitherCaseAndWordsJoined) {
  dir_.write("A.TXT", "x");
  EXPECT_EQ(run_args({"/c", "copy", "a.txt", "b.txt"}).out, kCopied);
  EXPECT_EQ(dir_.read("B.TXT"), "x");
  RunResult r = run_args({"-c", "copy a.txt c.txt"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_FALSE(dir_.exists("C.TXT"));
}

TEST_F(Kcmd, EmptyLineAndExitRunNothing) {
  for (const char* line : {"", "   ", "exit", "EXIT >out.txt"}) {
    RunResult r = run(line);
    EXPECT_EQ(r.exit_status, 0) << line;
    EXPECT_EQ(r.out + r.err, "") << line;
  }
}

TEST_F(Kcmd, WithoutSlashCReadsLinesUntilExit) {
  dir_.write("A.TXT", "x");
  // Mixes CR LF with bare LF, so both line ends must be accepted. The unknown command in the
  // middle must not stop the reading, and the copy after EXIT must not happen.
  dir_.write("LINES", "copy a.txt b.txt >nul\r\nnosuch\nEXIT\ncopy a.txt c.txt\n");
  stdin_path_ = dir_.file("LINES");
  RunResult r = run_args({});
  // The earlier unknown command does not carry over into the exit code once EXIT has been read.
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "") << "no prompt when input is no terminal";
  EXPECT_EQ(r.err, kNotFound);
  EXPECT_TRUE(dir_.exists("B.TXT"));
  EXPECT_FALSE(dir_.exists("C.TXT"));
}

}  // namespace
