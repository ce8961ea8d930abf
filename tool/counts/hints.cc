// tool/counts/hints.cc: the entry names noted by their hashes.

#include "tool/counts/hints.h"

#include "tool/counts/count_table.h"

namespace tool::counts {

void Hints::note_entry_name(std::string_view name) {
  // Reserved whole at the first name: backed by the system only as far as
  // it is filled.
  if (noted_.capacity() == 0) noted_.reserve(kNotedEntries);
  if (noted_.size() < kNotedEntries) noted_.push_back(CountTable::hash(name));
}

}  // namespace tool::counts

