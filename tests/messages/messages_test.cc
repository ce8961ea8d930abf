// The message table and code page 437.

#include <gtest/gtest.h>

#include <string>

#include "messages/cp437.h"
#include "messages/messages.h"

namespace {

// Checks the conversion between UTF-8 and code page 437 in both directions, and the message texts
// looked up by code. The expected texts of the table are written in UTF-8 and passed through
// to_cp437 before they are compared, so they rest on the conversion that the first two tests check
// by itself.
TEST(Cp437, GermanLettersHaveTheirBytes) {
  EXPECT_EQ(messages::to_cp437("äöüÄÖÜß"), "\x84\x94\x81\x8e\x99\x9a\xe1");
  EXPECT_EQ(messages::to_cp437("plain"), "plain");
}

TEST(Cp437, EveryByteHasAGlyphThatConvertsBack) {
  // Getting the same byte back for each of these 128 values also means that no two of them share a
  // glyph.
  for (int b = 128; b < 256; ++b) {
    std::string_view g = messages::glyph_utf8(static_cast<unsigned char>(b));
    EXPECT_EQ(messages::to_cp437(g), std::string(1, static_cast<char>(b))) << b;
  }
  // Bytes below 128 are checked one way only: zero is shown as a blank.
  EXPECT_EQ(messages::glyph_utf8(0x1b), "←");
  EXPECT_EQ(messages::glyph_utf8(0x07), "•");
  EXPECT_EQ(messages::glyph_utf8(0x00), " ");
}

struct TextCase {
  messages::Code code;
  const char* utf8;
};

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
  // Two codes can share a text, as 7 and 0x9802 do, so the code is printed to tell which row
  // failed.
  for (const TextCase& c : cases) EXPECT_EQ(messages::text_of(c.code), messages::to_cp437(c.utf8)) << c.code;
}

TEST(MessageTable, PromptAndReportPieces) {
  // The literal is split because a hex escape takes in every hex digit after it, and the c of
  // "cken" is one.
  EXPECT_EQ(messages::message(messages::kMsgKeyPrompt), "Beliebige Taste zum Fortsetzen dr\x81" "cken");
  EXPECT_EQ(messages::message(messages::kMsgNoLineNumber), "Keine Zeilennummer in ");
  EXPECT_EQ(messages::module_name().size(), 8u);
}

}  // namespace
