// bench/genlog.cc: writes a realistic PUSALIDE.LOG of a chosen size, the same
// bytes for the same seed.
//
// Each entry is the separator line, a marker line "Datei: " with a DOS path
// (some with umlauts, code page 437), and a few body lines, all with CR LF.
// Names are drawn from a fixed pool, so every name has many entries.
// With --every-name 1 the first M entries take every name once, in a
// shuffled order, and only the rest are drawn: with N = 1.5 M every name
// has one or two entries (a few three), as on a file server's log. With
// --long-names 1 the paths are 40 to 60 bytes long; with --name-bytes B
// every path is B bytes long (B from 40 on).
//
//   genlog --entries N --names M [--body-lines K] [--seed S]
//          [--every-name 1] [--long-names 1] [--name-bytes B] > PUSALIDE.LOG

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Options {
  long entries = 1000000;
  long names = 100000;
  int body_lines = 12;
  unsigned seed = 1;
  bool every_name = false;
  bool long_names = false;
  long name_bytes = 0;  // 0: the lengths of --long-names
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    long v = std::strtol(argv[i + 1], nullptr, 10);
    if (flag == "--entries") o.entries = v;
    else if (flag == "--names") o.names = v;
    else if (flag == "--body-lines") o.body_lines = static_cast<int>(v);
    else if (flag == "--seed") o.seed = static_cast<unsigned>(v);
    else if (flag == "--every-name") o.every_name = v != 0;
    else if (flag == "--long-names") o.long_names = v != 0;
    else if (flag == "--name-bytes") o.name_bytes = v;
    else {
      std::fprintf(stderr, "genlog: unknown option %s\n", argv[i]);
      std::exit(2);
    }
  }
  return o;
}

unsigned draw(std::mt19937& rng) { return static_cast<unsigned>(rng()); }

// A DOS path: drive, two or three directories, an 8.3 name.
std::string make_name(std::mt19937& rng, long index) {
  static const char* dirs[] = {"TEXTE", "DATEN", "BRIEFE", "PROJEKTE", "ARCHIV", "R\x9a" "CKEN",
                               "B\x9a" "RO", "K\x9a" "CHE", "SPIELE", "GR\x99" "SSEN", "STRA\xe1" "E"};
  std::string s = "C:\\";
  int depth = 2 + static_cast<int>(draw(rng) % 2);
  for (int d = 0; d < depth; ++d) {
    s += dirs[draw(rng) % (sizeof dirs / sizeof *dirs)];
    s += '\\';
  }
  char file[32];
  std::snprintf(file, sizeof file, "F%07ld.%s", index, (draw(rng) % 3) ? "TXT" : "D\x8eT");
  return s + file;
}

// A path of 40 to 60 bytes (of `exact` bytes where that is not 0): a longer
// tree above the 8.3 name.
std::string make_long_name(std::mt19937& rng, long index, std::size_t exact) {
  static const char* dirs[] = {"ABTEILUNG", "BUCHHALTUNG", "VERTRIEB", "PROJEKTE", "ARCHIV", "R\x9a" "CKLAGEN",
                               "B\x9a" "ROKRAFT", "KUNDEN", "ANGEBOTE", "VERTR\x8e" "GE", "STRA\xe1" "EN"};
  std::string s = "F:\\DATEN\\";
  std::size_t want = exact ? exact : 40 + draw(rng) % 21;
  char file[32];
  std::snprintf(file, sizeof file, "F%07ld.%s", index, (draw(rng) % 3) ? "TXT" : "D\x8eT");
  while (s.size() + std::strlen(file) < want) {
    s += dirs[draw(rng) % (sizeof dirs / sizeof *dirs)];
    s += '\\';
  }
  s += file;
  std::size_t longest = exact ? exact : 60;
  if (s.size() > longest) s.erase(3, s.size() - longest);  // from the front of the tree
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  std::mt19937 rng(o.seed);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(o.names));
  for (long i = 0; i < o.names; ++i) names.push_back(o.long_names || o.name_bytes ? make_long_name(rng, i, static_cast<std::size_t>(o.name_bytes)) : make_name(rng, i));
  std::vector<std::size_t> first_round;
  if (o.every_name) {
    for (std::size_t i = 0; i < names.size(); ++i) first_round.push_back(i);
    std::shuffle(first_round.begin(), first_round.end(), rng);
  }
  const std::string sep(72, '-');
  std::string out;
  out.reserve(1 << 22);
  for (long e = 0; e < o.entries; ++e) {
    auto index = static_cast<std::size_t>(e);
    const std::string& name = index < first_round.size() ? names[first_round[index]] : names[draw(rng) % names.size()];
    out += sep + "\r\n";
    out += "Datei: " + name + "\r\n";
    for (int b = 0; b < o.body_lines; ++b) {
      char line[128];
      std::snprintf(line, sizeof line, "  Gesichert am %02u.%02u.2006 %02u:%02u  Gr\x94\xe1" "e %9u Bytes  Pr\x81" "fsumme %08X",
                    1 + draw(rng) % 28, 1 + draw(rng) % 12, draw(rng) % 24, draw(rng) % 60, draw(rng) % 1000000000u, draw(rng));
      out += line;
      out += "\r\n";
    }
    if (out.size() > (1 << 22) - 4096) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
