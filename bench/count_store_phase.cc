// bench/count_store_phase.cc: the count table's share of the log shrink
// alone, on the count file "KRENVATO.ANZ" in the current directory: the
// first entry's pass, which reads the count file into the table, a second
// entry's lookup, and the two work files written from the table, each
// timed over several rounds with a fresh store; the medians go to standard
// error. The decisions go to standard output, the kept entries to
// "KRENVATO.LOG". With LINES the store is told the count file's lines
// ahead, as the count phase tells it.
//
//   count_store_phase NAME1 NAME2 [LINES] > /dev/null

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/console/console.h"
#include "services/ending.h"
#include "services/text_files.h"
#include "tool/counts/count_store.h"
#include "tool/formats.h"
#include "tool/log_shrink.h"

namespace {

double median(std::vector<double> times) {
  std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: count_store_phase NAME1 NAME2 [LINES]\n");
    return 2;
  }
  const services::Text names[2] = {argv[1], argv[2]};
  const std::uint64_t lines = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
  services::console::start();
  return services::run_protected([&] {
           using Clock = std::chrono::steady_clock;
           std::vector<double> first, second, files;
           for (int round = 0; round < 15; ++round) {
             services::open_output(tool::formats::kShrunkenLogFile, tool::formats::kOutputLog);
             tool::Shrink s;
             s.separator = "----";
             tool::counts::CountStore store;
             store.hints().expect_count_lines(lines);
             std::vector<double>* took[2] = {&first, &second};
             for (int e = 0; e < 2; ++e) {
               const services::Text marker = services::Text(tool::formats::kMarkerPrefix) + names[e];
               ++s.entries;
               const auto start = Clock::now();
               store.visit(s, tool::counts::LogEntry{s.entries, marker, names[e]});
               took[e]->push_back(std::chrono::duration<double>(Clock::now() - start).count());
             }
             const auto start = Clock::now();
             store.write_work_files();
             files.push_back(std::chrono::duration<double>(Clock::now() - start).count());
             services::close_all();
           }
           std::fprintf(stderr, "first entry %.4f s, second entry %.6f s, work files %.4f s\n", median(first),
                        median(second), median(files));
         })
      .exit_status;
}
