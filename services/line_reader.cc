// services/line_reader.cc: the line rules over a large read buffer.
//
// The hot loop appends whole runs of ordinary bytes at once; only the four
// special bytes (CR, LF, NUL, 1Ah) are handled one at a time. The search for
// the next special byte looks at 32 bytes per step with SSE2 where the
// target has it, else at 16 with the compiler's vector extensions.
//
// On a regular file the read-ahead's threads do both the reads and that
// search: with each buffer they fill they list the offsets of the special
// bytes (they need no state to find; the line rules' states stay with the
// caller), and the caller walks the list. Given the caller's test of the
// lines it wants, they also list where in the buffer the caller must look
// at a line (list_stops), so that it passes over the others unseen. Buffers
// of 64 KiB: in a loop that only reads lines they were quicker than larger
// ones (4 of 128 KiB took 1.7 times as long as 8 of 64), and the list
// took a sixth off the whole run against searching on the caller's thread.
// Forty-eight of them: a reader on a full ring sleeps until half of it is
// free, and the caller that frees it wakes the readers. With eight the
// caller, quicker than the readers in the shrink, often drained
// the other half before they had woken (a sixth of its time spent waiting
// on a busy machine, against a fourteenth with sixteen, and a fifth of the
// wake-ups). Once the readers asked the line test only about lines with a
// wanted first byte they outran the shrink's caller, which then spent a
// tenth of its time waking them with sixteen; with forty-eight it wakes
// them a third as often (the 1 GiB log's whole run on fifteen processors
// 0.84 of the time with sixteen, the quarter log's 0.93; ninety-six gained
// nothing more). Of the readers asleep the caller wakes only the first,
// outside the mutex, and each reader woken wakes the next whose buffer is
// free too: waking every one under the mutex took a tenth of the caller's
// time in the shrink on four processors (woken readers waited for the
// mutex the caller held, and most slept again), one wake-up a half ring
// takes a fortieth, and the 1 GiB log's whole run 0.87 of the time there,
// 0.93 on fifteen, 0.94 to 0.98 on two (one reader). Waking at three
// quarters or five eighths of the ring free gained nothing. One reader on
// two processors is slower than the caller in the count pass: the caller
// that reads a request itself while it waits took the whole run there to
// 0.85 of the time, and changed nothing on four. The bytes of a
// buffer's lists that are never written are never touched, so each buffer
// holds little more than its 64 KiB.

#include "services/line_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


#include "platform/files.h"
#include "platform/temp_files.h"
#include "platform/threads.h"
#include "services/line_byte_list.h"

namespace services {
namespace {

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kZero = 0x00;
constexpr unsigned char kEndOfData = 0x1A;

bool is_special(unsigned char b) {
  return b == kCarriageReturn || b == kLineFeed || b == kZero || b == kEndOfData;
}

// The first special byte in [p, end) of the bytes before the last whole
// block, found a block at a time; where the blocks end, or the special byte.
#if defined(__SSE2__)

// 32 bytes per step. All four special bytes are at most 1Ah, so one
// unsigned minimum and one compare per 16 bytes find the candidates, one bit
// per byte; a candidate that is not special (a tab, say) is passed over.
unsigned candidate_bits(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(kEndOfData)), v);
  return static_cast<unsigned>(_mm_movemask_epi8(low));
}

const char* find_special_in_blocks(const char* p, const char* end) {
  while (end - p >= 32) {
    unsigned bits = candidate_bits(p) | (candidate_bits(p + 16) << 16);
    for (; bits != 0; bits &= bits - 1) {
      const char* at = p + std::countr_zero(bits);
      if (is_special(static_cast<unsigned char>(*at))) return at;
    }
    p += 32;
  }
  return p;
}

#else

// 16 bytes per step with the compiler's vector extensions.
using Block = unsigned char __attribute__((vector_size(16)));

// Index of the lowest-addressed nonzero byte of a 64-bit word taken from
// memory; word is not 0.
unsigned first_marked_byte(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<unsigned>(std::countr_zero(word)) / 8;
  else
    return static_cast<unsigned>(std::countl_zero(word)) / 8;
}

