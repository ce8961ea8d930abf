// msort/external_sort.cc: chunks, runs and merge passes of
// msort/external_sort.h.

#include "msort/external_sort.h"

#include <algorithm>
#include <future>
#include <limits>
#include <system_error>
#include <utility>

#include "msort/line_order.h"
#include "msort/loser_tree.h"

namespace msort {
namespace {

constexpr std::size_t kLeastChunk = 4 << 10;
constexpr std::size_t kLeastBuffer = 4 << 10;
constexpr std::size_t kLargestBuffer = 1 << 20;
// More runs at once make each comparison deeper and each buffer smaller.
constexpr std::size_t kLargestFanIn = 64;

// The largest chunk there is (msort/line_chunk.h).
constexpr std::size_t kLargestChunk = std::numeric_limits<std::uint32_t>::max();

// Whether an input of input_bytes (0: not known) should fit into a chunk
// of chunk_bytes with its records: a line of the tool's name list is some
// thirty bytes, its record sixteen, so the input and half of it again.
bool fits_one_chunk(std::uint64_t input_bytes, std::size_t chunk_bytes) {
  return input_bytes != 0 && input_bytes <= chunk_bytes && input_bytes + input_bytes / 2 <= chunk_bytes;
}

// Splits runs into groups of at most fan_in, as equal in size as can be.
std::vector<std::vector<RunExtent>> balanced_groups(const std::vector<RunExtent>& runs, std::size_t fan_in) {
  const std::size_t groups = (runs.size() + fan_in - 1) / fan_in;
  std::vector<std::vector<RunExtent>> result(groups);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t first = runs.size() * g / groups;
    const std::size_t last = runs.size() * (g + 1) / groups;
    result[g].assign(runs.begin() + static_cast<std::ptrdiff_t>(first), runs.begin() + static_cast<std::ptrdiff_t>(last));
  }
  return result;
}

void drain(ChunkCursor lines, LineSink& out) {
  for (; !lines.done(); lines.next()) out.put(lines.line(), lines.count());
}

// The lines of one run and of a sorted chunk still in memory, in order.
void merge_run_with_chunk(RunCursor run, ChunkCursor lines, LineSink& out) {
  std::uint64_t key = lines.done() ? 0 : prefix_key(lines.line());
  while (!run.done() && !lines.done()) {
    if (compare_keyed(key, lines.line(), run.key(), run.line()) < 0) {
      out.put(lines.line(), lines.count());
      lines.next();
      if (!lines.done()) key = prefix_key(lines.line());
    } else {
      out.put(run.line(), run.count());
      run.next();
    }
  }
  for (; !run.done(); run.next()) out.put(run.line(), run.count());
  drain(lines, out);
}

}  // namespace

SortSettings SortSettings::for_memory_bound(std::uint64_t memory_bound, unsigned threads,
                                            std::string scratch_directory) {
  SortSettings s;
  const auto bound = static_cast<std::size_t>(std::min<std::uint64_t>(memory_bound, SIZE_MAX / 2));
  s.io_buffer_bytes = std::clamp(bound / 64, kLeastBuffer, kLargestBuffer);
  // While lines come in, the buffer of the run being written (or, at the
  // end, of the output) is the only other large block.
  s.chunk_bytes = std::max(bound > s.io_buffer_bytes ? bound - s.io_buffer_bytes : 0, kLeastChunk);
  // While merging: fan_in buffers read, one written.
  const std::size_t buffers = bound / s.io_buffer_bytes;
  s.fan_in = std::clamp<std::size_t>(buffers > 1 ? buffers - 1 : 0, 2, kLargestFanIn);
  s.threads = std::max(threads, 1u);
  s.scratch_directory = std::move(scratch_directory);
  return s;
}

ExternalSort::ExternalSort(SortSettings settings) : settings_(std::move(settings)) {
  settings_.fan_in = std::max<std::size_t>(settings_.fan_in, 2);
  settings_.threads = std::max(settings_.threads, 1u);
  // With threads to spare, one chunk is sorted and written while the other
  // fills; each then has half the room. On three threads or more, an
  // input of known size keeps one chunk of the whole room where it should
  // fit, and is folded only where it repeats its lines many times over
  // (msort/line_chunk.h). On two, a folding chunk judges the fold by its
  // capacity and keeps its half whatever the input.
  const std::uint64_t judged_by = settings_.threads > 2 ? settings_.input_bytes : 0;
  const bool one_chunk =
      settings_.threads == 1 || ((!settings_.fold_equal_lines || judged_by != 0) &&
                                 fits_one_chunk(settings_.input_bytes, std::min<std::size_t>(
                                                                           settings_.chunk_bytes, kLargestChunk)));
  const std::size_t chunks = one_chunk ? 1 : 2;
  for (std::size_t i = 0; i < chunks; ++i)
    chunks_.push_back(
        std::make_unique<LineChunk>(settings_.chunk_bytes / chunks, settings_.fold_equal_lines, judged_by));
}

