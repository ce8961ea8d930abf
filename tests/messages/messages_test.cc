// The message table and code page 437.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "messages/cp437.h"
#include "messages/messages.h"

namespace {

// Checks the conversion between UTF-8 and code page 437 first, then the message table, whose texts
// are held as code page 437 bytes, and finally the man page against that table. Expected texts are
// written in UTF-8 and pass through to_cp437() before they are compared, so a fault in the
// conversion also shows in the table tests.
TEST(Cp437, GermanLettersHaveTheirBytes) {
  EXPECT_EQ(messages::to_cp437("äöüÄÖÜß"), "\x84\x94\x81\x8e\x99\x9a\xe1");
  EXPECT_EQ(messages::to_cp437("plain"), "plain");
}

TEST(Cp437, EveryByteHasAGlyphThatConvertsBack) {
  // The round trip needs a different glyph for each byte of the upper half. It starts at 128;
  // below that, three control bytes are checked for their glyphs alone, and 0x00 shows as a blank.
  for (int b = 128; b < 256; ++b) {
    std::string_view g = messages::glyph_utf8(static_cast<unsigned char>(b));
    EXPECT_EQ(messages::to_cp437(g), std::string(1, static_cast<char>(b))) << b;
  }
  EXPECT_EQ(messages::glyph_utf8(0x1b), "←");
  EXPECT_EQ(messages::glyph_utf8(0x07), "•");
  EXPECT_EQ(messages::glyph_utf8(0x00), " ");
}

struct TextCase {
  messages::Code code;
  const char* utf8;
};

// The last two rows, 1 and 0x9999, have no text of their own and must give the fallback. Codes 7
// and 0x9802 share one text, so a text does not identify its code.
TEST(MessageTable, CodesHaveTheirGermanTexts) {
  const TextCase cases[] = {
      {5, "Unzulässiger Funktionsaufruf"}, {6, "Überlauf"},
      {7, "Speicherkapazität reicht nicht aus"}, {13, "Unverträgliche Datentypen"},
      {14, "Platz für Zeichenkette nicht ausreichend"}, {25, "Gerätefehler"},
      {52, "Falscher Dateiname oder Dateinummer"}, {53, "Datei nicht gefunden"},
      {54, "Falscher Dateimodus"}, {55, "Datei bereits geöffnet"}, {57, "Geräte-E/A-Fehler"},
      {61, "Diskette/Festplatte voll"}, {62, "Eingabe nach Dateiende"}, {67, "Zu viele Dateien"},
      {68, "Gerät nicht verfügbar"}, {70, "Zugriff nicht gestattet"}, {71, "Diskette nicht bereit"},
      {72, "Datenträgerfehler"}, {75, "Pfad-/Datei-Zugriffsfehler"}, {76, "Pfad nicht gefunden"},
      {0x800D, "*Unterbrochen*"}, {0x9000, "Zeichenkettenbereich beschädigt"},
      {0x9007, "Außerhalb des Stapelbereichs"}, {0x9800, "DOS 2.10 oder höhere Version erforderlich"},
      {0x9802, "Speicherkapazität reicht nicht aus"}, {0x9803, "DOS-Speicherbereich Fehler"},
      {0x9804, "Far Heap beschädigt"}, {1, "Fehler kann nicht ausgegeben werden"},
      {0x9999, "Fehler kann nicht ausgegeben werden"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(messages::text_of(c.code), messages::to_cp437(c.utf8)) << c.code;
}

TEST(MessageTable, PromptAndReportPieces) {
  // The literal is split after \x81 because the c that follows is a hex digit and would be drawn
  // into the escape.
  EXPECT_EQ(messages::message(messages::kMsgKeyPrompt), "Beliebige Taste zum Fortsetzen dr\x81" "cken");
  EXPECT_EQ(messages::message(messages::kMsgNoLineNumber), "Keine Zeilennummer in ");
  EXPECT_EQ(messages::module_name().size(), 8u);
}

// The man page's DIAGNOSTICS name every code below 256 that the table has a
// text for, each as a line ".B CODE TEXT" with the text exactly as the table
// has it (a hyphen written \-), and no code the table lacks.
TEST(MessageTable, TheManPageListsEveryCodeWithItsText) {
  // The macro must be a string literal, since it is joined to the path at compile time.
  std::ifstream page(KRENVATO_SOURCE_DIR "/man/krenvato.1");
  ASSERT_TRUE(page) << "man/krenvato.1";
  std::map<int, std::string> listed;
  bool in_diagnostics = false;
  for (std::string line; std::getline(page, line);) {
    // Each section heading sets the flag anew, so the heading after DIAGNOSTICS ends the search.
    if (line.starts_with(".SH ")) in_diagnostics = line == ".SH DIAGNOSTICS";
    if (!in_diagnostics || !line.starts_with(".B ")) continue;
    std::istringstream words(line.substr(3));
    int code = 0;
    // Bold lines that do not start with a number are no entries and are passed over.
    if (!(words >> code)) continue;
    std::string text;
    std::getline(words >> std::ws, text);
    // Erasing the backslash leaves the index on the hyphen, where the search resumes:
    // "Pfad\-/Datei\-Zugriffsfehler" becomes "Pfad-/Datei-Zugriffsfehler".
    for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) text.erase(at, 1);
    EXPECT_TRUE(listed.emplace(code, text).second) << "listed twice: " << code;
  }
  for (int code = 1; code < 256; ++code) {
    const auto number = messages::message_number_of(static_cast<messages::Code>(code));
    // A code that maps to the fallback counts as having no text, so the page must not list it.
    if (!messages::has_message(number) || number == messages::kMsgCannotReport) {
      EXPECT_FALSE(listed.contains(code)) << "listed, but the table has no text: " << code;
      continue;
    }
    auto it = listed.find(code);
    if (it == listed.end()) {
      // Records the failure and goes on, so one run names all missing codes and the end iterator
      // is not dereferenced below.
      ADD_FAILURE() << "not listed: " << code;
      continue;
    }
    EXPECT_EQ(messages::to_cp437(it->second), messages::text_of(static_cast<messages::Code>(code))) << code;
  }
}

}  // namespace
