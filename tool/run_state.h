// tool/run_state.h: the state of one run of the tool.
//
// What the steps hand on to each other (the keep limit, the log as the name
// scan read it) and the count store that the shrink fills. The driver makes
// it at the start of the run and holds it; the program's ending has the
// driver leave the work files from this store, however the run ends, and
// the state goes with the driver once the run is over. Everything else a run holds is the
// process's: its open files (services/text_files.h), the console and the
// keyboard (services/console/), the ending (services/ending.h).
#pragma once

#include "services/text_files.h"
#include "tool/counts/count_store.h"

namespace tool {

struct RunState {
  float keep_limit = 1;
  services::InputExtent scanned;      // the log as the name scan read it
  services::WrittenLines name_list;   // the name list as the name scan wrote it
  counts::CountStore counts;
};

}  // namespace tool
