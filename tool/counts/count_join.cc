// tool/counts/count_join.cc: the sorts, the join and the results of
// tool/counts/count_join.h.

#include "tool/counts/count_join.h"

#include <algorithm>
#include <vector>

#include "msort/external_sort.h"
#include "msort/line_sink.h"
#include "msort/run_file.h"
#include "services/conversions.h"

namespace tool::counts {
namespace {

using services::Number;
using services::Text;

constexpr std::size_t kLeastBuffer = 64;
constexpr std::size_t kLargestBuffer = 1 << 20;
constexpr std::size_t kLargestFanIn = 64;
// Records handled between two calls of the check.
constexpr unsigned kCheckEvery = 4096;

// The record kinds of the sort by key: a key's count lines come before its
// entries.
constexpr char kCountLine = '\0';
constexpr char kEntry = '\1';
constexpr std::size_t kNumber = 8;
// Whether a count is held exactly, one byte, and the count, a number, where
// it is.
std::size_t held_size(std::string_view record, std::size_t at) { return record[at] != 0 ? 1 + kNumber : 1; }

void put_number(std::string& record, std::uint64_t n) {
  for (int shift = 56; shift >= 0; shift -= 8) record.push_back(static_cast<char>(static_cast<unsigned char>(n >> shift)));
}

std::uint64_t number_at(std::string_view record, std::size_t at) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < kNumber; ++i) n = n << 8 | static_cast<unsigned char>(record[at + i]);
  return n;
}

void put_held(std::string& record, bool exact, std::int64_t count) {
  record.push_back(exact ? '\1' : '\0');
  if (exact) put_number(record, static_cast<std::uint64_t>(count));
}

std::int64_t held_count(std::string_view record, std::size_t at) {
  return record[at] != 0 ? static_cast<std::int64_t>(number_at(record, at + 1)) : 0;
}

// A sort's share of the memory: its chunk, and buffers such that a merge
// of fan_in runs takes at most a quarter of the whole.
msort::SortSettings settings_for(std::size_t memory, std::size_t chunk, const std::string& directory) {
  msort::SortSettings s;
  s.io_buffer_bytes = std::clamp(memory / 128, kLeastBuffer, kLargestBuffer);
  s.chunk_bytes = chunk;
  s.fan_in = std::clamp<std::size_t>(memory / 4 / s.io_buffer_bytes, 2, kLargestFanIn);
  s.threads = 1;
  s.scratch_directory = directory;
  return s;
}

// A run written to a scratch file, with the check called now and then.
class CheckedRun final : public msort::LineSink {
 public:
  CheckedRun(msort::ScratchFile& file, std::size_t buffer, void (*check)()) : writer_(file, buffer), check_(check) {}
  void put(std::string_view line, std::uint64_t count) override {
    if (++handled_ % kCheckEvery == 0) check_();
    writer_.put(line, count);
  }
  std::uint64_t finish() { return writer_.finish().end; }

 private:
  msort::RunWriter writer_;
  void (*check_)();
  unsigned handled_ = 0;
};

}  // namespace

// The pass over the count lines and entries sorted by key.
class CountJoin::Joiner final : public msort::LineSink {
 public:
  Joiner(msort::ExternalSort& by_entry, msort::ExternalSort& by_line, void (*check)())
      : by_entry_(by_entry), by_line_(by_line), check_(check) {}

  void put(std::string_view record, std::uint64_t count) override {
    for (std::uint64_t i = 0; i < count; ++i) take(record);
  }

 private:
  struct Line {
    std::uint64_t number;
    Text after;           // the text after " =" the next entry meets
    bool unreadable;      // a decision cannot read it: the run ends there
    bool exact;           // the count is held exactly:
    std::int64_t count;   // this one, which `after` is the text of
  };

  void take(std::string_view record) {
    if (++handled_ % kCheckEvery == 0) check_();
    std::size_t end = record.find('\0');
    std::string_view key = record.substr(0, end);
    char kind = record[end + 1];
    std::uint64_t number = number_at(record, end + 2);
    if (key != key_) {
      key_.assign(key);
      lines_.clear();
    }
    if (kind == kCountLine) {
      std::size_t held = end + 2 + kNumber;
      lines_.push_back({number, Text(record.substr(held + held_size(record, held))), false, record[held] != 0,
                        held_count(record, held)});
      return;
    }
    for (Line& line : lines_) meet(line, number);
  }

  // The entry meets the count line: the decision's reading of the count
  // and its count less one.
  void meet(Line& line, std::uint64_t entry) {
    if (line.unreadable) return;
    record_.clear();
    put_number(record_, entry);
    put_number(record_, line.number);
    put_held(record_, line.exact, line.count);
    record_ += line.after;
    by_entry_.add(record_);
    if (line.exact) {
      --line.count;
      line.after.clear();
      services::append_own_whole_text(line.after, line.count);
    } else if (!count_down(line)) {
      return;
    }
    record_.clear();
    put_number(record_, line.number);
    put_number(record_, entry);
    record_ += line.after;
    by_line_.add(record_);
  }

