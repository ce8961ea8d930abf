// A helper thread that cannot be started: platform's start reports it as
// a value, and every helper that is only there for speed is done without:
// the read-ahead of a long file, the output files' writer, msort's output
// writer. The same lines and bytes come out as with the thread.
//
// The threads are refused through the fault seam of platform/
// (platform/fault_injection.h), set here in the test process.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/fault_injection.h"
#include "platform/threads.h"
#include "services/block_writer.h"
#include "services/line_reader.h"
#include "tests/support/scratch_dir.h"

namespace {

using platform::fault::Kind;

std::atomic<int> thread_starts{0};
std::atomic<int> refuse_from{1};  // the first start refused, counted from 1

int refuse_threads(Kind kind) {
  if (kind != Kind::thread_start) return 0;
  return ++thread_starts >= refuse_from ? EAGAIN : 0;
}

// Threads refused from the n-th start on while the object lives.
class ThreadsRefused {
 public:
  explicit ThreadsRefused(int from = 1) {
    thread_starts = 0;
    refuse_from = from;
    platform::fault::hook = refuse_threads;
  }
  ~ThreadsRefused() { platform::fault::hook = nullptr; }
  ThreadsRefused(const ThreadsRefused&) = delete;
  ThreadsRefused& operator=(const ThreadsRefused&) = delete;
};

TEST(ThreadStart, RefusedStartIsAValueAndTheOwnerHoldsNothing) {
  ThreadsRefused refused;
  platform::Result<std::thread> r = platform::start_thread_without_signals([] {});
  EXPECT_EQ(r.error.system_number, EAGAIN);
  EXPECT_FALSE(r.value.joinable());
  bool told = false;
  bool ran = false;
  {
    platform::OwnedThread t([&ran] { ran = true; }, [&told] { told = true; });
    EXPECT_FALSE(t.started());
    EXPECT_EQ(t.start_error().system_number, EAGAIN);
    t.stop();
  }
  EXPECT_FALSE(ran);
  EXPECT_FALSE(told) << "nothing to tell: no thread";
}

TEST(ThreadStart, StartedThreadRunsAndIsJoined) {
  std::atomic<bool> ran{false};
  {
    platform::OwnedThread t([&ran] { ran = true; }, [] {});
    EXPECT_TRUE(t.started());
    EXPECT_FALSE(t.start_error().failed());
  }
  EXPECT_TRUE(ran);
}

std::vector<std::string> lines_of(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  std::vector<std::string> lines;
  {
    services::LineReader reader(fd);
    std::string line;
    while (reader.read_line(line)) lines.push_back(line);
    EXPECT_FALSE(reader.error().failed());
  }
  ::close(fd);
  return lines;
}

// A file of many requests, which the reader reads ahead on threads (as
// many as the processors it may use make worth it, none on one): with none
// to be had, or only the first, it reads the same lines itself.
TEST(ThreadStart, LineReaderWithoutReadAheadThreadsReadsTheSameLines) {
  test_support::ScratchDir dir;
  std::string text;
  for (int i = 0; text.size() < 5 * services::LineReader::kRequestSize; ++i)
    text += "Zeile " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x') + "\r\n";
  dir.write("long.txt", text);
  std::vector<std::string> expected;
  int wanted = 0;
  {
    ThreadsRefused none(1 << 30);  // counts the starts, refuses none
    expected = lines_of(dir.file("long.txt"));
    wanted = thread_starts.load();
  }
  ASSERT_GT(expected.size(), 1000u);
  if (wanted == 0) GTEST_SKIP() << "the reader reads ahead on no thread here (one processor)";
  for (int from = 1; from <= wanted; ++from) {
    SCOPED_TRACE(from);
    ThreadsRefused refused(from);
    EXPECT_EQ(lines_of(dir.file("long.txt")), expected);
    EXPECT_GE(thread_starts.load(), from) << "the reader asked for a thread";
  }
}

TEST(ThreadStart, BlockWriterWithoutThreadSaysSo) {
  ThreadsRefused refused;
  services::BlockWriter writer(-1);
  EXPECT_FALSE(writer.started());
}

}  // namespace
