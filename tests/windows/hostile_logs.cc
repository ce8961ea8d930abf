// tests/windows/hostile_logs.cc: writes the cases of the cross-platform
// differential test, the same bytes for the same seed on every system.
//
//   hostile_logs DIR COUNT SEED
//
// Case k is DIR/case-k/ with the input log (or none), an ARGS file (one
// argument a line) and, in some cases, old files of the tool's in either
// spelling. The logs are what a log writer, a user or a shared directory
// can hand the tool: every byte value in names and bodies, the display's
// control codes in names, names longer than a screen line, entry names that
// look like count lines, lone CR and LF line ends, NUL and 1Ah bytes, a
// last line without an end, a line beyond the longest text, no log at all.
// Only the raw output of std::mt19937 is used, which is the same everywhere.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Draw {
  std::mt19937 rng;
  explicit Draw(unsigned seed) : rng(seed) {}
  // 0 .. n-1
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
  bool one_in(std::uint32_t n) { return below(n) == 0; }
  char byte_from(const std::string& set) { return set[below(static_cast<std::uint32_t>(set.size()))]; }
};

const std::vector<std::vector<std::string>> kArguments = {
    {}, {"1"}, {"2"}, {"3"}, {"0"}, {"-1"}, {"2.5"}, {"&H2"}, {"abc"}, {"1 2"}, {"1", "2"}, {"1e39"}, {"  4  "},
};

std::string every_byte_but_line_ends() {
  std::string s;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n' && b != 0x1A) s += static_cast<char>(b);
  return s;
}

std::string name(Draw& d) {
  static const std::string kPlain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcxyz0123456789.\\:_- ";
  static const std::string kControls = "\x01\x02\x07\x09\x0b\x0c\x1c\x1d\x1e\x1f";
  static const std::string kHigh = "\x80\x81\x8e\x94\x99\x9a\xb0\xb3\xc4\xcd\xdb\xe1\xff";
  static const std::string kAny = every_byte_but_line_ends();
  switch (d.below(8)) {
    case 0: return "";
    case 1: return "X =" + std::to_string(d.below(9));
    case 2: return std::string(250 + d.below(60), d.byte_from(kPlain));
    case 3: {
      std::string s = "C:\\";
      for (std::uint32_t i = 0, n = 1 + d.below(6); i < n; ++i) s += d.byte_from(kControls);
      return s + "NAME";
    }
    case 4: {
      std::string s;
      for (std::uint32_t i = 0, n = 1 + d.below(20); i < n; ++i) s += d.byte_from(kAny);
      return s;
    }
    default: {
      std::string s = "C:\\";
      for (std::uint32_t i = 0, n = 1 + d.below(12); i < n; ++i)
        s += d.one_in(6) ? d.byte_from(kHigh) : d.byte_from(kPlain);
      return s;
    }
  }
}

std::string line_end(Draw& d) {
  switch (d.below(12)) {
    case 0: return "\r";
    case 1: return "\n\r\n";  // a lone LF inside the line, then its end
    default: return "\r\n";
  }
}

std::string body_line(Draw& d) {
  static const std::string kAny = every_byte_but_line_ends();
  std::string s;
  for (std::uint32_t i = 0, n = d.below(30); i < n; ++i) s += d.one_in(40) ? '\0' : d.byte_from(kAny);
  if (d.one_in(10)) s = "Datei:" + s;
  return s;
}

std::string random_log(Draw& d) {
  std::string separator;
  switch (d.below(5)) {
    case 0: separator = ""; break;
    case 1: separator = "Datei: " + name(d); break;
    case 2: separator = body_line(d); break;
    default: separator = std::string(60, '='); break;
  }
  std::vector<std::string> pool;
  for (std::uint32_t i = 0, n = 1 + d.below(8); i < n; ++i) pool.push_back(name(d));
  std::string log = separator + "\r\n";
  for (std::uint32_t i = 0, n = d.below(3); i < n; ++i) log += body_line(d) + line_end(d);
  for (std::uint32_t e = 0, n = d.below(40); e < n; ++e) {
    if (e > 0 || d.one_in(2)) log += separator + "\r\n";
    log += "Datei: " + pool[d.below(static_cast<std::uint32_t>(pool.size()))] + line_end(d);
    for (std::uint32_t i = 0, m = d.below(4); i < m; ++i) log += body_line(d) + line_end(d);
  }
  if (d.one_in(6)) log += "Datei: " + pool[0];  // a last line without its end
  if (d.one_in(12)) log += "\x1a" "Datei: BEHIND THE END\r\n";
  return log;
}

void write(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "hostile_logs: cannot write %s\n", p.string().c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: hostile_logs DIR COUNT SEED\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  int count = std::atoi(argv[2]);
  Draw d(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
  for (int k = 0; k < count; ++k) {
    std::filesystem::path c = dir / ("case-" + std::to_string(k));
    std::filesystem::create_directories(c);
    std::string args;
    for (const std::string& a : kArguments[static_cast<std::size_t>(k) % kArguments.size()]) args += a + "\n";
    write(c / "ARGS", args);
    switch (k % 16) {
      case 0: break;  // no log at all
      case 1: write(c / "PUSALIDE.LOG", ""); break;
      case 2: write(c / "PUSALIDE.LOG", std::string(60, '=') + "\r\nDatei: A\r\n" + std::string(32768, 'x') + "\r\n"); break;
      case 3:
        // Old files of an earlier run, longer than the new ones, in lower case.
        write(c / "PUSALIDE.LOG", random_log(d));
        write(c / "krenvato.log", std::string(5000, 'o') + "\r\n");
        write(c / "krenvato.anz", "OLD =1\r\nOLDER =2\r\n");
        break;
      default: write(c / "PUSALIDE.LOG", random_log(d)); break;
    }
  }
  return 0;
}
