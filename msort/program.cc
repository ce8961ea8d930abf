// msort/program.cc: options, input, sort, output and reports of the sort
// command.

#include "msort/program.h"

#include <array>
#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "msort/diagnostics.h"
#include "msort/external_sort.h"
#include "msort/options.h"
#include "msort/output_stream.h"
#include "msort/sort_failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/temp_files.h"
#include "services/line_reader.h"
#include "services/terminal_text.h"

namespace msort {
namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// Code page 437 bytes, or the locale's glyphs when standard error is a
// terminal; nothing more can be done when even the report cannot be written.
void report(const std::string& bytes) { services::terminal_text::write(kStandardError, bytes); }

// Each line goes into the sort straight from the reader's buffer: the plain
// ones (ended by CR LF in the buffer) in batches, whose views stay valid
// until the reader is called again, any other on its own.
void read_all_lines(ExternalSort& sort) {
  services::LineReader reader(kStandardInput);
  constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
  std::array<std::string_view, 256> batch;
  std::size_t gathered = 0;
  auto gather = [&](std::string_view line) {
    batch[gathered++] = line;
    if (gathered == batch.size()) {
      sort.add(batch.data(), gathered);
      gathered = 0;
    }
    return true;
  };
  std::string_view line;
  for (;;) {
    reader.pass_plain_lines(gather, kNoLimit);
    sort.add(batch.data(), gathered);
    gathered = 0;
    if (!reader.read_line_view(line, kNoLimit)) break;
    sort.add(line);
  }
  if (reader.error().failed()) throw SortFailure{Step::read_input, reader.error()};
}

// The bytes from the position of standard input to its end where it is a
// regular file; 0 where that cannot be known (a pipe, a terminal).
std::uint64_t bytes_left_in_standard_input() {
  const platform::Result<platform::FileLength> length = platform::length_of(kStandardInput);
  if (!length.ok() || !length.value.regular) return 0;
  const platform::Result<std::uint64_t> position = platform::position_of(kStandardInput);
  if (!position.ok() || position.value > length.value.bytes) return 0;
  return length.value.bytes - position.value;
}

void sort_standard_input(const Options& options) {
  SortSettings settings = SortSettings::for_memory_bound(
      options.memory_bound, threads_to_use(options, platform::available_processors()), platform::temp_directory());
  // A name list names most entries' names many times over: keeping each
  // name once with its count saves most of the memory and of the sort. The
  // fold's lookups are the reading thread's work; with more threads,
  // sorting every line of plain chunks on all of them was quicker unless
  // the lines repeat many times over (a quarter of the benchmark log's
  // list, 250 000 lines of 92 000 names: 1.2 to 1.4 times as long folded
  // on four to fifteen processors; the whole list, a million lines, as
  // quick and never slowed by the first touch of fifty megabytes), which
  // the chunk tells from the lines so far where the input's size is known.
  settings.input_bytes = bytes_left_in_standard_input();
  settings.fold_equal_lines = settings.threads <= 2 || settings.input_bytes != 0;
  ExternalSort sort(settings);
  read_all_lines(sort);
  OutputStream out(kStandardOutput, settings.io_buffer_bytes);
  sort.finish(out);
  out.flush();
}

}  // namespace

namespace {

int parse_and_sort(const std::vector<std::string>& args) {
  ParsedOptions parsed = parse_options(args);
  if (!parsed.options) {
    report(usage_report(parsed.offending));
    return kExitUsage;
  }
  platform::ignore_write_signals();
  sort_standard_input(*parsed.options);
  return kExitDone;
}

// A report that cannot be put together or written changes nothing of the
// outcome: the status says the sort failed.
void report_if_possible(std::string (*make)()) {
  try {
    report(make());
  } catch (...) {
  }
}

}  // namespace

int ended_by_exception() {
  try {
    throw;
  } catch (const SortFailure& failure) {
    try {
      report(failure_report(failure));
    } catch (...) {
      report_if_possible(no_memory_report);
    }
  } catch (const std::bad_alloc&) {
    report_if_possible(no_memory_report);
  } catch (const std::system_error& e) {
    const bool resources = e.code() == std::errc::resource_unavailable_try_again ||
                           e.code() == std::errc::not_enough_memory;
    report_if_possible(resources ? no_memory_report : internal_failure_report);
  } catch (...) {
    report_if_possible(internal_failure_report);
  }
  return kExitFailed;
}

int run_program(const std::vector<std::string>& args) {
  try {
    return parse_and_sort(args);
  } catch (...) {
    return ended_by_exception();
  }
}

}  // namespace msort
