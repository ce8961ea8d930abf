// msort/record_sort.cc: the radix sort of msort/record_sort.h.

#include "msort/record_sort.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <bit>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "msort/line_order.h"
#include "platform/threads.h"

namespace msort {
namespace {

// Ranges up to this size are sorted by comparison: below it the 256
// counters of a radix step cost more than they save.
constexpr std::ptrdiff_t kComparisonSortLimit = 64;

// The state of one range: its records agree on every byte before depth, and
// their keys hold bytes depth .. depth+7.
struct Level {
  const char* arena;
  std::size_t depth;
};

// Line order for records that agree on the bytes before level.depth.
struct LessAtDepth {
  Level level;
  bool operator()(const LineRecord& a, const LineRecord& b) const {
    if (a.key != b.key) return a.key < b.key;
    const std::size_t n = std::min(a.length, b.length);
    const std::size_t known = level.depth + 8;  // bytes proven equal by the keys
    if (n > known) {
      int c = compare_bytes(level.arena + a.offset + known, level.arena + b.offset + known, n - known);
      if (c != 0) return c < 0;
    }
    return a.length < b.length;
  }
};

unsigned digit(const LineRecord& r, int byte) { return static_cast<unsigned>(r.key >> (56 - 8 * byte)) & 0xFFu; }

using Bounds = std::array<std::size_t, 257>;

// The first key byte, from `byte` on, in which the keys of the range are not
// all alike; 8 when they are all equal. One pass over the keys skips the
// bytes that every line shares (a drive and a directory, say) at once.
int first_differing_byte(const LineRecord* begin, const LineRecord* end, int byte) {
  const std::uint64_t first = begin->key;
  std::uint64_t differ = 0;
  for (const LineRecord* r = begin; r != end; ++r) differ |= r->key ^ first;
  if (differ == 0) return 8;
  return std::max(byte, std::countl_zero(differ) / 8);
}

// Counts the records per value of key byte `byte`; bounds[v] .. bounds[v+1]
// is where value v goes. Four sets of counters, summed at the end, keep
// runs of equal bytes from waiting on one counter.
void bucket_bounds(const LineRecord* begin, const LineRecord* end, int byte, Bounds& bounds) {
  std::array<std::array<std::uint32_t, 256>, 4> count{};
  const LineRecord* r = begin;
  for (; end - r >= 4; r += 4) {
    ++count[0][digit(r[0], byte)];
    ++count[1][digit(r[1], byte)];
    ++count[2][digit(r[2], byte)];
    ++count[3][digit(r[3], byte)];
  }
  for (; r != end; ++r) ++count[0][digit(*r, byte)];
  bounds[0] = 0;
  for (std::size_t v = 0; v < 256; ++v)
    bounds[v + 1] = bounds[v] + count[0][v] + count[1][v] + count[2][v] + count[3][v];
}

// Moves every record into its bucket (American flag sort: cycles of swaps).
void permute_into_buckets(LineRecord* begin, int byte, const Bounds& bounds) {
  std::array<std::size_t, 256> next;
  std::copy(bounds.begin(), bounds.end() - 1, next.begin());
  for (unsigned v = 0; v < 256; ++v) {
    while (next[v] < bounds[v + 1]) {
      LineRecord moving = begin[next[v]];
      unsigned d = digit(moving, byte);
      while (d != v) {
        std::swap(moving, begin[next[d]++]);
        d = digit(moving, byte);
      }
      begin[next[v]++] = moving;
    }
  }
}

// For records whose keys are all equal: the lines that end inside the key
// are prefixes of the others and of each other, so they come first, by
// length. Returns where the longer lines begin.
LineRecord* place_lines_ending_in_key(LineRecord* begin, LineRecord* end, std::size_t depth) {
  LineRecord* longer = std::partition(begin, end, [depth](const LineRecord& r) { return r.length <= depth + 8; });
  std::sort(begin, longer, [](const LineRecord& a, const LineRecord& b) { return a.length < b.length; });
  return longer;
}

// Records are in sorted order, lines in input order: the line some records
// ahead is asked for early, to hide the cache misses.
constexpr std::ptrdiff_t kLookAhead = 48;

void reload_keys(LineRecord* begin, LineRecord* end, Level level) {
  for (LineRecord* r = begin; r != end; ++r) {
    if (end - r > kLookAhead) __builtin_prefetch(level.arena + r[kLookAhead].offset + level.depth);
    r->key = prefix_key(line_of(*r, level.arena), level.depth);
  }
}

// A small range: its lines are asked for all at once, so that the misses
// of the comparisons that follow overlap instead of coming one by one.
void sort_by_comparison(LineRecord* begin, LineRecord* end, Level level) {
  if (end - begin < 2) return;
  for (const LineRecord* r = begin; r != end; ++r)
    if (r->length > level.depth + 8) __builtin_prefetch(level.arena + r->offset + level.depth + 8);
  std::sort(begin, end, LessAtDepth{level});
}

// Sorts a range whose keys agree on bytes 0 .. byte-1. Recurses into every
// bucket but the largest and loops on that one, so the stack stays
// logarithmic in the number of records.
void sort_range(LineRecord* begin, LineRecord* end, Level level, int byte) {
  for (;;) {
    if (end - begin <= kComparisonSortLimit) {
      sort_by_comparison(begin, end, level);
      return;
    }
    if (byte == 8) {
      begin = place_lines_ending_in_key(begin, end, level.depth);
      level.depth += 8;
      reload_keys(begin, end, level);
      byte = 0;
      continue;
    }
    byte = first_differing_byte(begin, end, byte);
    if (byte == 8) continue;
    Bounds bounds;
    bucket_bounds(begin, end, byte, bounds);
    permute_into_buckets(begin, byte, bounds);
    std::size_t largest = 0;
    for (std::size_t v = 1; v < 256; ++v)
      if (bounds[v + 1] - bounds[v] > bounds[largest + 1] - bounds[largest]) largest = v;
    for (std::size_t v = 0; v < 256; ++v)
      if (v != largest && bounds[v + 1] - bounds[v] > 1)
        sort_range(begin + bounds[v], begin + bounds[v + 1], level, byte + 1);
    end = begin + bounds[largest + 1];
    begin = begin + bounds[largest];
    ++byte;
  }
}

// A range left to sort_range, as the parallel sort hands it out.
struct Bucket {
  LineRecord* begin;
  LineRecord* end;
  Level level;
  int byte;  // the keys agree on bytes 0 .. byte-1
  std::size_t size() const { return static_cast<std::size_t>(end - begin); }
};

// Below this many lines per thread, another thread costs more than it saves.
constexpr std::size_t kLinesPerThread = 1 << 13;

// Takes one step of sort_range on a bucket and leaves what is still to sort
// as buckets: the buckets of its next byte, or, when all its keys are
// equal, the lines that go on past the key, with keys from the next depth.
void split_bucket(Bucket bucket, std::vector<Bucket>& into) {
  const int byte = bucket.byte == 8 ? 8 : first_differing_byte(bucket.begin, bucket.end, bucket.byte);
  if (byte == 8) {
    LineRecord* longer = place_lines_ending_in_key(bucket.begin, bucket.end, bucket.level.depth);
    if (bucket.end - longer < 2) return;
    const Level next{bucket.level.arena, bucket.level.depth + 8};
    reload_keys(longer, bucket.end, next);
    into.push_back({longer, bucket.end, next, 0});
    return;
  }
  Bounds bounds;
  bucket_bounds(bucket.begin, bucket.end, byte, bounds);
  permute_into_buckets(bucket.begin, byte, bounds);
  for (std::size_t v = 0; v < 256; ++v)
    if (bounds[v + 1] - bounds[v] > 1)
      into.push_back({bucket.begin + bounds[v], bucket.begin + bounds[v + 1], bucket.level, byte + 1});
}

// The buckets still to sort, shared by the threads of one parallel sort.
// A thread takes the largest; one larger than a share of the work that lets
// the threads finish together is split one step and its buckets go back,
// any other is sorted to the end. The buckets never overlap, so they are
// sorted in any order and on any thread, and nothing needs merging
// afterwards; splitting on every thread keeps the others from waiting while
// the first steps are taken on one. Records that a split puts in their
// final place (lines that end within the keys of their bucket) are in no
// bucket.
class BucketQueue {
 public:
  BucketQueue(Bucket all, unsigned threads)
      : share_(all.size() / (4 * threads) + 1), open_{all} {}

