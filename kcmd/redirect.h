// kcmd/redirect.h: the redirections of one command line.
//
// Every target is opened in the order written, before the command is looked
// for, so a command that is not found still leaves an empty output file.
// '<' opens for reading, '>' creates or empties, '>>' creates or appends.
// When several redirections of one direction are given, each is opened and
// the last one is used. The descriptors are closed when the object goes.
#pragma once

#include <vector>

#include "kcmd/parse.h"
#include "platform/file_condition.h"
#include "platform/spawn.h"

namespace kcmd {

class RedirectedStreams {
 public:
  RedirectedStreams() = default;
  ~RedirectedStreams();
  RedirectedStreams(const RedirectedStreams&) = delete;
  RedirectedStreams& operator=(const RedirectedStreams&) = delete;

  // Opens the targets; stops at the first that fails and returns its kind.
  platform::FileCondition open(const std::vector<Redirection>& redirections);
  // Standard input and output for the command.
  platform::ChildStreams streams() const { return streams_; }

 private:
  platform::ChildStreams streams_;
  std::vector<int> opened_;
};

}  // namespace kcmd