const char* find_special_in_blocks(const char* p, const char* end) {
  while (end - p >= 16) {
    Block v;
    std::memcpy(&v, p, sizeof v);
    auto hit = (v == kCarriageReturn) | (v == kLineFeed) | (v == kZero) | (v == kEndOfData);
    std::uint64_t words[2];
    std::memcpy(words, &hit, sizeof words);
    if (words[0] != 0) return p + first_marked_byte(words[0]);
    if (words[1] != 0) return p + 8 + first_marked_byte(words[1]);
    p += 16;
  }
  return p;
}

#endif

// The first special byte in [p, end), or end.
const char* find_special(const char* p, const char* end) {
  p = find_special_in_blocks(p, end);
  while (p < end && !is_special(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Writes to out, in order, the line starts of [bytes, bytes + fill) that
// pass_tested_lines must not pass over, then fill: of every line start that
// follows a CR LF in the buffer, those whose line is not plain (ended by CR
// LF in the buffer, no other special byte, at most max_length bytes) or that
// test accepts. A line start after a line ending CR LF is always in the
// normal state, so what a line there is needs no state from the lines
// before it; out has room for fill / 2 + 2.
template <class Stop>
void list_stops(const char* bytes, std::size_t fill, const std::uint32_t* specials, LineReader::LineTest test,
                const void* context, std::size_t max_length, const FirstBytes& first, Stop* out) {
  const auto end = static_cast<std::uint32_t>(fill);
  const std::uint32_t* s = specials;
  for (; *s < end; ++s) {
    const std::uint32_t cr = *s;
    if (bytes[cr] != '\r' || s[1] != cr + 1 || s[1] >= end || bytes[cr + 1] != '\n') continue;
    ++s;  // the line feed
    const std::uint32_t start = cr + 2;
    const std::uint32_t line_end = s[1];
    const bool plain = line_end + 1 < end && bytes[line_end] == '\r' && bytes[line_end + 1] == '\n' &&
                       line_end - start <= max_length;
    if (!plain || ((start == line_end || first.has(static_cast<unsigned char>(bytes[start]))) &&
                   test(std::string_view(bytes + start, line_end - start), context)))
      *out++ = {start, static_cast<std::uint32_t>(s + 1 - specials)};
  }
  *out = {end, static_cast<std::uint32_t>(s - specials)};
}

}  // namespace

// The read-ahead of a regular file: a few threads that read the requests
// into a ring of buffers, each thread taking on the next request that none
// has taken (so a thread held up holds up only its own buffer), request n
// in buffer n modulo the ring's size, each
// published with what its reads gave (bytes, or the end, or an error), and the
// main thread taking them in order. The buffer the main thread holds is
// given back when it takes the next. Every buffer but the last holds a whole
// request, read at its own offset, so the threads need not wait for one
// another. A thread ends by itself after publishing the end or a failure,
// and the others read nothing behind it (so nothing more is asked of the
// system), or when told to end. The main thread, waiting for a buffer,
// takes on the next request like a thread where its buffer is free (help).
//
// A buffer is published and given back through atomics alone; the mutex
// and the condition variables are taken only by a side that has to sleep
// (the main thread ahead of the readers, a reader on a full ring) and by
// the side that then wakes it, which it sees from an atomic the sleeper
// set (main_asleep_, room_wanted_).
// Each side stores its own atomic before it loads the other's (both
// sequentially consistent), so of a sleeper about to wait and a waker
// about to pass by at least one sees the other.
class LineReader::ReadAhead {
 public:
  // What one request gave: fill bytes, or, with fill 0, the end of the
  // data (no error) or a failed read (error). A failed read after some bytes
  // is published with them as error_after, for the next take.
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t fill = 0;
    platform::Error error;
    platform::Error error_after;
    // Offsets of the special bytes in bytes, in order, then fill.
    std::unique_ptr<std::uint32_t[]> specials;
    // The line starts not to pass over (list_stops), when tested.
    std::unique_ptr<Stop[]> stops;
    bool tested = false;
    std::atomic<std::uint64_t> number{0};  // the request it holds, plus one; 0 while being read
  };

  ReadAhead(int fd, std::uint64_t offset, std::size_t request, std::uint64_t limit, LineTest test, const void* context,
            std::size_t max_length, const FirstBytes& first, bool far)
      : fd_(fd), offset_(offset), request_(request), limit_(limit), test_(test), test_context_(context),
        test_max_length_(max_length), test_first_(first), ring_(far ? kBuffers : kShortReadAheadBuffers) {
    // Without threads one buffer does: it is read when taken, after the one
    // before was given back.
    const unsigned threads = read_ahead_threads();
    for (std::size_t i = 0; i < (threads == 0 ? 1 : ring_); ++i) {
      Buffer& b = buffers_[i];
      b.bytes = std::make_unique_for_overwrite<char[]>(request);
      b.specials = std::make_unique_for_overwrite<std::uint32_t[]>(request + 1);
      b.stops = std::make_unique_for_overwrite<Stop[]>(request / 2 + 2);
    }
    sleepers_ = std::vector<Sleeper>(threads);
    threads_.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) {
      threads_.emplace_back([this, t] { run(sleepers_[t]); }, [this] { tell_to_end(); });
      if (threads_.back().started()) continue;
      threads_.pop_back();  // no further thread: those started share the requests
      break;
    }
    // No thread wanted (one processor) or none to be had: the caller reads
    // and lists each buffer itself, in the first buffer.
    synchronous_ = threads_.empty();
  }
  ~ReadAhead() { stop(); }

  // Gives back the buffer taken last and waits for the next one.
  const Buffer& next() {
    if (synchronous_) return fill_here();
    given_back_.store(taken_);
    if (taken_ >= room_wanted_.load()) wake_one();
    Buffer& b = buffers_[taken_ % ring_];
    if (b.number.load(std::memory_order_acquire) != taken_ + 1) wait_for(b);
    ++taken_;
    return b;
  }
  // Lets the threads list the stops of the buffers they begin from now on.
  // Returns once no thread tests with the test before: its context may go
  // right after.
  void test_lines(LineTest test, const void* context, std::size_t max_length, const FirstBytes& first) {
    std::unique_lock lock(mutex_);
    test_ = test;
    test_context_ = context;
    test_max_length_ = max_length;
    test_first_ = first;
    tested_.wait(lock, [&] { return testing_ == 0; });
  }
  // Ends the threads (after their reads in progress) and joins them; the
  // buffers stay, so the one the main thread holds is still valid.
  void stop() {
    for (platform::OwnedThread& t : threads_) t.stop();
  }

 private:
  static constexpr std::size_t kBuffers = kReadAheadBuffers;
  static constexpr std::uint64_t kNever = static_cast<std::uint64_t>(-1);
  static constexpr std::chrono::microseconds kSpinFor{100};

  static void pause() {
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
  }

  // Waits for buffer b to be published. Wherever there are readers (each
  // then has a processor of its own, and the main thread another) the main
  // thread first looks again for a while, as a buffer is due within tens
  // of microseconds: going to sleep and being woken takes about as long,
  // and meanwhile the readers would fill the ring and sleep too. On two
  // processors, with one reader, that took the 1 GiB log's whole run to
  // 0.92 to 0.96 of the time it took sleeping at once.
  void wait_for(const Buffer& b) {
    while (b.number.load(std::memory_order_acquire) != taken_ + 1)
      if (!help()) break;
    if (spin_) {
      const auto until = std::chrono::steady_clock::now() + kSpinFor;
      do {
        for (int i = 0; i < 64; ++i) {
          if (b.number.load(std::memory_order_acquire) == taken_ + 1) return;
          pause();
        }
      } while (std::chrono::steady_clock::now() < until);
    }
    std::unique_lock lock(mutex_);
    main_asleep_.store(true);
    filled_.wait(lock, [&] { return b.number.load() == taken_ + 1; });
    main_asleep_.store(false, std::memory_order_relaxed);
  }

  // The main thread, waiting for a buffer, reads and lists the next request
  // that no thread has taken on, if its buffer is free, as a thread would:
  // where the readers are slower than the main thread (one reader on two
  // processors, in the count pass) it would only wait meanwhile. False
  // when there is none to take (the ring full, the data ended, stopping).
  bool help() {
    std::uint64_t n = next_request_.load();
    if (n >= given_back_.load() + ring_) return false;
    if (!next_request_.compare_exchange_strong(n, n + 1)) return true;
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || n > last_) return false;
    }
    // The test is the main thread's own to change: no lock to read it.
    Buffer& b = buffers_[n % ring_];
    fill_and_list(b, n, test_, test_context_, test_max_length_, test_first_);
    if (b.fill == 0 || b.error_after.failed() || b.fill < request_) {
      std::lock_guard lock(mutex_);
      last_ = std::min(last_, n);
    }
    b.number.store(n + 1);
    return true;
  }

  // A reader on a full ring sleeps until half of the ring is free again,
  // so it is woken once per many buffers; and of the readers asleep the
  // main thread wakes one only, the one whose request is the least, and
  // each reader woken wakes the next if that one's buffer is free too. So
  // the main thread makes one wake-up per half ring, outside the mutex,
  // and the readers it would have woken besides find the mutex free.
  //
  // No reader that can go on is left asleep. Of the sleepers not yet
  // woken, room_wanted_ holds the least given_back_ one waits for (its
  // request less half the ring), set under the mutex whenever they change.
  // A reader going to sleep stores it before it looks at given_back_, and
  // the main thread stores given_back_ before it looks at room_wanted_, so
  // of the two at least one sees the other: a sleeper whose wait is over
  // either does not sleep or the main thread sees room_wanted_ reached and
  // wakes the least sleeper. Each reader woken then wakes the least
  // sleeper left if that one's buffer is free; if it is not, no later
  // one's is (their requests are greater), and room_wanted_ is theirs
  // again for the main thread. A sleeper whose wait is over has its buffer
  // free, so the chain reaches every such sleeper in order of requests;
  // given_back_ only grows, so a buffer found free stays free. The main
  // thread waits only for the buffer of request given_back_, whose wait,
  // half a ring before, is over: its reader is awake or woken in turn.
  struct Sleeper {
    std::condition_variable woken_up;
    std::uint64_t request = kNever;  // the request it holds while asleep, under mutex_
    bool woken = false;              // told to wake, under mutex_
  };

  // The given_back_ that a reader asleep with request n waits for: half
  // the ring free (n is at least ring_ there).
  std::uint64_t room_after(std::uint64_t n) const { return n - ring_ / 2; }
  // The sleeper not yet woken with the least request, or nullptr; under
  // mutex_.
  Sleeper* least_sleeper() {
    Sleeper* least = nullptr;
    for (Sleeper& s : sleepers_)
      if (!s.woken && s.request != kNever && (least == nullptr || s.request < least->request)) least = &s;
    return least;
  }
  // room_wanted_ anew after the sleepers changed; under mutex_.
  void note_room_wanted() {
    const Sleeper* least = least_sleeper();
    room_wanted_.store(least == nullptr ? kNever : room_after(least->request));
  }
  // Marks sleeper s woken; under mutex_. Its condition variable is told
  // after the mutex is released.
  void mark_woken(Sleeper& s) {
    s.woken = true;
    note_room_wanted();
  }

  // The main thread, given_back_ at room_wanted_: wakes the least sleeper,
  // if it still waits.
  void wake_one() {
    Sleeper* s = nullptr;
    {
      std::lock_guard lock(mutex_);
      s = least_sleeper();
      if (s == nullptr || given_back_.load() < room_after(s->request)) return;
      mark_woken(*s);
    }
    s->woken_up.notify_one();
  }

  // Waits while request n would not find its buffer free (see Sleeper).
  // False when told to end meanwhile.
  bool wait_for_room(std::uint64_t n, Sleeper& me) {
    if (n < given_back_.load() + ring_) return true;
    std::unique_lock lock(mutex_);
    me.request = n;
    note_room_wanted();
    if (!stopping_ && given_back_.load() < room_after(n)) me.woken_up.wait(lock, [&] { return stopping_ || me.woken; });
    me.request = kNever;
    me.woken = false;
    note_room_wanted();
    if (stopping_) return false;
    Sleeper* next = least_sleeper();
    if (next == nullptr || next->request >= given_back_.load() + ring_) return true;
    mark_woken(*next);
    lock.unlock();
    next->woken_up.notify_one();
    return true;
  }

  void publish(Buffer& b, std::uint64_t n) {
    b.number.store(n + 1);
    if (main_asleep_.load()) {
      std::lock_guard lock(mutex_);
      filled_.notify_one();
    }
  }

  // Reads request n whole, as far as the data goes.
  void read_request(Buffer& b, std::uint64_t n) {
    const std::uint64_t at = n * request_;
    std::size_t ask = request_;
    if (at >= limit_) ask = 0;
    else if (limit_ - at < ask) ask = static_cast<std::size_t>(limit_ - at);
    std::size_t got = 0;
    platform::Error error;
    while (got < ask) {
      platform::Result<std::size_t> r = platform::read_at(fd_, b.bytes.get() + got, ask - got, offset_ + at + got);
      if (!r.ok()) {
        error = r.error;
        break;
      }
      if (r.value == 0) break;
      got += r.value;
    }
    b.fill = got;
    b.error = got == 0 ? error : platform::Error{};
    b.error_after = got == 0 ? platform::Error{} : error;
  }

  // Reads and lists the next request on the caller's thread, into the one
  // buffer, as a thread would.
  const Buffer& fill_here() {
    Buffer& b = buffers_[0];
    fill_and_list(b, taken_, test_, test_context_, test_max_length_, test_first_);
    b.number.store(++taken_, std::memory_order_relaxed);
    return b;
  }

  void fill_and_list(Buffer& b, std::uint64_t n, LineTest test, const void* context, std::size_t max_length,
                     const FirstBytes& first) {
    read_request(b, n);
    list_special_bytes(b.bytes.get(), b.fill, b.specials.get());
    b.tested = test != nullptr;
    if (b.tested) list_stops(b.bytes.get(), b.fill, b.specials.get(), test, context, max_length, first, b.stops.get());
  }

  void run(Sleeper& me) {
    for (;;) {
      const std::uint64_t n = next_request_.fetch_add(1);
      LineTest test = nullptr;
      const void* context = nullptr;
      std::size_t max_length = 0;
      FirstBytes first;
      if (!wait_for_room(n, me)) return;
      {
        std::lock_guard lock(mutex_);
        if (stopping_ || n > last_) return;
        test = test_;
        context = test_context_;
        max_length = test_max_length_;
        first = test_first_;
        if (test != nullptr) ++testing_;
      }
      // Buffer n is neither held nor waiting: the main thread holds at most
      // one of the buffers n - ring_ + 1 ... n - 1.
      Buffer& b = buffers_[n % ring_];
      fill_and_list(b, n, test, context, max_length, first);
      const bool ends = b.fill == 0 || b.error_after.failed() || b.fill < request_;
      if (b.tested) {
        std::lock_guard lock(mutex_);
        if (--testing_ == 0) tested_.notify_all();
      }
      // A short request (the end of the file, or a failure behind its
      // bytes) is the data's last: nothing is read behind it. A file that
      // grows meanwhile is read no further, as where a read found its end.
      if (ends) {
        std::lock_guard lock(mutex_);
        last_ = std::min(last_, n);
      }
      publish(b, n);
      if (ends) return;
    }
  }

  void tell_to_end() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    for (Sleeper& s : sleepers_) s.woken_up.notify_one();
  }

  const int fd_;
  const std::uint64_t offset_;  // where the data starts in the file
  const std::size_t request_;
  const std::uint64_t limit_;   // bytes at most
  std::array<Buffer, kBuffers> buffers_;
  const bool spin_ = read_ahead_threads() > 0;  // a processor for the main thread besides the readers
  bool synchronous_ = false;                    // no threads: the caller reads each buffer as it takes it
  std::uint64_t taken_ = 0;                     // buffers the main thread has taken
  alignas(64) std::atomic<std::uint64_t> next_request_{0};  // the next request a thread takes on
  alignas(64) std::atomic<std::uint64_t> given_back_{0};  // of them, given back (all but the one held)
  std::atomic<std::uint64_t> room_wanted_{kNever};  // the least given_back_ a sleeper not woken waits for
  std::atomic<bool> main_asleep_{false};
  alignas(64) std::mutex mutex_;
  std::condition_variable filled_;  // a buffer was published
  std::condition_variable tested_;  // testing_ came to 0
  std::uint64_t last_ = kNever;     // no request behind this one is read
  LineTest test_ = nullptr;
  const void* test_context_ = nullptr;
  std::size_t test_max_length_ = 0;
  FirstBytes test_first_;
  const std::size_t ring_;  // the buffers in use: kBuffers read far ahead, else kShortReadAheadBuffers
  int testing_ = 0;  // threads listing stops with a test they took
  bool stopping_ = false;
  std::vector<Sleeper> sleepers_;               // one a thread
  std::vector<platform::OwnedThread> threads_;  // last: started when the rest is ready, joined first
};

