// msort/line_sink.h: where sorted lines go.
//
// The sort hands its result, in order, to a sink: the program's standard
// output, a run on disk, or a test's collector. A line may come with a count
// (a run keeps equal lines once, with their number); the sink receives the
// line that many times over. The view is valid only during the call.
#pragma once

#include <cstdint>
#include <string_view>

namespace msort {

class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void put(std::string_view line, std::uint64_t count) = 0;
};

}  // namespace msort
