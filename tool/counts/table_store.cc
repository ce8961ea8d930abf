// tool/counts/table_store.cc: the table store's first pass, its lookups
// and its work files.

#include "tool/counts/table_store.h"

#include <algorithm>
#include <cstring>

#include "services/console/console.h"
#include "services/conversions.h"
#include "tool/counts/count_lines.h"
#include "tool/counts/file_store.h"
#include "tool/formats.h"

namespace tool::counts {

using services::Number;
using services::Text;
using services::console::statement_check;

// Once for every count line an entry meets.
inline void TableStore::change(CountTable::Entry entry, Number less_one) {
  changed_.emplace_back(entry, table_.state(entry));
  table_.set_count(entry, less_one);
}

Taken TableStore::visit(Decider& decider, const LogEntry& entry) {
  if (entries_ == 0) return first_visit(decider, entry);
  later_visit(decider, entry);
  return Taken::yes;
}

Taken TableStore::first_visit(Decider& decider, const LogEntry& entry) {
  close_pass_files();
  open_pass_files();
  entries_ = 1;
  table_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(hints_.count_lines(), CountTable::kNone)), budget_);
  hashed_count_ = 0;
  peek_at_ = 0;
  peek_stalled_ = UINT64_MAX;
  do {
    // The slots of the lines a few ahead are asked for, from the bytes the
    // count file's reader holds, so that a line's slot is at hand when the
    // line is added.
    services::BufferedBytes next = services::buffered_bytes(kCounts);
    hash_lines_ahead(next);
    // Each line is looked at in place; only the line of a decision and
    // the one the table could not hold become texts of their own.
    std::string_view line = services::read_line_view(kCounts);
    int position = formats::count_separator_position(line);
    // Taking a line into the table stands for the file store's writing
    // it to the updated counts, which the ending's work files show.
    statement_check();
    if (position > 0) {
      CountTable::Line index =
          table_.add(line, static_cast<std::size_t>(position), key_hash(next, line, position), budget_);
      if (index == CountTable::kNone) {
        line_.assign(line);
        spill();
        FileStore rest(true, exact_);
        rest.take_line(decider, entry, line_, position);
        rest.finish_pass(decider, entry);
        return Taken::and_handed_on;
      }
      std::int64_t count = 0;
      bool exact = !exact_.empty() && hold_if_exact(line, position, count);
      if (key_equals(line, position, entry.name)) {
        in_pass_ = table_.last_added();
        if (exact) {
          change_exact(in_pass_, entry.name, decider.decide_exact(entry.marker, count));
        } else {
          line_.assign(line);
          change(in_pass_, decider.decide(entry.marker, line_, position));
        }
        in_pass_ = kNoPass;
      }
    }
  } while (services::at_end(kCounts) != services::kAtEnd);
  services::close_file(kCounts);
  return Taken::yes;
}

// The lines after the read position, while the reader's buffer holds them
// whole with their CR, up to kLinesAhead ahead: each key hashed and its
// slot asked for. `next` is what the buffer holds from the read position
// on. A hint only: a line's hash is taken from here only where the line
// read is that line's very bytes (key_hash).
void TableStore::hash_lines_ahead(const services::BufferedBytes& next) {
  while (hashed_count_ != 0 && hashed_[hashed_first_].offset < next.offset) {
    hashed_first_ = (hashed_first_ + 1) % kHashedAhead;
    --hashed_count_;
  }
  std::uint64_t end = next.offset + next.bytes.size();
  if (next.bytes.empty() || end == peek_stalled_) return;
  if (peek_at_ < next.offset) peek_at_ = next.offset;
  const char* stop = next.bytes.data() + next.bytes.size();
  while (hashed_count_ <= static_cast<std::size_t>(kLinesAhead)) {
    const char* p = next.bytes.data() + (peek_at_ - next.offset);
    const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
    if (cr == nullptr || static_cast<const char*>(cr) + 1 == stop) {
      peek_stalled_ = end;  // the rest of this line is in the next buffer
      return;
    }
    std::string_view line(p, static_cast<std::size_t>(static_cast<const char*>(cr) - p));
    HashedAhead& h = hashed_[(hashed_first_ + hashed_count_++) % kHashedAhead];
    h = {peek_at_, kNoKey, 0};
    int position = formats::count_separator_position(line);
    if (position > 0) {
      h.key_size = static_cast<std::uint32_t>(position - 1);
      h.hash = CountTable::hash(line.substr(0, h.key_size));
      table_.prefetch(h.hash);
    }
    peek_at_ += line.size() + (line.data()[line.size() + 1] == '\n' ? 2 : 1);
  }
}

// The hash of the key of `line`, read from the position where the buffer
// held `next`: the one made ahead where the line lies in place there, so
// that its key is the very bytes hashed ahead, else made now.
std::uint32_t TableStore::key_hash(const services::BufferedBytes& next, std::string_view line, int position) const {
  auto key_size = static_cast<std::uint32_t>(position - 1);
  if (hashed_count_ != 0) {
    const HashedAhead& h = hashed_[hashed_first_];
    if (h.offset == next.offset && h.key_size == key_size && line.data() == next.bytes.data()) return h.hash;
  }
  return CountTable::hash(line.substr(0, key_size));
}

