// tool/counts/exact_counts.cc: the counts held exactly, by name.

#include "tool/counts/exact_counts.h"

#include <algorithm>

#include "services/conversions.h"

namespace tool::counts {

// Replaces the count held for the name or appends a new entry, so a name is held at most once. The
// text is rebuilt together with the count, because find matches on both name and text.
void ExactCounts::hold(std::string_view name, std::int64_t count) {
  auto held = std::find_if(held_.begin(), held_.end(), [name](const Held& h) { return h.name == name; });
  if (held == held_.end()) held = held_.insert(held_.end(), Held{services::Text(name), 0, services::Text()});
  held->count = count;
  held->text.clear();
  services::append_own_whole_text(held->text, count);
}

// Leaves `count` untouched when it returns false.
bool ExactCounts::find(std::string_view key, std::string_view after, std::int64_t& count) const {
  for (const Held& h : held_)
    if (h.name == key && h.text == after) {
      count = h.count;
      return true;
    }
  return false;
}

}  // namespace tool::counts