  // A count read from its text, counted down as a decision counts it: false
  // where the decision cannot read it.
  static bool count_down(Line& line) {
    double value = 0;
    if (services::parse_number_failure(line.after, value) != 0 || !services::fits_number(value)) {
      line.unreadable = true;
      return false;
    }
    double less_one = static_cast<double>(static_cast<Number>(value)) - 1.0;
    if (!services::fits_number(less_one)) {
      line.unreadable = true;
      return false;
    }
    line.after = services::trim_left(services::number_text(static_cast<Number>(less_one)));
    return true;
  }

  msort::ExternalSort& by_entry_;
  msort::ExternalSort& by_line_;
  void (*check_)();
  unsigned handled_ = 0;
  std::string key_;
  std::vector<Line> lines_;  // the current key's count lines, in file order
  std::string record_;
};

CountJoin::CountJoin(std::size_t memory, std::string scratch_directory, void (*check)())
    : memory_(memory), directory_(std::move(scratch_directory)), check_(check) {
  // While the lines come in, the sort by key has half the memory; while it
  // is merged, the two sorts of the results fill a quarter each.
  by_key_ = std::make_unique<msort::ExternalSort>(settings_for(memory_, memory_ / 2, directory_));
  by_entry_ = std::make_unique<msort::ExternalSort>(settings_for(memory_, memory_ / 4, directory_));
  by_line_ = std::make_unique<msort::ExternalSort>(settings_for(memory_, memory_ / 4, directory_));
}

CountJoin::~CountJoin() = default;

void CountJoin::add_count_line(std::string_view line, std::size_t position, const std::int64_t* exact) {
  std::uint64_t number = line_count_++;
  record_.assign(line.substr(0, position - 1));
  record_ += '\0';
  record_ += kCountLine;
  put_number(record_, number);
  put_held(record_, exact != nullptr, exact ? *exact : 0);
  record_ += line.substr(position + 1);
  by_key_->add(record_);
  // The count line as it stands before any entry of the phase meets it.
  record_.clear();
  put_number(record_, number);
  put_number(record_, 0);
  record_ += line;
  by_line_->add(record_);
}

void CountJoin::add_entry(std::uint64_t entry, std::string_view name) {
  record_.assign(name);
  record_ += '\0';
  record_ += kEntry;
  put_number(record_, entry);
  by_key_->add(record_);
  last_entry_ = entry;
}

void CountJoin::finish() {
  {
    Joiner joiner(*by_entry_, *by_line_, check_);
    by_key_->finish(joiner);
    by_key_.reset();
  }
  std::size_t buffer = settings_for(memory_, 0, directory_).io_buffer_bytes;
  entry_order_ = std::make_unique<msort::ScratchFile>(directory_);
  {
    CheckedRun run(*entry_order_, buffer, check_);
    by_entry_->finish(run);
    entry_order_end_ = run.finish();
    by_entry_.reset();
  }
  line_order_ = std::make_unique<msort::ScratchFile>(directory_);
  {
    CheckedRun run(*line_order_, buffer, check_);
    by_line_->finish(run);
    line_order_end_ = run.finish();
    by_line_.reset();
  }
  visits_ = std::make_unique<msort::RunCursor>(msort::RunExtent{entry_order_.get(), 0, entry_order_end_}, buffer);
}

void CountJoin::load_visit() {
  visit_loaded_ = true;
  if (visits_->done()) return;
  std::string_view record = visits_->line();
  visit_.entry = number_at(record, 0);
  visit_.line = number_at(record, kNumber);
  visit_.exact = record[2 * kNumber] != 0;
  visit_.count = held_count(record, 2 * kNumber);
  visit_.after = record.substr(2 * kNumber + held_size(record, 2 * kNumber));
  visit_count_left_ = visits_->count();
}

const CountJoin::Visit* CountJoin::visit() {
  if (!visit_loaded_) load_visit();
  return visits_->done() ? nullptr : &visit_;
}

void CountJoin::advance() {
  if (!visit_loaded_) load_visit();
  if (visits_->done()) return;
  if (--visit_count_left_ == 0) {
    visits_->next();
    visit_loaded_ = false;
  }
}

void CountJoin::for_each_line(std::uint64_t entry,
                              const std::function<void(std::uint64_t, const Text&, const Text&)>& out) {
  std::size_t buffer = settings_for(memory_, 0, directory_).io_buffer_bytes;
  msort::RunCursor lines(msort::RunExtent{line_order_.get(), 0, line_order_end_}, buffer);
  bool any = false;
  std::uint64_t number = 0;
  Text head, before, after;
  unsigned handled = 0;
  for (; !lines.done(); lines.next()) {
    if (++handled % kCheckEvery == 0) check_();
    std::string_view record = lines.line();
    std::uint64_t met_by = number_at(record, kNumber);
    std::string_view text = record.substr(2 * kNumber);
    if (met_by == 0) {
      if (any) out(number, before, after);
      any = true;
      number = number_at(record, 0);
      before.assign(text);
      after.assign(text);
      head.assign(text.substr(0, text.find(" =") + 2));
      continue;
    }
    if (met_by < entry) before = head + Text(text);
    if (met_by <= entry) after = head + Text(text);
  }
  if (any) out(number, before, after);
}

}  // namespace tool::counts
