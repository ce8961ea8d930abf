// tool/command_line.cc: the command tail from argv.

#include "tool/command_line.h"

namespace tool {

services::Text command_tail(int argc, char** argv) {
  constexpr std::size_t kTailLimit = 126;
  services::Text tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  if (tail.size() > kTailLimit) tail.resize(kTailLimit);
  return tail;
}

}  // namespace tool
