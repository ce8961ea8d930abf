// msort/output_stream.h: sorted lines to a descriptor, each ending in CR LF.
//
// Lines are gathered in one large buffer and written in few system calls.
// A failed or partial write throws SortFailure{write_output}; a partial write
// counts as a full medium. Nothing is written after a failure.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "msort/line_sink.h"

namespace msort {

class OutputStream final : public LineSink {
 public:
  OutputStream(int fd, std::size_t buffer_size);
  void put(std::string_view line, std::uint64_t count) override;
  // Writes what is waiting.
  void flush();

 private:
  void put_large(std::string_view line);

  int fd_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace msort
