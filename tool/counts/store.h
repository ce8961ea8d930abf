// tool/counts/store.h: what a count store is to the door that chooses it
// (tool/counts/count_store.h), and what the stores ask of the phase that
// uses them: the decision on each count line of an entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/numbers.h"
#include "services/text.h"

namespace tool::counts {

// The decisions, made by the phase (tool/log_shrink.h): a store finds an
// entry's count lines and has each one decided here.
class Decider {
 public:
  // The decision for the entry whose marker line is `marker` against one
  // of its count lines, whose " =" stands at `position`: shown, the entry
  // kept or dropped. Returns the count less one, which the count line is
  // rewritten with.
  virtual services::Number decide(std::string_view marker, const services::Text& count_line, int position) = 0;
  // The same decision for a count line whose text after " =" is the plain
  // digits of `count` (CountTable::plain_count): the same output, checks
  // and result, without the line's text.
  virtual services::Number decide(std::string_view marker, services::Number count) = 0;
  // The same decision for a count held exactly (ExactCounts): the count
  // shown and compared as the whole number it is. Returns the count less
  // one.
  virtual std::int64_t decide_exact(std::string_view marker, std::int64_t count) = 0;

 protected:
  ~Decider() = default;
};

// An entry of the log as the shrink meets it: its number (from 1), its
// marker line and its name.
struct LogEntry {
  long number;
  std::string_view marker;
  const services::Text& name;
};

// What a store did with an entry.
enum class Taken {
  yes,             // its count lines decided and kept changed
  and_handed_on,   // the same, but a later entry needs the next store
  no,              // nothing: this entry and every later one need the next store
};

class Store {
 public:
  virtual ~Store() = default;
  // Finds the entry's count lines, has each decided, and keeps them changed.
  virtual Taken visit(Decider& decider, const LogEntry& entry) = 0;
  // The entry whose name is `name`, the log's entry number `entry` (from
  // 0), comes next: what its lookup will need is asked for ahead. Changes
  // nothing; visit works the same without it.
  virtual void look_ahead(const services::Text& /*name*/, long /*entry*/) {}
  // "KRENVATO.TMP" and "KRENVATO.ANZ" as the file store would have left
  // them at this point, where the store holds them elsewhere.
  virtual void write_work_files() {}
};

}  // namespace tool::counts
