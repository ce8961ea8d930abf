// bench/name_count_phase.cc: the sort and count phase alone, on a name list
// of the caller's: the list is written to "KRENVATO.LOG" in the current
// directory line by line, as the name scan writes it, and the phase then
// sorts it and writes the count file. The phase's own time goes to standard
// error, then the count pass alone (the sorted list read into the count
// file), run again on the sorted list the phase left: the median of 25
// runs. With --read the phase counts the name list by reading it instead of
// taking the tally of the lines written, as it does when it is run without
// the name scan before it.
//
//   COMSPEC=build/release/kcmd name_count_phase LIST [--read]

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "services/console/console.h"
#include "services/ending.h"
#include "services/text_files.h"
#include "tool/formats.h"
#include "tool/name_count.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: name_count_phase LIST [--read]\n");
    return 2;
  }
  const std::string list = argv[1];
  const bool read = argc > 2 && std::string_view(argv[2]) == "--read";
  services::console::start();
  return services::run_protected([&] {
           services::WrittenLines written;
           services::open_output(tool::formats::kNameListFile, tool::formats::kOutputLog);
           services::LineScan lines(list);
           for (std::string_view line; lines.next(line);) {
             services::write_line(tool::formats::kNameListFile, line);
             written.add(line);
           }
           const auto start = std::chrono::steady_clock::now();
           tool::run_name_count(read ? nullptr : &written);
           const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
           std::fprintf(stderr, "phase %.4f s\n", took.count());
           std::array<double, 25> pass{};
           for (double& t : pass) {
             const auto begin = std::chrono::steady_clock::now();
             tool::write_count_file();
             t = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
           }
           std::nth_element(pass.begin(), pass.begin() + 12, pass.end());
           std::fprintf(stderr, "count pass %.4f s\n", pass[12]);
         })
      .exit_status;
}
