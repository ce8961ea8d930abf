// tool/counts/exact_counts.h: the counts of ten million and more, held
// exactly beside the count lines, which every store decides with.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "services/text.h"

namespace tool::counts {

// The counts of ten million and more, held exactly beside the count lines:
// their texts are rounded to seven digits ("1.234568E+07"), which read back
// as another count, and a Number could not count them down one by one. A
// count is held by the name it counts, and stands for the one count line
// whose key is that name and whose text after " =" is the count's own
// text (services::whole_number_text), as the name count and every decision
// write it; any other line, one that another name's " =" split (its text
// after " =" holds a " =" of its own) or one whose text was written by
// someone else, is read from its text. At most one count per ten million
// entries of the log.
class ExactCounts {
 public:
  void hold(std::string_view name, std::int64_t count);
  bool empty() const { return held_.empty(); }
  // The count of the count line of key `key` whose text after " =" is
  // `after`, if one is held for it.
  bool find(std::string_view key, std::string_view after, std::int64_t& count) const;

 private:
  struct Held {
    services::Text name;
    std::int64_t count;
    services::Text text;  // the count's own text
  };
  std::vector<Held> held_;
};

}  // namespace tool::counts
