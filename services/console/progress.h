// services/console/progress.h: the progress line, where no console shows the run.
//
// When standard output is not a terminal (the console goes to a file or a
// pipe) and standard error is one, a single line on standard error shows
// the phase and, while the log is read, the share of it read so far:
// "Namen suchen 42 %". It is first shown once the run has lasted a quarter
// of a second (a quick run leaves the terminal alone), then rewritten in
// place (CR) at most four times a second, checked once per request the
// reader takes from the log (64 KiB), never per line. The normal end erases
// it (CR, blanks, CR); a report or a break leaves its last state standing,
// followed by a line end. It never writes a byte anywhere but that terminal,
// through its own non-blocking open file description: what the terminal
// does not take at once is dropped (the next update rewrites the line), so
// a stopped terminal never holds the run.
#pragma once

#include <cstdint>
#include <string>

namespace services::progress {

enum class Phase { scan, sort, count, shrink };

// Decides whether the line is shown (called by the console's start).
void start();
bool shown();

// A phase begins; the share read starts from nothing.
void begin(Phase phase);
// From now on the line shows how much of the input file number has been
// read, against its size now (services/text_files.h).
void follow_reads_of(int number);
// The file of this phase being read is size bytes long.
void set_size(std::uint64_t size);
// So much of it has been read. For LineReader::observe_reads.
void read_to(std::uint64_t bytes_read);

// The run ends (the console is handed back, every file closed): the line
// is erased after a normal end (current_code() 0), else its last state
// stays, followed by a line end.
void finish();

// The text of the line for a phase and a share (percent, or -1 for none),
// in code page 437.
std::string line_text(Phase phase, int percent);

}  // namespace services::progress
