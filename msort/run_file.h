// msort/run_file.h: sorted runs kept in a scratch file, written and read back.
//
// A scratch file (platform/temp_files.h) has no name, so it cannot be left
// behind however the process ends. Runs are appended one after the other;
// each is known by its extent. Inside a run, each distinct line is stored
// once with its count: a varint of the length, a varint of the count, then
// the bytes. Equal lines that reach a RunWriter one after the other are
// joined into one entry.
//
// Failures throw SortFailure (msort/sort_failure.h): create_scratch,
// write_scratch (a full medium included), read_scratch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msort/line_sink.h"

namespace msort {

class ScratchFile {
 public:
  explicit ScratchFile(const std::string& directory);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  int descriptor() const { return fd_; }
  // Where the next run begins.
  std::uint64_t end() const { return end_; }
  // Appends bytes at end().
  void append(const char* data, std::size_t size);

 private:
  int fd_;
  std::uint64_t end_ = 0;
};

struct RunExtent {
  const ScratchFile* file;
  std::uint64_t begin;
  std::uint64_t end;
};

// Writes one run at the end of a scratch file. Lines must come in order.
class RunWriter final : public LineSink {
 public:
  RunWriter(ScratchFile& file, std::size_t buffer_size);
  void put(std::string_view line, std::uint64_t count) override;
  // Writes what is waiting; the run is complete.
  RunExtent finish();

 private:
  void encode_pending();
  void flush();

  ScratchFile& file_;
  std::uint64_t begin_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  std::string pending_;
  std::uint64_t pending_count_ = 0;
};

// Reads a run back in order, as a merge source (msort/loser_tree.h).
class RunCursor {
 public:
  RunCursor(const RunExtent& run, std::size_t buffer_size);
  bool done() const { return done_; }
  std::uint64_t key() const { return key_; }
  std::string_view line() const { return line_; }
  std::uint64_t count() const { return count_; }
  void next();

 private:
  bool decode_entry();
  void refill();

  int fd_;
  std::uint64_t file_at_;
  std::uint64_t file_end_;
  std::vector<char> buffer_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  bool done_ = false;
  std::string_view line_;
  std::uint64_t key_ = 0;
  std::uint64_t count_ = 0;
};

}  // namespace msort
