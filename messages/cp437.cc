// messages/cp437.cc: the code page 437 table, both directions.

#include "messages/cp437.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace messages {
namespace {

// Glyph of every byte value, in UTF-8, in byte order.
constexpr std::array<std::string_view, 256> kGlyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•",
    "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",
    "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'",
    "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7",
    "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç",
    "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù",
    "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",
    "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖",
    "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟",
    "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫",
    "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ",
    "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈",
    "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

// Length of the UTF-8 sequence that starts with lead byte c.
std::size_t sequence_length(unsigned char c) {
  // The high bits of the lead byte give the length: C3h masked with E0h is C0h, so 2; E2h masked
  // with F0h is E0h, so 3. A stray continuation byte such as 99h fits no test and counts as 4,
  // which then matches no glyph in to_cp437.
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  return 4;
}

}  // namespace

std::string to_cp437(std::string_view utf8) {
  std::string out;
  // A sequence of one or more bytes becomes a single byte, so the result never outgrows this
  // reservation.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // ASCII bytes are copied without a lookup, so CR, LF and tab in the texts remain control
    // bytes.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // substr stops at the end of the text, so a sequence cut short there matches no glyph and
    // aborts below.
    std::string_view seq = utf8.substr(i, sequence_length(c));
    // The search covers the upper half of the table only. "ü" is found at 129 (81h), but glyphs of
    // the control range, such as "♥" at 3 or "§" at 21, are not found and abort.
    std::size_t byte = 128;
    while (byte < 256 && kGlyphs[byte] != seq) ++byte;
    if (byte == 256) {
      std::fprintf(stderr, "to_cp437: no code page 437 byte for a character\n");
      std::abort();
    }
    out.push_back(static_cast<char>(byte));
    i += seq.size();
  }
  return out;
}

// The view points at a string literal, so it stays valid for the whole run.
std::string_view glyph_utf8(unsigned char byte) { return kGlyphs[byte]; }

namespace {

// The code point of a glyph (one UTF-8 sequence).
char32_t code_point(std::string_view seq) {
  // The step through unsigned char keeps bytes from 80h up from being sign-extended where char is
  // signed.
  auto c = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(seq[i])); };
  switch (seq.size()) {
    case 1: return c(0);
    // The lead byte holds the top bits and a continuation byte six more: "ü" is C3h BCh, so 3 << 6
    // | 3Ch = FCh.
    case 2: return ((c(0) & 0x1F) << 6) | (c(1) & 0x3F);
    case 3: return ((c(0) & 0x0F) << 12) | ((c(1) & 0x3F) << 6) | (c(2) & 0x3F);
    default: return ((c(0) & 0x07) << 18) | ((c(1) & 0x3F) << 12) | ((c(2) & 0x3F) << 6) | (c(3) & 0x3F);
  }
}

// The byte of code point cp in an 8-bit charset, or '?'. ISO 8859-1 holds
// U+0000..U+00FF as its bytes; ISO 8859-15 puts other characters at eight
// of them (none of which code page 437 has).
char byte_in(char32_t cp, Charset charset) {
  if (cp < 0x7F) return static_cast<char>(cp);
  // 80h to 9Fh are control codes in the ISO sets and nothing above FFh fits a byte, so both become
  // '?'.
  if (charset == Charset::ascii || cp < 0xA0 || cp > 0xFF) return '?';
  if (charset == Charset::latin9) {
    switch (cp) {
      // Passing these through would show a different character: "½" is BDh in ISO 8859-1, but that
      // byte is "œ" in ISO 8859-15.
      case 0xA4: case 0xA6: case 0xA8: case 0xB4: case 0xB8: case 0xBC: case 0xBD: case 0xBE:
        return '?';
      default:
        break;
    }
  }
  return static_cast<char>(static_cast<unsigned char>(cp));
}

using ByteGlyphs = std::array<char, 256>;

// The table is indexed by the code page 437 byte: entry 81h ("ü") is FCh for latin1 and latin9,
// and '?' for ascii.
ByteGlyphs glyph_bytes(Charset charset) {
  ByteGlyphs table{};
  for (std::size_t b = 0; b < 256; ++b) table[b] = byte_in(code_point(kGlyphs[b]), charset);
  return table;
}

// The first call builds all three tables, whichever charset it asks for. They are static because
// glyph_in hands out views into them. utf8 would land on the ascii table here, so callers must
// deal with it first.
const ByteGlyphs& table_of(Charset charset) {
  static const ByteGlyphs latin1 = glyph_bytes(Charset::latin1);
  static const ByteGlyphs latin9 = glyph_bytes(Charset::latin9);
  static const ByteGlyphs ascii = glyph_bytes(Charset::ascii);
  switch (charset) {
    case Charset::latin1: return latin1;
    case Charset::latin9: return latin9;
    default: return ascii;
  }
}

// Upper case, without '-' and '_': "iso_8859-15" and "ISO8859-15" are "ISO885915".
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    // Only a to z are changed, by plain arithmetic, so the result does not depend on the current
    // locale.
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

}  // namespace

Charset charset_of_codeset(std::string_view codeset) {
  std::string name = folded(codeset);
  // Folding removes '-' and '_' but keeps the dot, so "ANSI_X3.4-1968" has to be compared as
  // "ANSIX3.41968". An empty name also counts as UTF-8.
  if (name == "UTF8" || name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII" || name.empty())
    return Charset::utf8;
  if (name == "ISO88591" || name == "LATIN1") return Charset::latin1;
  if (name == "ISO885915" || name == "LATIN9") return Charset::latin9;
  return Charset::ascii;
}

std::string_view glyph_in(unsigned char byte, Charset charset) {
  if (charset == Charset::utf8) return kGlyphs[byte];
  // A one-byte view into the static table, without a terminating zero: use its size, not data() as
  // a C string.
  return std::string_view(&table_of(charset)[byte], 1);
}

std::string to_charset(std::string_view cp437, Charset charset) {
  std::string out;
  // Only a starting size: in UTF-8 a glyph can take up to three bytes, and the string then grows.
  out.reserve(cp437.size());
  for (char c : cp437) {
    // Without this exception CR would come out as "♪", LF as "◙" and tab as "○".
    if (c == '\r' || c == '\n' || c == '\t') out += c;
    else out += glyph_in(static_cast<unsigned char>(c), charset);
  }
  return out;
}

}  // namespace messages