  // Takes and works off buckets until every one is sorted. A step that
  // would need memory that cannot be had sorts instead: sort_range needs
  // none, so a helper thread never fails.
  void work() {
    std::vector<Bucket> split;
    try {
      split.reserve(kMostSplit);
    } catch (const std::bad_alloc&) {
      // This thread sorts every bucket it takes to the end.
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (open_.empty()) {
        if (busy_ == 0) break;
        changed_.wait(lock);
        continue;
      }
      std::pop_heap(open_.begin(), open_.end(), smaller);
      const Bucket largest = open_.back();
      open_.pop_back();
      ++busy_;
      lock.unlock();
      split.clear();
      if (largest.size() > share_ && split.capacity() >= kMostSplit)
        split_bucket(largest, split);
      else
        sort_range(largest.begin, largest.end, largest.level, largest.byte);
      lock.lock();
      std::size_t handed = 0;
      try {
        for (; handed < split.size(); ++handed) {
          open_.push_back(split[handed]);
          std::push_heap(open_.begin(), open_.end(), smaller);
        }
      } catch (const std::bad_alloc&) {
        lock.unlock();
        for (std::size_t i = handed; i < split.size(); ++i)
          sort_range(split[i].begin, split[i].end, split[i].level, split[i].byte);
        lock.lock();
      }
      --busy_;
      if (handed != 0 || (open_.empty() && busy_ == 0)) changed_.notify_all();
    }
  }

 private:
  // split_bucket leaves at most one bucket per byte value.
  static constexpr std::size_t kMostSplit = 256;
  static bool smaller(const Bucket& a, const Bucket& b) { return a.size() < b.size(); }

  const std::size_t share_;
  std::mutex mutex_;
  std::condition_variable changed_;  // buckets came, or the last was done
  std::vector<Bucket> open_;         // a heap, largest on top
  unsigned busy_ = 0;                // threads working on a bucket taken
};

}  // namespace

void sort_records(LineRecord* begin, LineRecord* end, const char* arena) {
  sort_range(begin, end, Level{arena, 0}, 0);
}

void sort_records_parallel(LineRecord* begin, LineRecord* end, const char* arena, unsigned threads) {
  const auto n = static_cast<std::size_t>(end - begin);
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, n / kLinesPerThread));
  if (threads <= 1) {
    sort_records(begin, end, arena);
    return;
  }
  BucketQueue queue({begin, end, Level{arena, 0}, 0}, threads);
  auto work = [&queue] { queue.work(); };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(threads - 1);
  } catch (const std::bad_alloc&) {
    // No room to hold a helper: this thread sorts everything.
  }
  for (unsigned t = 1; t < threads && helpers.size() < helpers.capacity(); ++t) {
    platform::Result<std::thread> started = platform::start_thread_without_signals(work);
    if (!started.ok()) break;  // no further thread to be had: the ones running share the buckets
    helpers.push_back(std::move(started.value));
  }
  work();
  for (std::thread& t : helpers) t.join();
}

}  // namespace msort
