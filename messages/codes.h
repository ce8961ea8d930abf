// messages/codes.h: the codes a report can carry, named once.
//
// A code below 256 shows the text of message 1000h + code in the table of
// messages/messages.cc; the exit status after a report is the code itself
// (services/ending.h).
#pragma once

#include <cstdint>

namespace messages {

using Code = std::uint16_t;

namespace code {
inline constexpr Code kIllegalFunctionCall = 5;   // "Unzulässiger Funktionsaufruf"
inline constexpr Code kOverflow = 6;              // "Überlauf"
inline constexpr Code kOutOfMemory = 7;           // "Speicherkapazität reicht nicht aus"
inline constexpr Code kTypeMismatch = 13;         // "Unverträgliche Datentypen"
inline constexpr Code kOutOfStringSpace = 14;     // "Platz für Zeichenkette nicht ausreichend"
inline constexpr Code kDeviceFault = 25;          // "Gerätefehler"
inline constexpr Code kBadFileNumber = 52;        // "Falscher Dateiname oder Dateinummer"
inline constexpr Code kFileNotFound = 53;         // "Datei nicht gefunden"
inline constexpr Code kBadFileMode = 54;          // "Falscher Dateimodus"
inline constexpr Code kAlreadyOpen = 55;          // "Datei bereits geöffnet"
inline constexpr Code kDeviceIoError = 57;        // "Geräte-E/A-Fehler"
inline constexpr Code kDiskFull = 61;             // "Diskette/Festplatte voll"
inline constexpr Code kInputPastEnd = 62;         // "Eingabe nach Dateiende"
inline constexpr Code kTooManyFiles = 67;         // "Zu viele Dateien"
inline constexpr Code kDeviceUnavailable = 68;    // "Gerät nicht verfügbar"
inline constexpr Code kAccessDenied = 70;         // "Zugriff nicht gestattet"
inline constexpr Code kDiskNotReady = 71;         // "Diskette nicht bereit"
inline constexpr Code kMediumError = 72;          // "Datenträgerfehler"
inline constexpr Code kPathFileAccess = 75;       // "Pfad-/Datei-Zugriffsfehler"
inline constexpr Code kPathNotFound = 76;         // "Pfad nicht gefunden"

// What the tool's own check of the sort ends a run with: the interpreter
// or the sort failed, was killed, or left fewer or more lines than it was
// given. (Another run holding the log, or a log replaced or cut while the
// run read it, is kAccessDenied, raised by the text file service.)
inline constexpr Code kCommandFailed = kIllegalFunctionCall;
}  // namespace code

// Code ranges of the ending.
inline constexpr Code kBreakCode = 0x800D;
inline constexpr Code kStartupFirst = 0x9800;  // 9800h..98FFh: text only, no prompt
inline constexpr Code kStartupLast = 0x98FF;
inline constexpr Code kInternalFirst = 0x9000;
inline constexpr Code kInternalLast = 0x93FF;
// A failure of the programs' own making that no service turned into a code
// (an exception that left the run): the run's own data is not what it
// should be, as when the text store is found damaged. "Zeichenkettenbereich
// beschädigt", with location and key prompt; exit status 255.
inline constexpr Code kInternalFailure = kInternalFirst;
inline constexpr Code kRuntimeLayerFirst = 0x9A00;
inline constexpr Code kRuntimeLayerLast = 0x9AFF;

}  // namespace messages
