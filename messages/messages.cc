// messages/messages.cc: the message table and the fixed texts.

#include "messages/messages.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "messages/cp437.h"

#ifndef KRENVATO_AUTHOR_NOTICE
// A build may define its own notice before this point. The value goes through to_cp437 when the
// banner is first asked for, so it has to be UTF-8 text made only of characters that code page 437
// has; any other character aborts the program.
#define KRENVATO_AUTHOR_NOTICE "(C) KRENVATO-Entwickler"
#endif
#ifndef KRENVATO_WEB_ADDRESS
#define KRENVATO_WEB_ADDRESS "https://krenvato.example.org/"
#endif

namespace messages {
namespace {

// The view does not own its text. It points at string literals, which live as long as the program,
// so the constexpr table costs no allocation or conversion until the first lookup.
struct Entry {
  std::uint16_t number;
  std::string_view text;  // UTF-8 in the source
};

// The entries the tool can show, in table order. Lookup takes the first
// match.
constexpr Entry kTable[] = {
    {0x1005, "Unzulässiger Funktionsaufruf"},
    {0x1006, "Überlauf"},
    {0x1007, "Speicherkapazität reicht nicht aus"},
    {0x100D, "Unverträgliche Datentypen"},
    {0x100E, "Platz für Zeichenkette nicht ausreichend"},
    {0x1019, "Gerätefehler"},
    {0x1034, "Falscher Dateiname oder Dateinummer"},
    {0x1035, "Datei nicht gefunden"},
    {0x1036, "Falscher Dateimodus"},
    {0x1037, "Datei bereits geöffnet"},
    {0x1039, "Geräte-E/A-Fehler"},
    {0x103D, "Diskette/Festplatte voll"},
    {0x103E, "Eingabe nach Dateiende"},
    {0x1043, "Zu viele Dateien"},
    {0x1044, "Gerät nicht verfügbar"},
    {0x1046, "Zugriff nicht gestattet"},
    {0x1047, "Diskette nicht bereit"},
    {0x1048, "Datenträgerfehler"},
    {0x104B, "Pfad-/Datei-Zugriffsfehler"},
    {0x104C, "Pfad nicht gefunden"},
    {0x10FF, "Fehler kann nicht ausgegeben werden"},
    {0x8007, "Beliebige Taste zum Fortsetzen drücken"},
    {0x8008, " in "},
    {0x800A, "Zeile "},
    {0x800B, "Modul "},
    {0x800C, " an Adresse "},
    {0x800D, "*Unterbrochen*"},
    {0x9400, "Keine Zeilennummer in "},
    {0x9000, "Zeichenkettenbereich beschädigt"},
    {0x9007, "Außerhalb des Stapelbereichs"},
    {0x9800, "DOS 2.10 oder höhere Version erforderlich"},
    {0x9802, "Speicherkapazität reicht nicht aus"},
    {0x9803, "DOS-Speicherbereich Fehler"},
    {0x9804, "Far Heap beschädigt"},
    {0x9AFF, "\r\nLaufzeitfehler "},
    {0x9A02, "R6002\r\n- Gleitkomma nicht geladen\r\n"},
    {0x9A03, "R6003\r\n- Ganzzahl dividiert durch 0\r\n"},
};

// The table converted once, on first use.
const std::unordered_map<std::uint16_t, std::string>& converted() {
  // The map is allocated once and never freed on purpose: message() hands out references into it,
  // and these stay valid even while static objects are being destroyed at exit. The local static
  // also makes the first use from several threads build it just once.
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::uint16_t, std::string>;
    // Every entry is converted here, not just the one asked for, so a character that code page 437
    // lacks anywhere in kTable aborts at the first lookup of any message.
    for (const Entry& e : kTable) t->emplace(e.number, to_cp437(e.text));  // first match wins
    return t;
  }();
  return *table;
}

}  // namespace

bool has_message(std::uint16_t number) { return converted().count(number) != 0; }

const std::string& message(std::uint16_t number) {
  const auto& t = converted();
  auto it = t.find(number);
  // The entry for 10FFh must stay in kTable. The iterator is dereferenced below without another
  // check, so this second lookup has to succeed.
  if (it == t.end()) it = t.find(kMsgCannotReport);
  return it->second;
}

std::uint16_t message_number_of(Code code) {
  return code < 256 ? static_cast<std::uint16_t>(0x1000 + code) : code;
}

const std::string& text_of(Code code) { return message(message_number_of(code)); }

const std::string& module_name() {
  static const std::string t = to_cp437("KRENVATO");
  return t;
}