// Two readers left the name scan's caller waiting for buffers (6 to 9% of
// the main thread's time over the run), three 1 to 2%. Before the caller
// looked again for a buffer instead of sleeping at once, three or four
// made the whole run slower.
// On one processor a reader thread would only take turns with the caller,
// and every buffer handed over between them costs two switches and a
// wake-up: there the caller reads and lists each buffer itself.
unsigned LineReader::read_ahead_threads() {
  constexpr unsigned kMostThreads = 3;
  const unsigned processors = platform::available_processors();
  if (processors <= 1) return 0;
  return std::min(processors, kMostThreads + 1) - 1;
}

LineReader::LineReader(int fd) : LineReader(fd, kRequestSize) {}

LineReader::LineReader(int fd, std::size_t request_size)
    : fd_(fd), capacity_(request_size == 0 ? 1 : request_size) {}

LineReader::~LineReader() = default;

// A regular file is read ahead unless its length says that one request
// takes all of it (a small file, as most work files are, starts no thread).
// A length of 0 promises nothing: the files of /proc have data all the same.
void LineReader::start_reading() {
  started_ = true;
  platform::Result<platform::FileLength> length = platform::length_of(fd_);
  if (length.ok() && length.value.regular) {
    platform::Result<std::uint64_t> at = platform::position_of(fd_);
    const std::uint64_t bytes = length.value.bytes;
    const bool one_request = bytes > 0 && at.ok() && (bytes <= at.value || std::min(bytes - at.value, limit_) <= capacity_);
    if (at.ok() && !one_request) {
      start_ = at.value;
      ahead_ = std::make_unique<ReadAhead>(fd_, start_, capacity_, limit_, test_, test_context_, test_max_length_,
                                           test_first_, far_ahead_);
      return;
    }
  }
  own_ = std::make_unique_for_overwrite<char[]>(capacity_);
  buffer_ = own_.get();
}