ExternalSort::~ExternalSort() {
  // A spill still running uses the chunks and the scratch file.
  if (spilling_.valid()) spilling_.wait();
}

void ExternalSort::add(std::string_view line) {
  if (filling().add(line)) return;
  hand_over_full_chunk();
  filling().add(line);
}

void ExternalSort::add(const std::string_view* lines, std::size_t count) {
  for (std::size_t taken = 0; taken < count;) {
    taken += filling().add(lines + taken, count - taken);
    if (taken < count) {
      hand_over_full_chunk();
      filling().add(lines[taken++]);
    }
  }
}

void ExternalSort::hand_over_full_chunk() {
  if (chunks_.size() == 1) {
    spill(*chunks_[0]);
    return;
  }
  wait_for_spill();  // the other chunk is empty again afterwards
  LineChunk& full = filling();
  filling_ = 1 - filling_;
  std::promise<void> sorted;
  spill_sorted_ = sorted.get_future();
  try {
    spilling_ = std::async(std::launch::async, [this, &full, sorted = std::move(sorted)]() mutable {
      full.sort(settings_.threads);
      sorted.set_value();
      write_run(full);
    });
  } catch (const std::system_error&) {
    spill(full);  // no thread to be had: spill here
  }
}

void ExternalSort::wait_for_spill() {
  if (spilling_.valid()) spilling_.get();  // a failure of the spill is thrown here
}

void ExternalSort::spill(LineChunk& chunk) {
  chunk.sort(settings_.threads);
  write_run(chunk);
}

void ExternalSort::write_run(LineChunk& chunk) {
  if (!scratch_) scratch_ = std::make_unique<ScratchFile>(settings_.scratch_directory);
  RunWriter writer(*scratch_, settings_.io_buffer_bytes);
  drain(chunk.cursor(), writer);
  runs_.push_back(writer.finish());
  ++statistics_.runs_written;
  chunk.clear();
}

void ExternalSort::release_chunks() {
  for (auto& chunk : chunks_) chunk->release();
}

void ExternalSort::finish(LineSink& out) {
  // The last chunk is sorted once the other one is, while that one's run
  // is still being written: never more than the threads of one sort.
  LineChunk& last = filling();
  if (spill_sorted_.valid()) spill_sorted_.wait();  // a failure is thrown below
  last.sort(settings_.threads);
  wait_for_spill();
  if (runs_.empty()) {
    drain(last.cursor(), out);
    release_chunks();
    return;
  }
  // Beside a single run, the last chunk is merged with it from memory
  // where the two buffers leave room for it within the chunks' memory.
  for (auto& chunk : chunks_)
    if (chunk.get() != &last) chunk->release();
  const std::size_t beside_run = 2 * settings_.io_buffer_bytes + last.memory();
  if (runs_.size() == 1 && !last.empty() && beside_run <= settings_.chunk_bytes + settings_.io_buffer_bytes) {
    statistics_.widest_merge = std::max<std::size_t>(statistics_.widest_merge, 2);
    merge_run_with_chunk(RunCursor(runs_.front(), settings_.io_buffer_bytes), last.cursor(), out);
  } else {
    if (!last.empty()) write_run(last);
    release_chunks();
    while (runs_.size() > settings_.fan_in) merge_pass();
    merge_runs(runs_, out);
  }
  release_chunks();
  runs_.clear();
  scratch_.reset();
}

void ExternalSort::merge_pass() {
  auto target = std::make_unique<ScratchFile>(settings_.scratch_directory);
  std::vector<RunExtent> merged;
  for (const std::vector<RunExtent>& group : balanced_groups(runs_, settings_.fan_in)) {
    RunWriter writer(*target, settings_.io_buffer_bytes);
    merge_runs(group, writer);
    merged.push_back(writer.finish());
  }
  // The runs just read lie only in the old file, which goes now.
  runs_ = std::move(merged);
  scratch_ = std::move(target);
  ++statistics_.merge_passes;
}

void ExternalSort::merge_runs(const std::vector<RunExtent>& runs, LineSink& out) {
  std::vector<RunCursor> sources;
  sources.reserve(runs.size());
  for (const RunExtent& run : runs) sources.emplace_back(run, settings_.io_buffer_bytes);
  statistics_.widest_merge = std::max(statistics_.widest_merge, sources.size());
  LoserTree<RunCursor>(sources).drain_into(out);
}

}  // namespace msort
