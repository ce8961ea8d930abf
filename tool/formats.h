// tool/formats.h: the log and work file formats, described once for the
// three phases (doc/file_formats.md states them in prose).
//
// Every file is a sequence of lines read and written by services/text_files.h
// (a line ends in CR LF when written). On top of that:
// - input log "PUSALIDE.LOG": its first line is the separator line, and every
//   later line exactly equal to it is one too; a marker line starts with the
//   seven bytes "Datei: " (case-sensitive) and names its entry by the rest of
//   the line, unchanged; every other line is a body line;
// - name list (the first content of "KRENVATO.LOG"): one entry name per line;
// - count file ("krenvato.anz", rewritten as "KRENVATO.TMP"): one line per
//   distinct name, the name, " =" and the count; a line is split at the
//   first " =" in it, and a line without one is no count line.
// The tool spells each of its own files in upper case where it opens it and
// in lower case in command lines; names resolve without regard to ASCII case
// (services/names.h), so both spellings reach one file.
#pragma once

#include <cstddef>
#include <string_view>

#include "services/text.h"

namespace tool::formats {

using services::Text;

// ---- File names ----
inline constexpr char kInputLog[] = "PUSALIDE.LOG";
inline constexpr char kOutputLog[] = "KRENVATO.LOG";       // name list, then shrunken log
inline constexpr char kOutputLogLower[] = "krenvato.log";  // in the sort command line
inline constexpr char kSortedList[] = "krenvato.tmp";      // sorted name list, then updated counts
inline constexpr char kSortedListUpper[] = "KRENVATO.TMP";
inline constexpr char kCountFile[] = "krenvato.anz";
inline constexpr char kCountFileUpper[] = "KRENVATO.ANZ";

// The line end that write_line puts after a line, for lines handed to a
// file in batches with theirs.
inline constexpr std::string_view kLineEnd = "\r\n";

// ---- File numbers ----
// The scan and the shrink read the log as file 1; the scan writes the name
// list as 2; the count phase reads the sorted list as 1 and writes the count
// file as 2; the shrink writes the shrunken log as 2 and passes the counts
// from 3 to 4.
inline constexpr int kLogFile = 1;
inline constexpr int kNameListFile = 2;
inline constexpr int kSortedListFile = 1;
inline constexpr int kCountFileOut = 2;
inline constexpr int kShrunkenLogFile = 2;
inline constexpr int kCountsFile = 3;
inline constexpr int kUpdatedCountsFile = 4;

// The sort of the name count: the name list sorted into the sorted list.
inline constexpr char kSortCommand[] = "msort <krenvato.log >krenvato.tmp";

// ---- Marker lines ----
inline constexpr std::string_view kMarkerPrefix = "Datei: ";

// Whether line begins with the marker prefix: its first seven bytes are
// exactly "Datei: "; a shorter line never is one. Inline: the read-ahead's
// threads test every line of the log with it, most differ in the first
// byte already, and a call for each cost them a quarter of their time.
inline bool is_marker(std::string_view line) {
  return !line.empty() && line.front() == kMarkerPrefix.front() &&
         line.substr(0, kMarkerPrefix.size()) == kMarkerPrefix;
}
// The entry name of a marker line: everything after the prefix (from the
// eighth byte on), unchanged; empty when nothing follows (and for a line of
// seven bytes or fewer).
Text entry_name(std::string_view line);
// The same bytes, as a view into line.
std::string_view entry_name_view(std::string_view line);

// ---- Separator lines ----
// Whether line is a separator line of a log whose first line is separator:
// the same bytes and the same length.
bool is_separator(std::string_view line, std::string_view separator);

// ---- Count lines ----
inline constexpr std::string_view kCountSeparator = " =";

struct CountLine {
  // 1-based place of the first " =" in the line; 0 when there is none (then
  // the line is no count line and the other fields are empty).
  std::size_t position = 0;
  Text key;    // the bytes before " ="
  Text head;   // the key and " =": what a rewritten count line starts with
  Text after;  // the bytes after " =", where the count is read from
};

// Where the first " =" of a line stands, 1-based; 0 when it has none. The
// one reading of a count line's split: the count stores find a line's key
// by it, and split_count_line is built on it.
int count_separator_position(std::string_view line);

CountLine split_count_line(std::string_view line);

}  // namespace tool::formats