void LineReader::set_test(LineTest test, const void* context, std::size_t max_length, const FirstBytes& first) {
  test_ = test;
  test_context_ = context;
  test_max_length_ = max_length;
  test_first_ = first;
  if (ahead_) ahead_->test_lines(test, context, max_length, first);
}

void LineReader::end_data() {
  more_data_ = false;
  if (!ahead_) return;
  ahead_->stop();
  // On Windows a positional read moves the position too: the thread's
  // reads beyond what was taken are undone here, where they have ended.
  platform::move_to(fd_, start_ + read_);
}

bool LineReader::refill() {
  if (!more_data_) return false;
  if (!started_) start_reading();
  platform::Result<std::size_t> got{0, {}};
  if (ahead_ && ahead_ended_) {
    // The buffer taken last was the data's last.
    got = {0, ahead_error_after_};
  } else if (ahead_) {
    const ReadAhead::Buffer& b = ahead_->next();
    buffer_ = b.bytes.get();
    specials_ = b.specials.get();
    specials_start_ = specials_;
    stops_ = b.tested ? b.stops.get() : nullptr;
    got = {b.fill, b.error};
    ahead_ended_ = b.fill < capacity_ || b.error_after.failed();
    ahead_error_after_ = b.error_after;
  } else {
    std::size_t ask = capacity_;
    if (limit_ - read_ < ask) ask = static_cast<std::size_t>(limit_ - read_);
    if (ask != 0) got = platform::read_some(fd_, buffer_, ask);
  }
  if (!got.ok() || got.value == 0) {
    error_ = got.error;
    end_data();
    fill_ = position_ = 0;
    return false;
  }
  fill_ = got.value;
  position_ = 0;
  read_ += got.value;
  if (ahead_ && position_shared_) platform::move_to(fd_, start_ + read_);
  if (observer_ != nullptr) observer_(read_);
  return true;
}