void TableStore::look_ahead(const Text& name, long entry) {
  const std::vector<std::uint32_t>& noted = hints_.noted();
  auto at = static_cast<std::size_t>(entry);
  ahead_ = CountTable::hash(name);
  ahead_name_ = name.data();
  ahead_size_ = name.size();
  if (at + 2 < noted.size()) table_.prefetch(noted[at + 2]);
  if (at + 1 < noted.size()) table_.prefetch_line(noted[at + 1]);
  if (at >= noted.size()) table_.prefetch(ahead_);
}

void TableStore::later_visit(Decider& decider, const LogEntry& entry) {
  statement_check();  // the entry counted, the changes of the last one dropped
  const Text& name = entry.name;
  ++entries_;
  changed_.clear();
  held_changed_.clear();
  if (entries_ == 2) reserve_counts_file();
  bool ahead = ahead_name_ == name.data() && ahead_size_ == name.size();
  ahead_name_ = nullptr;
  table_.entries_with_key(name, ahead ? ahead_ : CountTable::hash(name), chain_);
  for (CountTable::Entry line : chain_) {
    in_pass_ = line;
    std::int64_t exact = 0;
    if (!held_.empty() && held_count(line, exact)) {
      change_exact(line, name, decider.decide_exact(entry.marker, exact));
      continue;
    }
    // A count held as plain digits is decided on as the number it is; any
    // other count line is read from its text.
    Number count = 0;
    if (table_.plain_count(line, count)) {
      change(line, decider.decide(entry.marker, count));
      continue;
    }
    table_.text(line, line_);
    change(line, decider.decide(entry.marker, line_, static_cast<int>(name.size()) + 1));
  }
  in_pass_ = kNoPass;
}

void TableStore::write_work_files() {
  services::console::Step whole;  // no break between the lines of the files
  if (written_ || entries_ == 0) return;
  written_ = true;
  write_lines(kUpdatedCounts, formats::kSortedListUpper, in_pass_);
  if (entries_ < 2) return;  // the count file is still the count phase's
  for (const auto& [entry, state] : changed_) table_.restore(entry, state);
  for (const auto& [at, count] : held_changed_) held_of(at) = count;
  write_lines(kCounts, formats::kCountFileUpper, kNoPass);
}

// A count held exactly: the table's lines hold it beside their entries
// (held_), the text rebuilt from it where a file needs the line.
// Whether the line just added is one whose count is held; it is then
// held for its entry too.
bool TableStore::hold_if_exact(std::string_view line, int position, std::int64_t& count) {
  std::string_view key = line.substr(0, static_cast<std::size_t>(position - 1));
  if (!exact_.find(key, after_separator(line, position), count)) return false;
  held_.emplace_back(table_.last_added().at, count);
  return true;
}

std::int64_t& TableStore::held_of(std::uint32_t at) {
  return std::find_if(held_.begin(), held_.end(), [at](const auto& h) { return h.first == at; })->second;
}

bool TableStore::held_count(CountTable::Entry entry, std::int64_t& count) const {
  for (const auto& [at, held] : held_)
    if (at == entry.at) {
      count = held;
      return true;
    }
  return false;
}

void TableStore::change_exact(CountTable::Entry entry, std::string_view name, std::int64_t less_one) {
  std::int64_t& held = held_of(entry.at);
  held_changed_.emplace_back(entry.at, held);
  held = less_one;
  exact_.hold(name, less_one);
}

// The entry's line at `out`, as CountTable::put_text writes it.
char* TableStore::put_line(CountTable::Entry e, char* out) const {
  std::int64_t count = 0;
  if (held_.empty() || !held_count(e, count)) return table_.put_text(e, out);
  std::string_view key = table_.key(e);
  out = std::copy(key.begin(), key.end(), out);
  out = std::copy(formats::kCountSeparator.begin(), formats::kCountSeparator.end(), out);
  return services::put_own_whole_text(count, out);
}

// Hands the first pass over to the file store: the lines passed so far
// go to the updated counts, and the table is dropped.
void TableStore::spill() {
  services::console::Step spill;
  write_entries(kUpdatedCounts, table_.first(), kNoPass);
  table_.clear();
  changed_ = {};
  held_ = {};
  held_changed_ = {};
  entries_ = 0;
}

// The lines before the entry `stop` (all of them for kNoPass).
void TableStore::write_lines(int number, const Text& name, CountTable::Entry stop) {
  services::close_file(number);
  services::open_output(number, name);
  write_entries(number, table_.first(), stop);
  services::close_file(number);
}

// The lines of the entries from `from` to before `stop`, each with its
// line end as write_line ends it, handed to the file a batch of lines at
// a time: the same bytes in the same blocks, so a full medium is met at
// the same block. Only inside a Step, where no check falls between two
// lines.
void TableStore::write_entries(int number, CountTable::Entry from, CountTable::Entry stop) {
  if (batch_.empty()) batch_.resize(kBatchBytes + CountTable::kLongestText + formats::kLineEnd.size());
  char* start = batch_.data();
  char* at = start;
  for (CountTable::Entry e = from; e != kNoPass && e != stop; e = table_.next(e)) {
    at = put_line(e, at);
    at = std::copy(formats::kLineEnd.begin(), formats::kLineEnd.end(), at);
    if (static_cast<std::size_t>(at - start) >= kBatchBytes) {
      services::write_text(number, std::string_view(start, static_cast<std::size_t>(at - start)));
      at = start;
    }
  }
  if (at != start) services::write_text(number, std::string_view(start, static_cast<std::size_t>(at - start)));
}

}  // namespace tool::counts
