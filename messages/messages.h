// messages/messages.h: the message table and the tool's fixed texts.
//
// Every text the tool shows or writes lives here once, written readably and
// handed out as code page 437 bytes. The table maps message numbers to texts;
// a code's text is message 1000h + code for codes below 256 and the message
// numbered like the code otherwise, with 10FFh standing in for codes without
// an entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "messages/codes.h"

namespace messages {

// Message numbers of the report pieces and prompts.
inline constexpr std::uint16_t kMsgKeyPrompt = 0x8007;
inline constexpr std::uint16_t kMsgIn = 0x8008;
inline constexpr std::uint16_t kMsgLine = 0x800A;
inline constexpr std::uint16_t kMsgModule = 0x800B;
inline constexpr std::uint16_t kMsgAtAddress = 0x800C;
inline constexpr std::uint16_t kMsgBreak = 0x800D;
inline constexpr std::uint16_t kMsgNoLineNumber = 0x9400;
inline constexpr std::uint16_t kMsgCannotReport = 0x10FF;
inline constexpr std::uint16_t kMsgRuntimeError = 0x9AFF;

// Text of message number n; the text of 10FFh when the table has no entry.
const std::string& message(std::uint16_t number);
// Message number that holds the text of code.
std::uint16_t message_number_of(Code code);
// Text of code, as the report shows it.
const std::string& text_of(Code code);
// Whether the table holds an entry numbered exactly n.
bool has_message(std::uint16_t number);

// The module name the report shows: exactly eight characters.
const std::string& module_name();

// Fixed console and file texts, in code page 437.
namespace text {
const std::string& banner_title();   // "KRENVATO - Logfiles PUSALIDE verkleinern."
const std::string& banner_author();  // author notice, ", Version ", version, " vom ..."
const std::string& banner_web();     // "Siehe auch " and the web address
const std::string& version();        // "1.01"
const std::string& limit_negative();  // "Anzahl Logs war negativ."
const std::string& limit_label();     // "Anzahl Logs"
const std::string& found_has();       // "gefunden, hat"
const std::string& entries_max();     // "Eintrag/e, max."
const std::string& entries_comma();   // "Eintrag/e, "
const std::string& not_logged();      // "nicht protokolliert."
const std::string& logged();          // "protokolliert."
const std::string& command_not_found();  // "Befehl oder Dateiname nicht gefunden"
const std::string& files_copied();       // "        1 Datei(en) kopiert"
const std::string& syntax_error();       // "Syntaxfehler"
const std::string& copy_onto_itself();   // "Datei kann nicht auf sich selbst kopiert werden"

// The sort command's messages on standard error.
const std::string& msort_prefix();             // "msort: "
const std::string& msort_usage();              // "Aufruf: msort [-S GRÖSSE] [--parallel=N] ..."
const std::string& msort_bad_argument();       // "Unbekannte oder falsche Angabe: "
const std::string& msort_read_failed();        // "Fehler beim Lesen der Eingabe"
const std::string& msort_write_failed();       // "Fehler beim Schreiben der Ausgabe"
const std::string& msort_scratch_create_failed();  // "Temporäre Datei kann nicht angelegt werden"
const std::string& msort_scratch_write_failed();   // "Fehler beim Schreiben einer temporären Datei"
const std::string& msort_scratch_read_failed();    // "Fehler beim Lesen einer temporären Datei"
const std::string& msort_output_closed();      // "Ausgabe wurde geschlossen"
const std::string& msort_not_open();           // "Kanal nicht geöffnet"
const std::string& msort_system_error();       // "Systemfehler Nr. "

// What --help and --version show (programs/), lines ending in CR LF.
// (On Windows the printer echo goes to the default printer and the manuals
// are the texts beside the programs.)
const std::string& krenvato_help();  // "Aufruf: krenvato [N]" ... "man krenvato"
const std::string& msort_help();     // msort_usage() and the exit status, "man msort"
const std::string& kcmd_help();      // "Aufruf: kcmd /C BEFEHLSZEILE" ... "man kcmd"
std::string version_line(std::string_view program);  // "krenvato 1.01"

// The progress line on standard error: the phases.
const std::string& progress_scan();    // "Namen suchen"
const std::string& progress_sort();    // "Namen sortieren"
const std::string& progress_count();   // "Namen zählen"
const std::string& progress_shrink();  // "Log verkleinern"
}  // namespace text

}  // namespace messages
