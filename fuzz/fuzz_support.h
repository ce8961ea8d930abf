// fuzz/fuzz_support.h: what the fuzz targets share: the ending's exit seam,
// a check that stops the fuzzer when a property does not hold, and an
// in-memory file that a target fills with its input or lets a route write.
//
// A failing service ends the run through fatal_error; here the exit handler
// throws instead, so an input that the tool would report (code 6, 13, ...)
// comes back as its code and the next input starts a fresh run. Reports
// would go to standard output, which is sent to the null device once.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "services/ending.h"

namespace fuzz {

// The code the run ended with while piece ran; nullopt when it returned.
template <class Piece>
std::optional<services::Code> ending_code_of(Piece&& piece) {
  static const bool prepared = [] {
    std::fflush(stdout);
    (void)std::freopen("/dev/null", "w", stdout);
    return true;
  }();
  (void)prepared;
  services::RunOutcome outcome = services::run_protected(std::forward<Piece>(piece));
  if (!outcome.ended) return std::nullopt;
  return outcome.code;
}

// Stops with a message when a property the target checks does not hold.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

// One memory-backed file for the whole fuzzing run (memfd), so that every
// input costs no file system work: set() makes it hold exactly the given
// bytes with the offset at the start, contents() reads it all back.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("fuzz", 0)) { require(fd_ >= 0, "memfd_create"); }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd() const { return fd_; }

  void set(std::string_view bytes) {
    require(::ftruncate(fd_, 0) == 0, "ftruncate");
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      require(n > 0, "pwrite");
      done += static_cast<std::size_t>(n);
    }
    rewind();
  }

  void rewind() { require(::lseek(fd_, 0, SEEK_SET) == 0, "lseek"); }

  std::string contents() const {
    std::string all;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::pread(fd_, buffer, sizeof buffer, static_cast<off_t>(all.size()));
      require(n >= 0, "pread");
      if (n == 0) return all;
      all.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
};

}  // namespace fuzz
