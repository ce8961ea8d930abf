// services/console/progress.cc: the progress line on standard error.

#include "services/console/progress.h"

#include <string>

#include "messages/messages.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "services/ending.h"
#include "services/terminal_text.h"
#include "services/text_files.h"

namespace services::progress {
namespace {

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;
constexpr std::uint64_t kFirstShowMs = 250;
constexpr std::uint64_t kIntervalMs = 250;

// A negative fd switches the whole line off: update() and finish() return on it, and
// follow_reads_of() registers no observer.
struct ProgressState {
  bool decided = false;
  int fd = -1;  // the terminal of standard error, non-blocking; -1: no line
  std::uint64_t started_ms = 0;
  std::uint64_t shown_ms = 0;
  bool on_screen = false;  // a line stands on the terminal
  bool finished = false;
  std::size_t shown_length = 0;  // columns of the line on the terminal
  Phase phase = Phase::scan;
  std::uint64_t size = 0;
  std::uint64_t read = 0;
};

ProgressState& state() {
  static ProgressState s;
  return s;
}

const std::string& phase_name(Phase phase) {
  switch (phase) {
    case Phase::scan: return messages::text::progress_scan();
    case Phase::sort: return messages::text::progress_sort();
    case Phase::count: return messages::text::progress_count();
    case Phase::shrink: return messages::text::progress_shrink();
  }
  // Reached only by a value outside the four enumerators; it keeps the function returning a valid
  // reference.
  return messages::text::progress_scan();
}

bool reads_the_log(Phase phase) { return phase == Phase::scan || phase == Phase::shrink; }

// Returns -1 when no percentage applies: the phase doesn't read the log, or its size is still 0,
// which also avoids dividing by zero. With size 2000, read 500 gives 25, and read 2100 is capped
// to give 100.
int percent_read() {
  const ProgressState& s = state();
  if (!reads_the_log(s.phase) || s.size == 0) return -1;
  std::uint64_t read = s.read < s.size ? s.read : s.size;
  return static_cast<int>(read * 100 / s.size);
}

// Sends what the terminal takes now; the rest is dropped.
void send(const std::string& bytes) {
  std::size_t done = 0;
  // Partial writes are continued, but a full or failing terminal ends the loop, so progress output
  // never holds up the run.
  while (done < bytes.size()) {
    platform::Result<std::size_t> n = platform::write_some(state().fd, bytes.data() + done, bytes.size() - done);
    if (!n.ok() || n.value == 0) return;
    done += n.value;
  }
}

// CR, and when blanks is not 0 that many blanks and CR again.
std::string blanked(std::size_t blanks) {
  std::string bytes(1, '\r');
  if (blanks == 0) return bytes;
  bytes.append(blanks, ' ');
  bytes.push_back('\r');
  return bytes;
}

// The line's text as the terminal shows it.
std::string shown_text() {
  return messages::to_charset(line_text(state().phase, percent_read()), terminal_text::charset());
}

// The line in place of the one shown: CR and the text, the longer line
// before it blanked first.
void draw(std::uint64_t now) {
  ProgressState& s = state();
  std::string text = line_text(s.phase, percent_read());
  // Blanking is needed only when the text shrinks. Going from 20 to 14 columns writes 20 blanks
  // first; an equal or longer text covers the old one by itself.
  std::string bytes = blanked(text.size() < s.shown_length ? s.shown_length : 0);
  bytes += messages::to_charset(text, terminal_text::charset());
  send(bytes);
  s.shown_length = text.size();
  s.shown_ms = now;
  s.on_screen = true;
}

void update(bool phase_changed) {
  ProgressState& s = state();
  if (s.fd < 0 || s.finished) return;
  std::uint64_t now = platform::monotonic_milliseconds();
  // Even a phase change draws nothing in the first 250 ms, so a very short run shows no line at
  // all.
  if (now - s.started_ms < kFirstShowMs) return;
  // A new phase is drawn at once, while read progress is limited by the interval: after a draw at
  // 1000 ms, a read at 1200 is skipped and one at 1250 is drawn.
  if (!phase_changed && s.on_screen && now - s.shown_ms < kIntervalMs) return;
  draw(now);
}

}  // namespace

void finish() {
  ProgressState& s = state();
  if (s.fd < 0 || s.finished) return;
  // Set before anything is sent, so a later read_to() or begin() can't draw over what the ending
  // prints.
  s.finished = true;
  if (!s.on_screen) return;
  // A run with code 0 erases its line. Otherwise the line is written once more with the latest
  // percentage, which the interval may have held back, and the line end puts later output below
  // it.
  if (current_code() == 0) {
    send(blanked(s.shown_length));
  } else {
    std::string bytes = blanked(0);
    bytes += shown_text();
    bytes += "\r\n";
    send(bytes);
  }
}

// A percent of -1 gives the phase name alone; 25 gives the name followed by " 25 %".
std::string line_text(Phase phase, int percent) {
  std::string text = phase_name(phase);
  if (percent < 0) return text;
  text += ' ';
  text += std::to_string(percent);
  text += " %";
  return text;
}

void start() {
  ProgressState& s = state();
  if (s.decided) return;
  // Set before the checks, so a refusal is final and later calls don't test the terminals again.
  s.decided = true;
  if (platform::is_terminal(kStandardOutput) || !platform::is_terminal(kStandardError)) return;
  platform::Result<int> fd = platform::open_terminal_of(kStandardError);
  if (!fd.ok()) return;
  if (platform::set_nonblocking(fd.value).failed()) return;
  s.fd = fd.value;
  s.started_ms = platform::monotonic_milliseconds();
}

bool shown() { return state().fd >= 0; }

void begin(Phase phase) {
  ProgressState& s = state();
  s.phase = phase;
  // The counters belong to one phase, so set_size() must come after begin(); until then the line
  // shows no percentage.
  s.size = 0;
  s.read = 0;
  update(true);
}

void set_size(std::uint64_t size) { state().size = size; }

void follow_reads_of(int number) {
  if (shown()) observe_reads_of(number, set_size, read_to);
}

void read_to(std::uint64_t bytes_read) {
  ProgressState& s = state();
  // The argument is a running total that replaces the old value, not an amount to add.
  s.read = bytes_read;
  update(false);
}

}  // namespace services::progress
