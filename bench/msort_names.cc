// bench/msort_names.cc: the sort benchmark's input, a name list as the name
// scan writes it: one DOS path per line, CR LF, drawn from a pool of
// distinct names, the same bytes for the same seed.
//
// Names are 20 to 40 bytes: a drive, one to three directories from a small
// set (some with umlauts, code page 437), a file name with a running number
// (which keeps the pool distinct) and an extension.
//
//   msort_names [--lines N] [--distinct M] [--seed S] > NAMES

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Options {
  long lines = 10000000;
  long distinct = 1000000;
  unsigned seed = 1;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    long v = std::strtol(argv[i + 1], nullptr, 10);
    if (flag == "--lines") o.lines = v;
    else if (flag == "--distinct") o.distinct = v;
    else if (flag == "--seed") o.seed = static_cast<unsigned>(v);
    else {
      std::fprintf(stderr, "msort_names: unknown option %s\n", argv[i]);
      std::exit(2);
    }
  }
  if (o.distinct < 1 || o.lines < 0) {
    std::fprintf(stderr, "msort_names: --distinct must be at least 1\n");
    std::exit(2);
  }
  return o;
}

std::string make_name(std::mt19937& rng, long index) {
  static const char* dirs[] = {"TEXTE", "DATEN", "BRIEFE", "PROJEKTE", "ARCHIV", "R\x9a" "CKEN", "B\x9a" "RO",
                               "K\x9a" "CHE", "SPIELE", "GR\x99" "SSEN", "STRA\xe1" "E", "ALT", "NEU", "2006"};
  static const char* exts[] = {"TXT", "DOC", "D\x8eT", "BAK", "LOG"};
  std::string s = "C:\\";
  int depth = 1 + static_cast<int>(rng() % 3);
  for (int d = 0; d < depth; ++d) {
    s += dirs[rng() % (sizeof dirs / sizeof *dirs)];
    s += '\\';
  }
  char file[40];
  std::snprintf(file, sizeof file, "%c%c%07ld.%s", 'A' + static_cast<char>(rng() % 26),
                'A' + static_cast<char>(rng() % 26), index, exts[rng() % (sizeof exts / sizeof *exts)]);
  std::string name = file;
  // Short paths get one more directory, so every name has 20 bytes or more.
  if (s.size() + name.size() < 20) s += std::string(19 - s.size() - name.size(), 'X') + "\\";
  s += name;
  return s.size() > 40 ? s.substr(0, 40) : s;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  std::mt19937 rng(o.seed);
  std::vector<std::string> pool;
  pool.reserve(static_cast<std::size_t>(o.distinct));
  for (long i = 0; i < o.distinct; ++i) pool.push_back(make_name(rng, i));
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  std::string out;
  out.reserve(1 << 22);
  for (long n = 0; n < o.lines; ++n) {
    out += pool[pick(rng)];
    out += "\r\n";
    if (out.size() > (1 << 22) - 64) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
