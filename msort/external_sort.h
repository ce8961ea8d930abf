// msort/external_sort.h: sorting more lines than fit in memory.
//
// Lines are gathered in a chunk (msort/line_chunk.h) until it is full (with
// fold_equal_lines, each distinct line once with its count); the
// chunk is then sorted and written as a run to a scratch file
// (msort/run_file.h). With more than one thread there are two chunks of
// half the size: one is sorted and written on a thread of its own while the
// other fills; but where the input's size is known beforehand and its lines
// and records should fit into one chunk of the whole size, a plain sort
// keeps that one chunk, so that nothing goes to a scratch file and the
// lines are sorted at once on every thread (two halves would each spill a
// part of it and merge it back from the file). At the end the runs are merged fan_in at a time with a
// loser tree (msort/loser_tree.h), pass after pass into a fresh scratch file
// until at most fan_in are left, and the last merge goes to the sink. When
// every line fitted into the chunk, no scratch file is made at all.
//
// Memory: the chunks while lines come in; during the merge, one buffer per
// run read and one for the run written. The chunks are given back before the
// merge begins, except that when one run has been written, the last chunk,
// sorted, is merged with it from memory instead of going to a run of its
// own, where the run's and the output's buffers leave room for it within
// the chunks' memory.
//
// add() and finish() are called from one thread; a failure of a spill on
// its own thread is thrown from the add() or finish() that waits for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msort/line_chunk.h"
#include "msort/line_sink.h"
#include "msort/run_file.h"

namespace msort {

struct SortSettings {
  std::size_t chunk_bytes = 0;       // lines and their records in memory at once
  std::size_t io_buffer_bytes = 0;   // per run being read or written
  std::size_t fan_in = 2;            // runs merged at once, at least 2
  unsigned threads = 1;              // for sorting a chunk
  bool fold_equal_lines = false;     // chunks keep equal lines once, counted (msort/line_chunk.h)
  // The input's size where known beforehand (a regular file), else 0.
  // On three threads or more, it decides one chunk or two and, with
  // fold_equal_lines, whether the lines repeat enough to be folded.
  std::uint64_t input_bytes = 0;
  std::string scratch_directory;     // where the scratch files go

  // Sizes that keep the whole sort within about memory_bound bytes; very
  // small bounds are raised to the least working sizes.
  static SortSettings for_memory_bound(std::uint64_t memory_bound, unsigned threads, std::string scratch_directory);
};

struct SortStatistics {
  std::size_t runs_written = 0;   // runs made from chunks
  std::size_t merge_passes = 0;   // passes that merged runs into runs
  std::size_t widest_merge = 0;   // most sources of one merge
};

class ExternalSort {
 public:
  explicit ExternalSort(SortSettings settings);
  ~ExternalSort();
  ExternalSort(const ExternalSort&) = delete;
  ExternalSort& operator=(const ExternalSort&) = delete;

  void add(std::string_view line);
  // The same for lines in turn (faster where the chunks fold equal lines).
  void add(const std::string_view* lines, std::size_t count);
  // Hands every line added, in order, to out. Call once.
  void finish(LineSink& out);

  const SortStatistics& statistics() const { return statistics_; }

 private:
  LineChunk& filling() { return *chunks_[filling_]; }
  void hand_over_full_chunk();
  void wait_for_spill();
  void spill(LineChunk& chunk);
  void write_run(LineChunk& chunk);
  void release_chunks();
  void merge_pass();
  void merge_runs(const std::vector<RunExtent>& runs, LineSink& out);

  SortSettings settings_;
  std::vector<std::unique_ptr<LineChunk>> chunks_;
  std::size_t filling_ = 0;
  std::unique_ptr<ScratchFile> scratch_;
  std::vector<RunExtent> runs_;
  SortStatistics statistics_;
  std::future<void> spill_sorted_;  // ready once the spilling chunk is sorted
  std::future<void> spilling_;      // last member: gone before what the spill uses
};

}  // namespace msort
