// tool/counts/count_lines.cc: the count lines rewritten, the pass's files.

#include "tool/counts/count_lines.h"

#include "services/conversions.h"
#include "services/text_files.h"

namespace tool::counts {

using services::Number;
using services::Text;

Text rewritten(const Text& count_line, int position, Number less_one) {
  return services::concat(services::left_part(count_line, static_cast<Number>(position + 1)),
                          services::trim_left(services::number_text(less_one)));
}

Text rewritten_exact(const Text& count_line, int position, std::int64_t less_one) {
  return services::concat(services::left_part(count_line, static_cast<Number>(position + 1)),
                          services::trim_left(services::whole_number_text(less_one)));
}

void close_pass_files() {
  services::close_file(kCounts);
  services::close_file(kUpdatedCounts);
}

void open_pass_files() {
  services::open_input(kCounts, formats::kCountFileUpper);
  services::open_output(kUpdatedCounts, formats::kSortedListUpper);
}

void reserve_counts_file() { services::open_output(kCounts, formats::kCountFileUpper); }

}  // namespace tool::counts