const char* LineReader::search_special(const char* p) { return find_special(p, buffer_ + fill_); }

int LineReader::peek_slow() {
  if (!more_data_) return -1;
  if (position_ == fill_ && !refill()) return -1;
  auto b = static_cast<unsigned char>(buffer_[position_]);
  if (b == kEndOfData) {
    end_data();
    return -1;
  }
  return b;
}

void LineReader::after_line_feed(std::string& line, std::size_t max_length) {
  while (line.size() <= max_length) {
    int b = peek();
    if (b == kLineFeed) {
      line.push_back('\n');
      ++position_;
      continue;
    }
    if (b == kCarriageReturn) {
      line.push_back('\r');
      ++position_;
    } else if (b == kZero) {
      ++position_;
    }
    // End of data, or an ordinary byte that the normal state takes.
    return;
  }
}

bool LineReader::read_line(std::string& line) { return read_line(line, std::string::npos); }

bool LineReader::read_line(std::string& line, std::size_t max_length) {
  line.clear();
  if (peek() < 0) return false;
  for (;;) {
    if (position_ == fill_) {
      if (!refill()) return true;
      if (long_line_hook_ != nullptr) long_line_hook_(long_line_context_);
    }
    const char* begin = buffer_ + position_;
    const char* special = next_special(begin);
    line.append(begin, special);
    position_ += static_cast<std::size_t>(special - begin);
    if (line.size() > max_length) return true;
    if (position_ == fill_) continue;
    auto b = static_cast<unsigned char>(*special);
    if (b == kEndOfData) {
      end_data();
      return true;
    }
    ++position_;
    if (b == kCarriageReturn) {
      if (peek() == kLineFeed) ++position_;
      return true;
    }
    if (b == kLineFeed) {
      line.push_back('\n');
      after_line_feed(line, max_length);
      if (line.size() > max_length) return true;
    }
    // A zero byte is dropped.
  }
}

bool LineReader::read_line_view_slow(std::string_view& line, std::size_t max_length) {
  if (more_data_ && position_ < fill_) {
    const char* begin = buffer_ + position_;
    const char* end = buffer_ + fill_;
    const char* special = next_special(begin);
    auto length = static_cast<std::size_t>(special - begin);
    if (special != end && length <= max_length) {
      auto b = static_cast<unsigned char>(*special);
      // A 1Ah after some bytes ends the line and the data; it stays unread.
      if (b == kEndOfData && length > 0) {
        end_data();
        position_ += length;
        line = std::string_view(begin, length);
        return true;
      }
      // A carriage return whose next byte is in the buffer too.
      if (b == kCarriageReturn && special + 1 < end) {
        position_ += length + 1;
        if (static_cast<unsigned char>(special[1]) == kLineFeed) ++position_;
        line = std::string_view(begin, length);
        return true;
      }
    }
  }
  bool got = read_line(gathered_, max_length);
  line = gathered_;
  return got;
}

}  // namespace services