namespace text {
// This and the other fixed texts are converted on their first call and kept in a local static, so
// callers may hold the reference. Unlike the table, these strings are destroyed at exit and must
// not be used by destructors that run after that.
const std::string& version() {
  static const std::string t = to_cp437("1.01");
  return t;
}
const std::string& banner_title() {
  static const std::string t = to_cp437("KRENVATO - Logfiles PUSALIDE verkleinern.");
  return t;
}
// Only the literal pieces are converted; version() already holds code page 437 bytes and is joined
// as it is. The order of initialization takes care of itself, because the call builds the version
// text first.
const std::string& banner_author() {
  static const std::string line = to_cp437(KRENVATO_AUTHOR_NOTICE) + to_cp437(", Version ") + version() +
                                  to_cp437(" vom 22. September 2006.");
  return line;
}
const std::string& banner_web() {
  static const std::string line = to_cp437("Siehe auch ") + to_cp437(KRENVATO_WEB_ADDRESS);
  return line;
}
const std::string& limit_negative() {
  static const std::string t = to_cp437("Anzahl Logs war negativ.");
  return t;
}
const std::string& limit_label() {
  static const std::string t = to_cp437("Anzahl Logs");
  return t;
}
const std::string& found_has() {
  static const std::string t = to_cp437("gefunden, hat");
  return t;
}
const std::string& entries_max() {
  static const std::string t = to_cp437("Eintrag/e, max.");
  return t;
}
// The blank at the end belongs to the text, unlike in entries_max(), which ends at its full stop.
const std::string& entries_comma() {
  static const std::string t = to_cp437("Eintrag/e, ");
  return t;
}
const std::string& not_logged() {
  static const std::string t = to_cp437("nicht protokolliert.");
  return t;
}
const std::string& logged() {
  static const std::string t = to_cp437("protokolliert.");
  return t;
}
const std::string& command_not_found() {
  static const std::string t = to_cp437("Befehl oder Dateiname nicht gefunden");
  return t;
}
// The count is part of the text, set in a column nine wide, so the line fits the copying of a
// single file only.
const std::string& files_copied() {
  static const std::string t = to_cp437("        1 Datei(en) kopiert");
  return t;
}
const std::string& syntax_error() {
  static const std::string t = to_cp437("Syntaxfehler");
  return t;
}
const std::string& copy_onto_itself() {
  static const std::string t = to_cp437("Datei kann nicht auf sich selbst kopiert werden");
  return t;
}
const std::string& msort_prefix() {
  static const std::string t = to_cp437("msort: ");
  return t;
}
// Every line, the last included, ends in CR LF, so whoever appends this text adds no line end.
// Align the columns by characters, not source bytes: the Ö takes two bytes in UTF-8 and one after
// conversion.
const std::string& msort_usage() {
  static const std::string t = to_cp437("Aufruf: msort [-S GRÖSSE] [--parallel=N] <EINGABE >AUSGABE\r\n"
               "  -S GRÖSSE     Speichergrenze in Byte, oder mit K, M, G (Vorgabe 64M)\r\n"
               "  --parallel=N  Anzahl der sortierenden Threads, 1 bis 64\r\n");
  return t;
}
const std::string& msort_bad_argument() {
  static const std::string t = to_cp437("Unbekannte oder falsche Angabe: ");
  return t;
}
const std::string& msort_read_failed() {
  static const std::string t = to_cp437("Fehler beim Lesen der Eingabe");
  return t;
}
const std::string& msort_write_failed() {
  static const std::string t = to_cp437("Fehler beim Schreiben der Ausgabe");
  return t;
}
const std::string& msort_scratch_create_failed() {
  static const std::string t = to_cp437("Temporäre Datei kann nicht angelegt werden");
  return t;
}
const std::string& msort_scratch_write_failed() {
  static const std::string t = to_cp437("Fehler beim Schreiben einer temporären Datei");
  return t;
}
const std::string& msort_scratch_read_failed() {
  static const std::string t = to_cp437("Fehler beim Lesen einer temporären Datei");
  return t;
}
const std::string& msort_output_closed() {
  static const std::string t = to_cp437("Ausgabe wurde geschlossen");
  return t;
}
const std::string& msort_not_open() {
  static const std::string t = to_cp437("Kanal nicht geöffnet");
  return t;
}
// Ends in a blank because the decimal system number is appended directly.
const std::string& msort_system_error() {
  static const std::string t = to_cp437("Systemfehler Nr. ");
  return t;
}
// Where the help texts send the user differs between the systems: the
// printer echo's target and the manuals (man pages on POSIX, the texts
// beside the programs in the Windows zip).
#ifdef _WIN32
#define KRENVATO_PRINTER_ECHO "Standarddrucker"
#define KRENVATO_MANUAL_OF_KRENVATO "krenvato.txt und README.txt neben krenvato.exe"
#define KRENVATO_MANUAL_OF_MSORT "msort.txt neben msort.exe"
#else
// These names must expand to string literals in both branches: the help texts join them to their
// neighbours by literal concatenation, which a variable could not take part in.
#define KRENVATO_PRINTER_ECHO "lpr"
#define KRENVATO_MANUAL_OF_KRENVATO "man krenvato"
#define KRENVATO_MANUAL_OF_MSORT "man msort"
#endif
// The statuses quoted here repeat values of messages/codes.h, 53 for kFileNotFound and 61 for
// kDiskFull, so a change there has to be carried over by hand.
const std::string& krenvato_help() {
  static const std::string t = to_cp437(
      "Aufruf: krenvato [N]\r\n"
      "Verkleinert PUSALIDE.LOG im aktuellen Verzeichnis: von jedem Eintragsnamen\r\n"
      "bleiben nur die letzten N Einträge. Liest PUSALIDE.LOG (und ändert es nie),\r\n"
      "schreibt KRENVATO.LOG und die Arbeitsdateien KRENVATO.TMP und KRENVATO.ANZ.\r\n"
      "\r\n"
      "  N               Einträge je Name, die bleiben (Vorgabe 1)\r\n"
      "  -h, --help, /?  diese Hilfe\r\n"
      "  --version       die Version\r\n"
      "\r\n"
      "Tasten: Strg+C bricht ab, Strg+S hält an (eine Taste setzt fort),\r\n"
      "        Strg+P schaltet die Druckerausgabe (" KRENVATO_PRINTER_ECHO ") ein und aus.\r\n"
      "Exit-Status: 0 fertig, sonst der Fehlercode der Meldung (53 kein Log, 61 Platte\r\n"
      "        voll, ...), 130 nach einem Abbruch, 255 nach einem anderen Fehler.\r\n"
      "Mehr: " KRENVATO_MANUAL_OF_KRENVATO "\r\n");
  return t;
}
const std::string& msort_help() {
  // The usage part stays outside to_cp437 because it is converted already: its Ö is a single byte
  // by now and no longer UTF-8. It ends in CR LF, so the next sentence starts on a line of its
  // own.
  static const std::string t =
      msort_usage() + to_cp437("Sortiert die Zeilen der Eingabe nach Bytewerten, jede mit CR LF.\r\n"
                               "Exit-Status: 0 fertig, 1 Fehler beim Lesen oder Schreiben, 2 falscher Aufruf.\r\n"
                               "Mehr: " KRENVATO_MANUAL_OF_MSORT "\r\n");
  return t;
}
const std::string& kcmd_help() {
  static const std::string t = to_cp437(
      "Aufruf: kcmd /C BEFEHLSZEILE\r\n"
      "        kcmd            (liest Befehlszeilen von der Standardeingabe bis EXIT)\r\n"
      "Führt eine Befehlszeile aus: Umleitungen <, >, >>, den Befehl COPY, sonst ein\r\n"
      "Programm (zuerst neben kcmd, dann im PATH).\r\n"
      "Exit-Status: der des Befehls (128 + Signalnummer nach einem Signal), 0 nach COPY,\r\n"
      "        1 wenn nichts lief.\r\n"
      "Mehr: man kcmd\r\n");
  return t;
}
// Returned by value, since the text depends on the argument; "krenvato" gives "krenvato 1.01" and
// CR LF. The blank and the line end are ASCII, the same bytes in both encodings.
std::string version_line(std::string_view program) { return to_cp437(program) + " " + version() + "\r\n"; }
// The phase names carry no padding or line end and differ in length, 12 characters here and 15 for
// progress_sort(), so writing one over another can leave a tail.
const std::string& progress_scan() {
  static const std::string t = to_cp437("Namen suchen");
  return t;
}
const std::string& progress_sort() {
  static const std::string t = to_cp437("Namen sortieren");
  return t;
}
const std::string& progress_count() {
  static const std::string t = to_cp437("Namen zählen");
  return t;
}
const std::string& progress_shrink() {
  static const std::string t = to_cp437("Log verkleinern");
  return t;
}
}  // namespace text

}  // namespace messages
